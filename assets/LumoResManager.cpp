/*
 * Loads pictures, sprite sheets, audio clips, text and raw bytes, and files each record under one
 * key as loading, loaded or failed. LoadAsset answers from those tables when it can, otherwise it
 * joins a running load through WaitTask or starts LoadTask. LoadTask waits for a free slot, tries
 * a local file, falls back to a web request, and hands the outcome to HandleLoadedAsset or
 * HandleAssetFail. A file may also exist under its name plus ".txt", whose picture bytes are
 * stored in reverse order. DisposeAll stops the tasks and bumps m_disposals, which tells a load
 * begun earlier to leave the tables alone. The streaming texture loaders at the end bypass the
 * tables and the slots.
 */
#include "assets/LumoResManager.h"

#include <algorithm>
#include <filesystem>

#include "engine/bundles/AssetStore.h"
#include "engine/bundles/Resources.h"
#include "engine/bundles/SpriteSheet.h"
#include "engine/bundles/TextAsset.h"
#include "engine/core/Callbacks.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/World.h"
#include "engine/files/FileUtil.h"
#include "engine/web/AssetReceiveHandlers.h"
#include "engine/web/WebRequest.h"

namespace lumo {
namespace fs = std::filesystem;
using engine::Handle;
using engine::Sprite;
using engine::Texture2D;

namespace {

constexpr const char* kTag = "ResManager>>>>> ";
constexpr const char* kCallbackFailed = "ResManager>>>>> callback failed: ";

const engine::Directories* Dirs() {
    engine::World* w = engine::World::Current();
    return w ? &w->Dirs() : nullptr;
}

// Hands ownership to the shared AssetStore and returns the plain pointer. The pointer is read
// before the move, since the unique_ptr is empty afterwards.
template <class T>
T* Keep(std::unique_ptr<T> object) {
    T* raw = object.get();
    engine::AssetStore::Shared().Keep(std::move(object));
    return raw;
}

void Destroy(const engine::Asset* a) {
    if (a) engine::AssetStore::Shared().DestroyAsset(a);
}

// Text after the last slash, or the whole url if it has none: "ui/icons/a.png" gives "a.png".
// Decoded textures get this as their name.
std::string FileNameOf(const std::string& url) {
    size_t slash = url.rfind('/');
    return slash == std::string::npos ? url : url.substr(slash + 1);
}

// Direct reads take the plain path of a "file://" address.
std::string LocalPath(std::string name) {
    if (name.starts_with("file://")) name.erase(0, 7);
    if (name.starts_with("file:///")) name.erase(0, 8);
    return name;
}

// Returns false for a missing file, a folder or a path that can't be examined. The error_code form
// keeps the file test from throwing, so a web address simply fails here and the caller moves on to
// its next name or to a web request.
bool ReadIfPresent(const std::string& name, std::string& out) {
    std::string path = LocalPath(name);
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return false;
    return engine::ReadFile(path, out);
}

bool Failed(const engine::WebRequest& r) { return r.IsTransportError() || r.IsHttpError(); }

Sprite* WholeSprite(Texture2D* tex, glm::vec2 pivot, unsigned extrude, engine::SpriteMeshType mesh,
                    const std::string& name) {
    return Keep(std::make_unique<Sprite>(name, tex, engine::SpriteRect{0, 0, tex->Width(), tex->Height()}, pivot,
                                         100.0f, extrude, mesh));
}

}  // namespace

// ---- PathUtil

std::string PathUtil::streamingAssetPath() {
    auto* d = Dirs();
    return d ? d->packageDir + "/" : std::string();
}
std::string PathUtil::persistentDataPath() {
    auto* d = Dirs();
    return d ? "file://" + d->writableDir + "/" : std::string();
}
std::string PathUtil::temporaryCachePath() {
    auto* d = Dirs();
    return d ? "file://" + d->cacheDir + "/" : std::string();
}

// ---- Asset

Sprite* LumoResManager::Asset::sprite() {
    // Made on first use and then reused, so a record loaded as a Texture2D can still be shown as a
    // sprite. Without a texture the result is null.
    if (!_sprite && texture) _sprite = Handle<Sprite>(CreateSprite(glm::vec2(0.5f, 0.5f)));
    return _sprite.Get();
}

// Each call makes another sprite over the whole texture. The record keeps no handle to it unless
// sprite() stores it, so DisposeAsset does not destroy sprites that were requested here directly.
Sprite* LumoResManager::Asset::CreateSprite(glm::vec2 pivot) const {
    Texture2D* tex = texture.Get();
    if (!tex) return nullptr;
    return WholeSprite(tex, pivot, 0, engine::SpriteMeshType::FullRect, tex->Name());
}

// The asset type and searchPath are not part of the key, so one url asked for as a Texture2D and
// later as a Sprite meets the same record. For example, StreamingAssets with "ui/a.png" gives
// "StreamingAssetsui/a.png". GetAsset and the Remove methods build the same string by hand and
// must change along with this.
std::string LumoResManager::Asset::key() const { return GetPathName(path) + url; }

// ---- the service

void LumoResManager::OnServiceCreated() {
    // Only a Single scene load clears the tables, and records marked cached survive it because
    // DisposeAll gets false.
    m_sceneListener = GetWorld().AddSceneLoadedListener([this](engine::Scene&, engine::LoadSceneMode mode) {
        if (mode == engine::LoadSceneMode::Single && disposeAssetsOnSceneLoad) DisposeAll(false);
    });
    // At 0 or below, the wait in LoadTask would never end, because m_CurrentCount is never less
    // than 0.
    maxLoadingCount = std::clamp(maxLoadingCount, 1, 20);
    Info(std::string(kTag) + "persistentDataPath :" + GetWorld().Dirs().writableDir);
}

// The listener captured this, so it must not outlive the service.
void LumoResManager::OnServiceDestroyed() { GetWorld().RemoveSceneLoadedListener(m_sceneListener); }

void LumoResManager::Info(const std::string& line) const {
    if (debug) engine::Log::Info(line);
}
void LumoResManager::Warning(const std::string& line) const {
    if (debug) engine::Log::Warning(line);
}

std::string LumoResManager::GetPathName(AssetPath path) {
    switch (path) {
        case AssetPath::StreamingAssets: return "StreamingAssets";
        case AssetPath::Resources: return "Resources";
        case AssetPath::PersistentData: return "PersistentData";
        case AssetPath::TemporaryCache: return "TemporaryCache";
    }
    return "StreamingAssets";
}

// Works in place and returns the same string. Reversing twice restores the input, so one function
// serves both directions.
std::string& LumoResManager::ReverseBytes(std::string& bytes) {
    std::reverse(bytes.begin(), bytes.end());
    return bytes;
}

// Gives the folder part, to which the caller appends the url. A copy in the writable folder, plain
// or with ".txt", wins over whatever path the record names. With searchPath "hd/" and url
// "ui/a.png", a file at writableDir/hd/ui/a.png yields the persistent path plus "hd/". This lets a
// downloaded file replace a packaged one without a change to the record.
std::string LumoResManager::GetPath(const Asset& asset) const {
    std::string p = asset.useSearchPath ? searchPath : std::string();
    if (auto* d = Dirs()) {
        std::error_code ec;
        std::string copy = d->writableDir + "/" + p + asset.url;
        if (fs::is_regular_file(copy, ec) || fs::is_regular_file(copy + ".txt", ec)) return PathUtil::persistentDataPath() + p;
    }
    switch (asset.path) {
        case AssetPath::PersistentData: return PathUtil::persistentDataPath() + p;
        // The cache folder is used without the searchPath prefix, unlike the other cases.
        case AssetPath::TemporaryCache: return PathUtil::temporaryCachePath();
        default: return PathUtil::streamingAssetPath() + p;
    }
}

// Only logs. The caller still receives the record as first loaded, with its readability unchanged.
void LumoResManager::CheckReadonly(const Asset& loaded, const Asset& asked, bool prefixed) const {
    // Written whatever `debug` says: a second caller gets a picture of the other readability.
    if (loaded.textureReadonly != asked.textureReadonly)
        engine::Log::Error(std::string(prefixed ? kTag : "") + "已加载:" + asked.url + ",但textureReadonly不一致!");
}

// The failed table is asked first, so a key that failed once fails again at once, without a new
// read, until its entry is removed. For failed and loaded keys the callback runs before this
// method returns, so callers must have their state ready beforehand. On success the callback may
// get an earlier record instead of the one passed in.
void LumoResManager::LoadAsset(const AssetPtr& asset, OnAsset onLoaded, OnAsset onLoadFailed) {
    if (!asset) {
        engine::Log::Warning(std::string(kTag) + "LoadAsset without a record");
        return;
    }
    const std::string k = asset->key();
    if (m_LoadFailedKV.count(k)) {
        engine::InvokeGuarded(kCallbackFailed, onLoadFailed, asset);
    } else if (auto it = m_LoadedKV.find(k); it != m_LoadedKV.end()) {
        AssetPtr loaded = it->second;
        CheckReadonly(*loaded, *asset, false);
        engine::InvokeGuarded(kCallbackFailed, onLoaded, loaded);
    } else if (m_LoadingAssets.count(k)) {
        StartTask(WaitTask(asset, std::move(onLoaded), std::move(onLoadFailed)));
    } else {
        StartTask(LoadTask(asset, std::move(onLoaded), std::move(onLoadFailed)));
    }
}

// Polls the tables once per physics step until the load that owns the key has ended. It takes no
// loading slot, so waiting requests can't block the load they wait for.
engine::Task LumoResManager::WaitTask(AssetPtr asset, OnAsset onLoaded, OnAsset onLoadFailed) {
    const std::string k = asset->key();
    while (true) {
        co_await engine::NextPhysicsStep{};
        if (m_LoadFailedKV.count(k)) {
            engine::InvokeGuarded(kCallbackFailed, onLoadFailed, asset);
            co_return;
        }
        if (auto it = m_LoadedKV.find(k); it != m_LoadedKV.end()) {
            AssetPtr loaded = it->second;
            engine::InvokeGuarded(kCallbackFailed, onLoaded, loaded);
            co_return;
        }
        // Forgotten while we waited (DisposeAll stops us; a load that vanished any other way): load it ourselves.
        if (!m_LoadingAssets.count(k)) {
            LoadAsset(asset, std::move(onLoaded), std::move(onLoadFailed));
            co_return;
        }
    }
}

// Filled by FetchTask through a reference into the caller's frame, which stays alive while the
// caller awaits. Either bytes or clip is set, depending on wantClip. The reason comes from
// decoding a clip and stays empty when both requests fail.
struct LumoResManager::Fetched {
    bool ok = false;
    bool second = false;  // the second name answered
    std::string bytes;
    std::unique_ptr<engine::AudioClip> clip;
    std::string reason;
};

engine::Task LumoResManager::FetchTask(std::string first, std::string second, bool wantClip, Fetched& out) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        engine::WebRequest req(attempt == 0 ? first : second);
        auto* body = req.SetReceiveHandler(std::make_unique<engine::AudioClipReceiveHandler>());
        req.Send(&GetWorld());
        while (!req.IsDone()) co_await engine::NextFrame{};
        // Only a failed request leads to the second name. A body that arrives but can't be decoded
        // as a clip ends the task with ok false and a reason.
        if (Failed(req)) continue;
        out.ok = true;
        out.second = attempt == 1;
        if (wantClip) {
            out.clip = body->TakeClip(first, out.reason);
            out.ok = out.clip != nullptr;
        } else {
            out.bytes.assign(body->Data().begin(), body->Data().end());
        }
        co_return;
    }
}

