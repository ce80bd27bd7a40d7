/*
 * Turns a resource path into a live object: each loader asks the cache first, then searches the
 * package folder, reads the file, gives the new object to the AssetStore and leaves a weak
 * reference in the cache. Sprites are built over textures, so loading one also fills the texture
 * entry of the same path. The cache is one map shared by all loaders and unloaders, keyed by path
 * and kind, and an entry with a dead object counts as a miss. A failed load leaves no entry of its
 * kind, so the next call searches the disk again.
 */
#include "engine/bundles/Resources.h"

#include <algorithm>
#include <filesystem>
#include <map>

#include "engine/bundles/AssetStore.h"
#include "engine/bundles/SpriteSheet.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/files/FileUtil.h"
#include "engine/render/RenderObjects.h"

namespace lumo::engine {
namespace fs = std::filesystem;
namespace {

// Part of the cache key, so "ui/logo" can be held as a texture and as a sprite at once. Sheet keys
// the list of frames, Sprite the single sprite over the whole picture.
enum class Kind { Texture, Sprite, Audio, Text, Sheet };

// Weak: the cache alone does not keep an object from being unloaded as unused.
struct Cached {
    std::weak_ptr<LiveToken> token;
    explicit Cached(const Asset* a) : token(a->Token()) {}
    Asset* Get() const {
        auto t = token.lock();
        // Both checks are needed: the token may be gone, or still held elsewhere with its object
        // pointer already null.
        return t && t->object ? static_cast<Asset*>(t->object) : nullptr;
    }
};
struct Entry {
    std::vector<Cached> objects;
};
std::map<std::pair<std::string, Kind>, Entry>& Cache() {
    static std::map<std::pair<std::string, Kind>, Entry> cache;
    return cache;
}

// The order here sets no preference: FindFile sorts its matches, so logo.jpg wins over logo.png.
const std::vector<std::string> kPictures{".png", ".jpg", ".jpeg"};
const std::vector<std::string> kSounds{".wav", ".ogg"};

bool SafePath(const std::string& path) {
    // A leading slash must go because appending an absolute path with "/" would replace the
    // package folder. The ".." test compares whole parts: "a/../b" is refused, "a..b" passes.
    if (path.empty() || path[0] == '/' || path.find('\\') != std::string::npos) return false;
    for (const auto& part : fs::path(path)) if (part == "..") return false;
    return true;
}

std::string Lower(std::string s) {
    // The unsigned char parameter matters: tolower on a negative char is undefined.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// The file at `path` plus one of `exts` (any extension but those of `skip` when `exts` is empty).
std::string FindFile(const std::string& path, const std::vector<std::string>& exts,
                     const std::vector<std::vector<std::string>>& skip = {}) {
    World* w = World::Current();
    if (!w || !SafePath(path)) return {};
    fs::path full = fs::path(w->Dirs().packageDir) / "resources" / path;
    std::error_code ec;
    std::vector<fs::path> found;
    // A folder that does not exist sets ec and gives an empty loop instead of an exception.
    for (auto& e : fs::directory_iterator(full.parent_path(), ec)) {
        // stem() drops the last extension only, so "Main.lua" finds Main.lua.bytes and "Main" does
        // not. Names match by exact case; extensions are lowered first.
        if (!e.is_regular_file() || e.path().stem() != full.filename()) continue;
        std::string ext = Lower(e.path().extension().string());
        if (!exts.empty()) {
            if (std::find(exts.begin(), exts.end(), ext) == exts.end()) continue;
        } else {
            bool excluded = ext.empty();
            for (auto& list : skip) excluded = excluded || std::find(list.begin(), list.end(), ext) != list.end();
            if (excluded) continue;
        }
        found.push_back(e.path());
    }
    if (found.empty()) return {};
    std::sort(found.begin(), found.end());  // the same choice every run when several match
    return found.front().string();
}

template <class T>
std::vector<T*> FromCache(const std::string& path, Kind kind) {
    std::vector<T*> out;
    auto it = Cache().find({path, kind});
    if (it == Cache().end()) return out;
    for (auto& h : it->second.objects) {
        // One dead object drops the whole entry, so a sheet is rebuilt in full, never returned
        // with gaps. The empty result is what callers take as a miss.
        if (!h.Get()) {
            Cache().erase(it);  // something destroyed or unloaded it: read afresh
            return {};
        }
        out.push_back(static_cast<T*>(h.Get()));
    }
    return out;
}

template <class T>
T* Keep(std::unique_ptr<T> object) {
    T* raw = object.get();
    AssetStore::Shared().Keep(std::move(object));
    return raw;
}

Texture2D* ReadTexture(const std::string& path) {
    std::string file = FindFile(path, kPictures), bytes, reason;
    // A missing or unreadable file gives a quiet null; a warning is logged when the bytes do not
    // decode.
    if (file.empty() || !ReadFile(file, bytes, &reason)) return nullptr;
    auto tex = Texture2D::Decode(fs::path(path).filename().string(), bytes, reason);
    if (!tex) {
        Log::Warning("Resources: " + path + ": " + reason);
        return nullptr;
    }
    return Keep(std::move(tex));
}

}  // namespace

Texture2D* Resources::LoadTexture(const std::string& path) {
    if (auto c = FromCache<Texture2D>(path, Kind::Texture); !c.empty()) return c[0];
    Texture2D* tex = ReadTexture(path);
    if (tex) Cache()[{path, Kind::Texture}].objects = {Cached(tex)};
    return tex;
}

Sprite* Resources::LoadSprite(const std::string& path) {
    if (auto c = FromCache<Sprite>(path, Kind::Sprite); !c.empty()) return c[0];
    Texture2D* tex = LoadTexture(path);
    if (!tex) return nullptr;
    Sprite* s = Keep(std::make_unique<Sprite>(tex->Name(), tex, SpriteRect{0, 0, tex->Width(), tex->Height()},
                                              glm::vec2(0.5f, 0.5f), 100.0f));
    Cache()[{path, Kind::Sprite}].objects = {Cached(s)};
    return s;
}

AudioClip* Resources::LoadAudioClip(const std::string& path) {
    if (auto c = FromCache<AudioClip>(path, Kind::Audio); !c.empty()) return c[0];
    std::string file = FindFile(path, kSounds), bytes, reason;
    if (file.empty() || !ReadFile(file, bytes, &reason)) return nullptr;
    auto clip = AudioClip::Decode(fs::path(path).filename().string(), bytes, reason);
    if (!clip) {
        Log::Warning("Resources: " + path + ": " + reason);
        return nullptr;
    }
    AudioClip* raw = Keep(std::move(clip));
    Cache()[{path, Kind::Audio}].objects = {Cached(raw)};
    return raw;
}

TextAsset* Resources::LoadText(const std::string& path) {
    if (auto c = FromCache<TextAsset>(path, Kind::Text); !c.empty()) return c[0];
    std::string file = FindFile(path, {}, {kPictures, kSounds}), bytes;
    if (file.empty() || !ReadFile(file, bytes)) return nullptr;
    TextAsset* t = Keep(std::make_unique<TextAsset>(fs::path(path).filename().string(), AssetType::Text, std::move(bytes)));
    Cache()[{path, Kind::Text}].objects = {Cached(t)};
    return t;
}

std::vector<Sprite*> Resources::LoadAllSprites(const std::string& path) {
    if (auto c = FromCache<Sprite>(path, Kind::Sheet); !c.empty()) return c;
    std::string sheet = FindFile(path, {".xml"});
    // Without a sheet the sprite is cached under Kind::Sprite, so this call and LoadSprite give
    // the same object.
    if (sheet.empty()) {
        Sprite* s = LoadSprite(path);
        return s ? std::vector<Sprite*>{s} : std::vector<Sprite*>{};
    }
    Texture2D* tex = LoadTexture(path);
    std::string xml, reason;
    std::vector<SheetFrame> frames;
    if (!tex || !ReadFile(sheet, xml) || !ParseSpriteSheet(xml, frames, reason)) {
        if (!reason.empty()) Log::Warning("Resources: " + path + ": " + reason);
        return {};
    }
    std::vector<Sprite*> out;
    std::vector<Cached> cached;
    for (auto& f : frames) {
        // Sheets count y from the top, SpriteRect from the bottom: in a picture 100 high, a frame
        // at y 10 with height 20 starts at 100 - 20 - 10 = 70. The bounds are tested on doubles,
        // so a value too big for int is dropped before the casts. A bad frame is skipped and the
        // rest are kept.
        double y = tex->Height() - f.height - f.y;
        if (f.x < 0 || y < 0 || f.width <= 0 || f.height <= 0 || f.x + f.width > tex->Width() || y + f.height > tex->Height()) {
            Log::Warning("Resources: " + path + ": frame '" + f.name + "' lies outside its picture");
            continue;
        }
        SpriteRect r{static_cast<int>(f.x), static_cast<int>(y), static_cast<int>(f.width), static_cast<int>(f.height)};
        out.push_back(Keep(std::make_unique<Sprite>(f.name, tex, r, glm::vec2(0.5f, 0.5f), 100.0f)));
        cached.emplace_back(out.back());
    }
    // An empty list is not stored, since FromCache could not tell it from a miss.
    if (!out.empty()) Cache()[{path, Kind::Sheet}].objects = std::move(cached);
    return out;
}

void Resources::UnloadAsset(Asset* asset) {
    if (!asset) return;
    for (auto it = Cache().begin(); it != Cache().end();) {
        bool hit = false;
        // Done before the asset is destroyed, while Get() can still return it for comparison. A
        // sprite from a sheet takes the entry of the whole sheet with it.
        for (auto& h : it->second.objects) hit = hit || h.Get() == asset;
        it = hit ? Cache().erase(it) : std::next(it);
    }
    AssetStore::Shared().DestroyAsset(asset);
}

// Only the references go; the objects stay with the AssetStore, and a later load makes new ones.
void Resources::UnloadAll() { Cache().clear(); }

size_t Resources::UnloadUnusedAssets() {
    size_t total = 0;
    // Again while something went: an unused material held the last handle to a kept
    // texture, or a kept sprite to a run-time one.
    for (size_t n = 1; n;) {
        n = AssetStore::Shared().UnloadUnusedAssets() + RenderObjects::Shared().UnloadUnused();
        total += n;
    }
    // Same rule as FromCache: one dead object is enough to drop an entry.
    std::erase_if(Cache(), [](const auto& entry) {
        return std::any_of(entry.second.objects.begin(), entry.second.objects.end(), [](const Cached& c) { return !c.Get(); });
    });
    return total;
}

}  // namespace lumo::engine
