/*
 * Shows the picture named by a url on the component's object, through an Image, a SpriteRenderer
 * or a texture slot of a material. The first frame or a new url leads to LoadSprite, which takes a
 * record the resource manager already has or asks it to load one. Both ways end in Show, which
 * keeps the record, displays it and raises onInited. A load may answer after the component has
 * changed or gone, so its callback goes through a Handle and compares the url first.
 */
#include "assets/DynamicAsset.h"

#include <algorithm>

#include "engine/bundles/AssetStore.h"
#include "engine/core/Callbacks.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Renderer.h"

namespace lumo {
namespace {

constexpr const char* kRaiseFailed = "DynamicAsset>>> onInited failed: ";

std::string Lower(std::string s) {
    // The unsigned char matters: tolower is undefined for the negative values a plain char can
    // have for bytes above 127.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// A listener's standard exception is logged here, so it does not break off the load callback or
// the frame that called Show.
void Raise(const ScriptEvent<>& e) {
    try {
        e.Raise();
    } catch (const std::exception& ex) {
        engine::Log::Exception(std::string(kRaiseFailed) + ex.what());
    }
}

}  // namespace

engine::Sprite* DynamicAsset::transparentSprite() {
    static engine::Handle<engine::Texture2D> texture;
    static engine::Handle<engine::Sprite> sprite;
    // The sprite is built on the texture, so when either one was unloaded both are made again.
    if (sprite && texture) return sprite.Get();
    // Four white pixels of alpha 0.
    std::vector<uint8_t> pixels{255, 255, 255, 0, 255, 255, 255, 0, 255, 255, 255, 0, 255, 255, 255, 0};
    auto tex = std::make_unique<engine::Texture2D>("transparent", 2, 2, std::move(pixels));
    auto spr = std::make_unique<engine::Sprite>("transparent", tex.get(), engine::SpriteRect{0, 0, 2, 2},
                                                glm::vec2(0.0f, 0.0f), 100.0f, 0, engine::SpriteMeshType::FullRect);
    // The handles have to be taken before the moves below, which leave tex and spr empty.
    texture = engine::Handle<engine::Texture2D>(tex.get());
    sprite = engine::Handle<engine::Sprite>(spr.get());
    engine::AssetStore::Shared().Keep(std::move(tex));
    engine::AssetStore::Shared().Keep(std::move(spr));
    return sprite.Get();
}

void DynamicAsset::OnCreated() {
    m_Image = engine::Handle<engine::Image>(Object()->GetComponent<engine::Image>());
    if (engine::Image* img = m_Image.Get(); img && !img->sprite) img->sprite = transparentSprite();
}

void DynamicAsset::OnFirstFrame() {
    // From now on SetUrl loads by itself instead of leaving the work to the first frame.
    _started = true;
    if (autoLoad) LoadSprite();
}

// With the search path "res/", "res/a.png" becomes "a.png". The url getter repeats this on each
// read, because a url set before the manager existed still has its prefix.
void DynamicAsset::StripSearchPath() {
    if (!LumoResManager::IsInited()) return;
    const std::string& prefix = LumoResManager::Instance()->searchPath;
    if (!prefix.empty() && _url.starts_with(prefix)) _url.erase(0, prefix.size());
}

std::string DynamicAsset::url() {
    StripSearchPath();
    return _url;
}

void DynamicAsset::SetUrl(const std::string& value) {
    if (value == _url) return;
    _url = value;
    StripSearchPath();
    if (!_started && autoLoad) return;  // the first frame loads it
    if (_url.empty()) RemoveSprite(false);
    else LoadSprite();
}

LumoResManager::AssetPtr DynamicAsset::CreateAsset(const std::string& url, bool textureReadonly) {
    auto a = std::make_shared<LumoResManager::Asset>();
    a->url = url;
    a->textureReadonly = textureReadonly;
    a->path = LumoResManager::AssetPath::StreamingAssets;
    a->meshType = engine::SpriteMeshType::FullRect;
    a->warpMode = engine::TextureWrapMode::Clamp;
    size_t at = url.find(".xml");
    // The extension needs at least one character before it: "ui/a.xml" is a set of sprites, while
    // "a.png" and a bare ".xml" are single ones.
    a->type = at != std::string::npos && at >= 1 ? LumoResManager::AssetType::Sprites : LumoResManager::AssetType::Sprite;
    return a;
}

void DynamicAsset::Show(const AssetPtr& record) {
    _asset = record;
    if (cacheAsset) _asset->cached = true;
    ShowSprite();
    Raise(onInited);
}

void DynamicAsset::LoadSprite() {
    if (_url.empty()) {
        RemoveSprite(false);
        return;
    }
    LumoResManager* manager = LumoResManager::Instance();
    if (!manager) return;
    // Calling url() also strips the prefix from _url itself, so the request below and the
    // comparison in its callback use the short form.
    if (AssetPtr loaded = manager->GetAsset(url(), LumoResManager::AssetPath::StreamingAssets)) {
        Show(loaded);
        return;
    }
    engine::Handle<DynamicAsset> self(this);
    manager->LoadAsset(
        CreateAsset(_url, textureReadonly),
        [self](AssetPtr record) {
            DynamicAsset* me = self.Get();
            if (!me) return;
            if (me->_url.empty()) {
                me->RemoveSprite(false);
                return;
            }
            // A url that changed during the load gets a load of its own, so this older answer is
            // dropped rather than shown in its place.
            if (record->url == me->_url) me->Show(record);
        },
        nullptr);
}

// When the object has both, the Image gets the sprite and the SpriteRenderer is left as it is.
void DynamicAsset::SetShownSprite(engine::Sprite* sprite) {
    if (engine::Image* img = m_Image.Get()) img->sprite = sprite;
    else if (auto* r = Object()->GetComponent<engine::SpriteRenderer>()) r->sprite = sprite;
}

void DynamicAsset::ShowSprite() {
    if (!_asset) return;
    if (replaceMatTexture) {
        // In this mode only the material is touched, even when there is no texture to set.
        if (engine::Material* m = material.Get(); m && _asset->texture) m->SetTexture(nameId, _asset->texture.Get());
        return;
    }
    if (!m_Image && !Object()->GetComponent<engine::SpriteRenderer>()) return;
    if (!_asset->sprites.empty() && !_frameName.empty()) {
        if (auto it = _asset->sprites.find(_frameName); it != _asset->sprites.end()) {
            SetShownSprite(it->second.Get());
            return;
        }
    }
    // Reached without a matching frame. A single picture is shown whole, while for an .xml set the
    // sprite already on display stays.
    if (Lower(url()).find(".xml") == std::string::npos) SetShownSprite(_asset->sprite());
}

void DynamicAsset::RemoveSprite(bool disposeAsset) {
    if (replaceMatTexture) {
        if (engine::Material* m = material.Get(); m && restoreOnDisable) m->SetTexture(nameId, prevTex.Get());
    } else if (engine::Image* img = m_Image.Get()) {
        img->sprite = transparentSprite();
    } else if (auto* r = Object()->GetComponent<engine::SpriteRenderer>()) {
        r->sprite = nullptr;
    }
    // The manager may already be gone when objects are torn down, so it is used only if it exists.
    if (disposeAsset && _asset && LumoResManager::IsInited()) {
        LumoResManager::Instance()->DisposeAsset(_asset);
        _asset.reset();
    }
}

void DynamicAsset::OnDisabled() {
    if (replaceMatTexture && restoreOnDisable)
        if (engine::Material* m = material.Get()) m->SetTexture(nameId, prevTex.Get());
}

void DynamicAsset::OnDestroyed() {
    // A cached record, or one without automatic disposal, stays with the manager for later use.
    if (!cacheAsset && autoDisposeAsset) RemoveSprite(true);
}

void DynamicAsset::Init(const std::vector<DynamicAsset*>& assets, std::function<void()> onInited,
                        std::function<void(float)> onProgress) {
    LumoResManager* manager = LumoResManager::Instance();
    // Without a manager neither callback is called.
    if (!manager) return;
    std::vector<AssetPtr> records;
    std::vector<std::string> seen;
    std::vector<engine::Handle<DynamicAsset>> handles;
    for (DynamicAsset* d : assets) {
        handles.emplace_back(d);
        if (!d) continue;
        std::string u = d->url();
        // Urls a, b, a ask for two records, but all three components are in `handles` and are
        // served.
        if (u.empty() || std::find(seen.begin(), seen.end(), u) != seen.end()) continue;
        seen.push_back(u);
        records.push_back(CreateAsset(u, d->textureReadonly));
    }
    // Once the group has answered, each component still alive looks up its own record through
    // LoadSprite, and only then is onInited called.
    manager->LoadGroup(
        std::move(records),
        [handles, onInited](std::vector<AssetPtr>) {
            for (auto& h : handles)
                if (DynamicAsset* d = h.Get()) d->LoadSprite();
            engine::InvokeGuarded(kRaiseFailed, onInited);
        },
        [onProgress](std::vector<AssetPtr>, float p) { engine::InvokeGuarded(kRaiseFailed, onProgress, p); });
}

}  // namespace lumo