// Fills the record from the engine's built-in resources and returns false if nothing was found.
// These loads involve neither searchPath nor the ".txt" names.
bool LumoResManager::LoadBuiltIn(Asset& a) {
    using engine::Resources;
    switch (a.type) {
        case AssetType::Sprite:
            if (Sprite* s = Resources::LoadSprite(a.url)) {
                a._sprite = Handle<Sprite>(s);
                a.texture = Handle<Texture2D>(s->Texture());
                return true;
            }
            return false;
        case AssetType::Texture2D:
            if (Texture2D* t = Resources::LoadTexture(a.url)) {
                a.texture = Handle<Texture2D>(t);
                return true;
            }
            return false;
        case AssetType::Sprites: {
            a.sprites.clear();
            // Sprites are keyed by name, so when two share a name the later one stays.
            for (Sprite* s : Resources::LoadAllSprites(a.url)) a.sprites[s->Name()] = Handle<Sprite>(s);
            return !a.sprites.empty();
        }
        case AssetType::AudioClip:
            if (engine::AudioClip* c = Resources::LoadAudioClip(a.url)) {
                a.audioClip = Handle<engine::AudioClip>(c);
                return true;
            }
            return false;
        case AssetType::Text:
        case AssetType::Bytes:
            if (engine::TextAsset* t = Resources::LoadText(a.url)) {
                if (a.type == AssetType::Text) a.text = t->Text();
                else a.bytes = std::string(t->Bytes());
                // The record holds its own copy; the next load of the path reads it again.
                Resources::UnloadAsset(t);
                return true;
            }
            return false;
    }
    return false;
}

// Turns a complete body into the record's content. The scrambled flag affects pictures only; text
// and raw bytes are stored as they were read.
bool LumoResManager::FinishFromBytes(Asset& a, std::string bytes, bool scrambled) {
    switch (a.type) {
        case AssetType::Sprite:
        case AssetType::Texture2D: {
            if (scrambled) ReverseBytes(bytes);
            std::string reason;
            auto decoded = Texture2D::Decode(FileNameOf(a.url), bytes, reason);
            if (!decoded) {
                Warning(std::string(kTag) + a.url + ": " + reason);
                return false;
            }
            // The record states read-only while the texture takes readable, hence the negation.
            decoded->SetReadable(!a.textureReadonly);
            Texture2D* tex = Keep(std::move(decoded));
            a.texture = Handle<Texture2D>(tex);
            // A plain texture takes the record's wrap mode. A sprite's texture is always clamped,
            // and its sprite is built now with the record's meshType, whereas one made later by
            // sprite() uses a full rectangle.
            if (a.type == AssetType::Texture2D) {
                tex->SetWrapMode(a.warpMode);
            } else {
                tex->SetWrapMode(engine::TextureWrapMode::Clamp);
                a._sprite = Handle<Sprite>(WholeSprite(tex, glm::vec2(0.5f, 0.5f), 1, a.meshType, tex->Name()));
            }
            return true;
        }
        case AssetType::Text: a.text = std::move(bytes); return true;
        case AssetType::Bytes: a.bytes = std::move(bytes); return true;
        default: return false;  // sheets and clips finish elsewhere
    }
}

// Gives back the slot and the loading entry taken by LoadTask. The caller passes the value
// m_disposals had when it took them. Suppose DisposeAll ran since and a newer load now holds the
// one slot: lowering the count here would free a slot that is in use.
void LumoResManager::EndLoading(const std::string& key, unsigned disposals) {
    if (disposals != m_disposals) return;  // DisposeAll already reset the counts
    m_LoadingAssets.erase(key);
    if (m_CurrentCount > 0) --m_CurrentCount;
}

engine::Task LumoResManager::LoadTask(AssetPtr asset, OnAsset onLoaded, OnAsset onLoadFailed) {
    const std::string k = asset->key();
    if (m_LoadFailedKV.count(k)) {
        engine::InvokeGuarded(kCallbackFailed, onLoadFailed, asset);
        co_return;
    }
    while (m_CurrentCount >= maxLoadingCount) co_await engine::NextFrame{};
    // Another request for this key may have finished while this one waited for a slot, so the
    // loaded table is asked again before any work starts.
    if (auto it = m_LoadedKV.find(k); it != m_LoadedKV.end()) {
        AssetPtr loaded = it->second;
        CheckReadonly(*loaded, *asset, true);
        engine::InvokeGuarded(kCallbackFailed, onLoaded, loaded);
        co_return;
    }
    // Taken together with the slot and the loading entry, so that a later difference means
    // DisposeAll has already cleared both.
    const unsigned disposals = m_disposals;
    ++m_CurrentCount;
    m_LoadingAssets[k] = asset;
    Asset& a = *asset;
    bool ok = false;

    if (a.path == AssetPath::Resources) {
        ok = LoadBuiltIn(a);
        co_await engine::NextFrame{};  // the engine's loads answer a frame later
    } else {
        const std::string base = GetPath(a) + a.url;
        const std::string scrambled = base + ".txt";
        std::string first = priorityLoadEncrypted ? scrambled : base;
        std::string second = priorityLoadEncrypted ? base : scrambled;
        if (a.type == AssetType::Sprites) {
            first = base;
            second = priorityLoadEncrypted ? base : scrambled;
        }
        std::string bytes;
        bool read = false, fromSecond = false;
        // Clips skip the direct read because only FetchTask can build them. The other types try
        // both names on disk before any request is sent.
        if (a.type != AssetType::AudioClip) {
            if (ReadIfPresent(first, bytes)) read = true;
            else if (ReadIfPresent(second, bytes)) read = fromSecond = true;
        }
        // Whether the bytes are reversed follows from the name that answered. Without the
        // preference, first is "a.png" and second is "a.png.txt", so a hit on the second sets
        // isScrambled. With the preference the two swap, and a hit on the first sets it. The
        // comparison with first keeps the flag tied to the ".txt" name alone.
        const bool secondIsScrambled = second == scrambled && first != scrambled;
        bool isScrambled = read && ((fromSecond && secondIsScrambled) || (!fromSecond && first == scrambled));
        if (read) {
            // A file found on disk still waits one frame, and keeps its slot meanwhile.
            co_await engine::NextFrame{};
        } else {
            Fetched f;
            co_await FetchTask(first, second, a.type == AssetType::AudioClip, f);
            if (f.ok) {
                Info(std::string(kTag) + "Load Success :" + base);
                read = true;
                isScrambled = (f.second && secondIsScrambled) || (!f.second && first == scrambled);
                bytes = std::move(f.bytes);
                if (f.clip) {
                    f.clip->SetName(a.url);
                    a.audioClip = Handle<engine::AudioClip>(Keep(std::move(f.clip)));
                }
            } else if (!f.reason.empty()) {
                Warning(std::string(kTag) + a.url + ": " + f.reason);
            }
        }
        if (read) {
            if (a.type == AssetType::AudioClip) {
                ok = static_cast<bool>(a.audioClip);
            } else if (a.type == AssetType::Sprites) {
                // The length test comes first because size() - 4 would wrap around for a shorter
                // url. The ending is case-sensitive, and a Sprites record without it leaves ok
                // false and is reported as failed.
                if (a.url.size() >= 4 && a.url.compare(a.url.size() - 4, 4, ".xml") == 0) {
                    // The sheet keeps its place under the gate and in the loading table until it ends.
                    co_await SheetTask(std::move(bytes), asset, ok);
                }
            } else {
                ok = FinishFromBytes(a, std::move(bytes), isScrambled);
            }
        }
    }
    // The slot is released before the callbacks run, so a callback can start further loads without
    // waiting for this one. Nothing suspends between here and the handlers below, so WaitTask
    // can't find the key missing from all three tables.
    EndLoading(k, disposals);
    if (disposals != m_disposals) co_return;
    if (ok) HandleLoadedAsset(asset, onLoaded);
    else HandleAssetFail(asset, onLoadFailed);
}

// The record enters the table before the callback runs, so the callback can already find it with
// GetAsset.
void LumoResManager::HandleLoadedAsset(const AssetPtr& asset, const OnAsset& onLoaded) {
    const std::string k = asset->key();
    m_LoadedKV[k] = asset;
    m_LoadFailedKV.erase(k);
    engine::InvokeGuarded(kCallbackFailed, onLoaded, asset);
}

// The failure is stored before the callback runs, so a callback that wants another try can call
// RemoveFailedAsset and then LoadAsset.
void LumoResManager::HandleAssetFail(const AssetPtr& asset, const OnAsset& onLoadFailed) {
    Warning(std::string(kTag) + "Load error :" + asset->pathName() + "->" + asset->url);
    m_LoadFailedKV[asset->key()] = asset;
    engine::InvokeGuarded(kCallbackFailed, onLoadFailed, asset);
}

// Loads all records and calls onLoaded once, when each has either loaded or failed; failures are
// not reported separately. An empty list finishes at once, and a null entry counts as finished.
// Records already in the tables answer during this call, so both callbacks can run before it
// returns.
void LumoResManager::LoadGroup(std::vector<AssetPtr> assets, std::function<void(std::vector<AssetPtr>)> onLoaded,
                               std::function<void(std::vector<AssetPtr>, float)> onProgress) {
    struct Group {
        std::vector<AssetPtr> slots;
        size_t counter = 0;
        std::function<void(std::vector<AssetPtr>)> onLoaded;
        std::function<void(std::vector<AssetPtr>, float)> onProgress;
    };
    // The callbacks of all the loads share this state, which lives until the last of them is
    // released.
    auto g = std::make_shared<Group>();
    g->slots = assets;
    g->counter = assets.size();
    g->onLoaded = std::move(onLoaded);
    g->onProgress = std::move(onProgress);
    if (assets.empty()) {
        engine::InvokeGuarded(kCallbackFailed, g->onLoaded, g->slots);
        return;
    }
    const size_t length = assets.size();
    auto step = [g, length](const AssetPtr* loaded) {
        if (g->counter == 0) return;
        if (loaded) g->slots[length - g->counter] = *loaded;
        // Lowered before progress is computed, so the first of four gives 1 - 3/4 = 0.25 and the
        // last gives exactly 1.
        --g->counter;
        engine::InvokeGuarded(kCallbackFailed, g->onProgress, g->slots,
                              1.0f - static_cast<float>(g->counter) / static_cast<float>(length));
        if (g->counter == 0) engine::InvokeGuarded(kCallbackFailed, g->onLoaded, g->slots);
    };
    for (const AssetPtr& a : assets) {
        if (!a) {
            step(nullptr);
            continue;
        }
        LoadAsset(a, [step](AssetPtr loaded) { step(&loaded); }, [step](AssetPtr) { step(nullptr); });
    }
}

LumoResManager::AssetPtr LumoResManager::GetAsset(const std::string& url, AssetPath path) const {
    auto it = m_LoadedKV.find(GetPathName(path) + url);
    return it == m_LoadedKV.end() ? nullptr : it->second;
}

// Frees what the record holds and drops its loaded entry. Anything still showing its texture or
// sprites loses them, because uses are not counted. The failed table is left alone.
void LumoResManager::DisposeAsset(const AssetPtr& asset) {
    if (!asset) return;
    Asset& a = *asset;
    switch (a.path) {
        case AssetPath::StreamingAssets:
        case AssetPath::PersistentData:
            // Sprites go before the texture they are cut from. Objects from the built-in resources
            // take the other case, since they are given back through Resources and not destroyed
            // in the store.
            Destroy(a._sprite.Get());
            for (auto& [name, s] : a.sprites) Destroy(s.Get());
            a.sprites.clear();
            Destroy(a.texture.Get());
            Destroy(a.audioClip.Get());
            a.text.clear();
            a.bytes.clear();
            break;
        case AssetPath::Resources:
            engine::Resources::UnloadAsset(a._sprite.Get());
            engine::Resources::UnloadAsset(a.texture.Get());
            engine::Resources::UnloadAsset(a.audioClip.Get());
            for (auto& [name, s] : a.sprites) engine::Resources::UnloadAsset(s.Get());
            a.sprites.clear();
            a.text.clear();
            a.bytes.clear();
            break;
        // Nothing is destroyed for this path; the record only leaves the loaded table.
        case AssetPath::TemporaryCache: break;
    }
    m_LoadedKV.erase(a.key());
}

void LumoResManager::DisposeAsset(const std::string& url, AssetPath path) {
    if (AssetPtr a = GetAsset(url, path)) DisposeAsset(a);
}

void LumoResManager::DisposeAsset(const Texture2D* texture) {
    if (!texture) return;
    for (auto& [k, a] : m_LoadedKV)
        if (a->texture.Get() == texture) {
            // DisposeAsset erases the map entry that a refers to, so a second pointer keeps the
            // record alive through the call. The loop must end right after it, because its
            // iterator is no longer valid.
            AssetPtr keep = a;
            DisposeAsset(keep);
            return;
        }
}

// Finds the record by the sprite's texture, so disposing one frame of a sheet disposes the whole
// sheet.
void LumoResManager::DisposeAsset(const Sprite* sprite) {
    if (sprite) DisposeAsset(sprite->Texture());
}

// Forgets the key while its texture, sprites or clip live on. The next LoadAsset for it reads the
// file again and makes new objects.
void LumoResManager::RemoveAssetDontDispose(const std::string& url, AssetPath path) {
    m_LoadedKV.erase(GetPathName(path) + url);
    m_LoadFailedKV.erase(GetPathName(path) + url);
}

void LumoResManager::RemoveFailedAsset(const std::string& url, AssetPath path) { m_LoadFailedKV.erase(GetPathName(path) + url); }

// Callbacks of loads stopped here are not called. Records marked cached stay unless containCache
// is true, but the failed table is emptied either way, so failed urls may be tried again.
void LumoResManager::DisposeAll(bool containCache) {
    StopAllTasks();
    ++m_disposals;
    m_CurrentCount = 0;
    // Collected first because DisposeAsset erases from m_LoadedKV, which would break a loop
    // running over it.
    std::vector<std::pair<std::string, AssetPtr>> doomed;
    for (auto& [k, a] : m_LoadedKV)
        if (containCache || !a->cached) doomed.emplace_back(k, a);
    for (auto& [k, a] : doomed) {
        DisposeAsset(a);
        m_LoadedKV.erase(k);  // its url may have changed since it loaded
    }
    m_LoadingAssets.clear();
    m_LoadFailedKV.clear();
}

// ---- sheets

bool LumoResManager::ReadSpritesByXML(const std::string& xml, const AssetPtr& asset) {
    if (!asset) return false;
    Asset& a = *asset;
    std::vector<engine::SheetFrame> frames;
    std::string reason;
    Texture2D* tex = a.texture.Get();
    if (!engine::ParseSpriteSheet(xml, frames, reason)) {
        Warning(std::string(kTag) + a.url + ": " + reason);
        return false;
    }
    if (!tex) return false;
    a.sprites.clear();
    std::vector<Sprite*> made;
    for (const auto& f : frames) {
        std::string name = f.name;
        // Slashes become underscores, so a frame "btn/ok" is looked up as "btn_ok".
        std::replace(name.begin(), name.end(), '/', '_');
        // The sheet measures y from the top and the sprite's rectangle from the bottom. In a
        // picture 256 high, a frame at y 10 with height 20 starts at 256 - 20 - 10 = 226.
        double y = tex->Height() - f.height - f.y;
        if (f.x < 0 || y < 0 || f.width <= 0 || f.height <= 0 || f.x + f.width > tex->Width() ||
            y + f.height > tex->Height()) {
            Warning(std::string(kTag) + a.url + ": frame '" + f.name + "' lies outside its picture");
            for (Sprite* s : made) Destroy(s);
            a.sprites.clear();
            return false;
        }
        engine::SpriteRect r{static_cast<int>(f.x), static_cast<int>(y), static_cast<int>(f.width),
                             static_cast<int>(f.height)};
        Sprite* s = Keep(std::make_unique<Sprite>(name, tex, r, glm::vec2(0.5f, 0.5f), 100.0f, 1, a.meshType));
        made.push_back(s);
        if (auto old = a.sprites.find(name); old != a.sprites.end()) Destroy(old->second.Get());
        a.sprites[name] = Handle<Sprite>(s);
    }
    return true;
}

// Loads the picture that belongs to a sheet, then cuts it. The ok flag lives in the awaiting
// caller and starts false, so every early return counts as failure.
engine::Task LumoResManager::SheetTask(std::string xml, AssetPtr asset, bool& ok) {
    ok = false;
    Asset& a = *asset;
    std::string picUrl = a.url;
    // "ui/icons.xml" becomes "ui/icons.png". The folder below is still chosen by the sheet's own
    // url, so the picture is looked for beside the sheet that was found.
    if (size_t at = picUrl.rfind(".xml"); at != std::string::npos) picUrl = picUrl.substr(0, at) + ".png";
    const std::string base = GetPath(a) + picUrl;
    const std::string scrambled = base + ".txt";
    const std::string first = priorityLoadEncrypted ? scrambled : base;
    const std::string second = priorityLoadEncrypted ? base : scrambled;
    std::string bytes;
    bool isScrambled = false;
    if (ReadIfPresent(first, bytes)) {
        isScrambled = first == scrambled;
    } else if (ReadIfPresent(second, bytes)) {
        isScrambled = second == scrambled;
    } else {
        Fetched f;
        co_await FetchTask(first, second, false, f);
        if (!f.ok) co_return;
        bytes = std::move(f.bytes);
        isScrambled = (f.second ? second : first) == scrambled;
    }
    if (isScrambled) ReverseBytes(bytes);
    std::string reason;
    auto decoded = Texture2D::Decode(FileNameOf(picUrl), bytes, reason);
    if (!decoded) {
        Warning(std::string(kTag) + picUrl + ": " + reason);
        co_return;
    }
    decoded->SetWrapMode(engine::TextureWrapMode::Clamp);
    decoded->SetReadable(!a.textureReadonly);
    Texture2D* tex = Keep(std::move(decoded));
    a.texture = Handle<Texture2D>(tex);
    ok = ReadSpritesByXML(xml, asset);
    // A texture without usable frames is not kept. The handle is cleared too, so the failed record
    // has no picture.
    if (!ok) {
        Destroy(tex);
        a.texture = nullptr;
    }
}

// For a sheet whose text is already at hand. It takes no slot and makes no loading entry, so a
// LoadAsset for the same key does not wait for it.
engine::Task LumoResManager::LoadingSpritesByXML(std::string xml, AssetPtr asset, OnAsset onLoaded, OnAsset onLoadFailed) {
    bool ok = false;
    const unsigned disposals = m_disposals;
    co_await SheetTask(std::move(xml), asset, ok);
    if (disposals != m_disposals) co_return;
    if (ok) HandleLoadedAsset(asset, onLoaded);
    else HandleAssetFail(asset, onLoadFailed);
}

// ---- streaming textures

void LumoResManager::LoadTexture2DFromStreamingAsset(const std::string& url, std::function<void(Texture2D*)> onLoaded,
                                                     bool, bool readOnly, std::function<void(std::string)> onLoadFailed,
                                                     bool useSearchPath) {
    std::string p = useSearchPath ? searchPath : std::string();
    std::string base = PathUtil::streamingAssetPath();
    if (auto* d = Dirs()) {
        std::error_code ec;
        std::string copy = d->writableDir + "/" + p + url;
        if (fs::is_regular_file(copy, ec) || fs::is_regular_file(copy + ".txt", ec)) base = PathUtil::persistentDataPath();
    }
    StartTask(WWWSyncLoadTexture2D(base + p + url, std::move(onLoaded), readOnly, std::move(onLoadFailed)));
}

// The texture is requested as readable and wrapped in a sprite with the given pivot. The inner
// callback runs only on success, so tex is not null there.
void LumoResManager::LoadSpriteFromStreamingAsset(const std::string& url, std::function<void(Sprite*)> onLoaded,
                                                  glm::vec2 pivot, bool isAsyncInIOS,
                                                  std::function<void(std::string)> onLoadFailed, bool useSearchPath,
                                                  engine::SpriteMeshType meshType) {
    LoadTexture2DFromStreamingAsset(
        url,
        [onLoaded = std::move(onLoaded), pivot, meshType](Texture2D* tex) {
            Sprite* s = WholeSprite(tex, pivot, 0, meshType, tex->Name());
            engine::InvokeGuarded(kCallbackFailed, onLoaded, s);
        },
        isAsyncInIOS, false, std::move(onLoadFailed), useSearchPath);
}

engine::Task LumoResManager::WWWSyncLoadTexture2D(std::string url, std::function<void(Texture2D*)> onLoaded, bool readOnly,
                                                  std::function<void(std::string)> onLoadFailed) {
    // Copied once, so a change of the setting between the two attempts can't make both use the
    // same name.
    const bool encrypted = priorityLoadEncrypted;
    for (int attempt = 0; attempt < 2; ++attempt) {
        // First the scrambled name when it is preferred, then the other one.
        const bool scrambled = (attempt == 0) == encrypted;
        engine::WebRequest req(scrambled ? url + ".txt" : url);
        auto* body = req.SetReceiveHandler(std::make_unique<engine::TextureReceiveHandler>());
        req.Send(&GetWorld());
        while (!req.IsDone()) co_await engine::NextFrame{};
        if (Failed(req)) continue;
        // GetTexture: the body turned back when scrambled, clamped.
        std::string reason;
        std::unique_ptr<Texture2D> tex;
        if (scrambled) {
            std::string bytes(body->Data().begin(), body->Data().end());
            ReverseBytes(bytes);
            tex = Texture2D::Decode(FileNameOf(url), bytes, reason);
            if (tex) tex->SetReadable(!readOnly);
        } else {
            tex = body->TakeTexture(FileNameOf(url), !readOnly, reason);
        }
        // A body that can't be decoded ends the load without trying the other name. The failure
        // callback gets the url without ".txt", whichever name was used.
        if (!tex) {
            Warning(std::string(kTag) + "LoadTexture2DFromStreamingAsset Fail:" + url + " (" + reason + ")");
            engine::InvokeGuarded(kCallbackFailed, onLoadFailed, url);
            co_return;
        }
        tex->SetWrapMode(engine::TextureWrapMode::Clamp);
        Texture2D* kept = Keep(std::move(tex));
        engine::InvokeGuarded(kCallbackFailed, onLoaded, kept);
        co_return;
    }
    Warning(std::string(kTag) + "LoadTexture2DFromStreamingAsset Fail:" + url);
    engine::InvokeGuarded(kCallbackFailed, onLoadFailed, url);
}

}  // namespace lumo
