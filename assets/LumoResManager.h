// LumoResManager: the loader of loose content files (pictures, sprite sheets,
// sounds, texts, raw bytes) outside the bundles, from the package's streaming
// assets, the writable data directory, the cache directory or the built-in
// resources. Scripts describe each file by an Asset record; the manager keeps one
// record per key (root name + url) in its loaded table, remembers failures so a
// broken file is not retried, prefers an updated copy in the writable data
// directory whatever the root, and reads the scrambled ".txt" variant of a file
// (its bytes reversed; only pictures are turned back). Loaded objects are owned
// here until disposed. Main thread only; every load is a task of the service, and
// DisposeAll ends them all without a callback.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/bundles/AudioClip.h"
#include "engine/bundles/Sprite.h"
#include "engine/bundles/Texture2D.h"
#include "engine/core/SingletonService.h"
#include "engine/time/Task.h"

namespace lumo {

// Set once from the world's directories: the three file roots as loaders use them.
struct PathUtil {
    static std::string streamingAssetPath();   // package directory + "/"
    static std::string persistentDataPath();   // "file://" + writable directory + "/"
    static std::string temporaryCachePath();   // "file://" + cache directory + "/"
};

class LumoResManager : public engine::SingletonService<LumoResManager> {
public:
    static constexpr const char* kServiceName = "ResManager";

    enum class AssetType { Sprite = 0, Texture2D = 1, Sprites = 2, AudioClip = 3, Text = 4, Bytes = 5 };
    enum class AssetPath { StreamingAssets = 0, Resources = 1, PersistentData = 2, TemporaryCache = 3 };

    // What a caller asks for and the manager fills. Shared: callbacks hand back the
    // record itself (the caller's, or the one already loaded).
    class Asset {
    public:
        Asset() = default;
        Asset(std::string url, AssetType type, AssetPath path, bool cached)
            : url(std::move(url)), type(type), path(path), cached(cached) {}

        std::string url;  // relative to the root; with extension for file roots
        AssetType type = AssetType::Sprite;
        AssetPath path = AssetPath::StreamingAssets;
        std::map<std::string, engine::Handle<engine::Sprite>> sprites;  // Sprites
        engine::Handle<engine::Sprite> _sprite;
        engine::Handle<engine::Texture2D> texture;
        engine::Handle<engine::AudioClip> audioClip;
        std::string text;
        std::string bytes;
        engine::SpriteMeshType meshType = engine::SpriteMeshType::FullRect;
        bool textureReadonly = true;
        engine::TextureWrapMode warpMode = engine::TextureWrapMode::Clamp;
        bool useSearchPath = true;
        bool cached = false;

        // The record's sprite; made over the whole texture (pivot 0.5, 0.5) on first
        // read when there is none, and kept in the record.
        engine::Sprite* sprite();
        // A new sprite over the whole texture (100 pixels per unit, no extrusion), or
        // null without a texture. The caller owns it (the engine's asset store keeps it).
        engine::Sprite* CreateSprite(glm::vec2 pivot) const;
        std::string key() const;
        std::string pathName() const { return GetPathName(path); }
    };
    using AssetPtr = std::shared_ptr<Asset>;
    using OnAsset = std::function<void(AssetPtr)>;

    std::string searchPath;
    bool disposeAssetsOnSceneLoad = true;
    bool priorityLoadEncrypted = false;
    int maxLoadingCount = 5;  // clamped to 1..20 at creation
    bool debug = true;

    // Exactly one of the callbacks runs, now or later (unless DisposeAll ends the load).
    void LoadAsset(const AssetPtr& asset, OnAsset onLoaded, OnAsset onLoadFailed);
    // Loads every record; slots fill in order of completion; an empty array is done at once.
    void LoadGroup(std::vector<AssetPtr> assets, std::function<void(std::vector<AssetPtr>)> onLoaded,
                   std::function<void(std::vector<AssetPtr>, float)> onProgress);
    AssetPtr GetAsset(const std::string& url, AssetPath path) const;
    static std::string GetPathName(AssetPath path);

    void DisposeAsset(const AssetPtr& asset);
    void DisposeAsset(const std::string& url, AssetPath path);
    void DisposeAsset(const engine::Texture2D* texture);
    void DisposeAsset(const engine::Sprite* sprite);
    void RemoveAssetDontDispose(const std::string& url, AssetPath path);
    void RemoveFailedAsset(const std::string& url, AssetPath path);
    void ClearFailedAssets() { m_LoadFailedKV.clear(); }
    void DisposeAll(bool containCache);
    static std::string& ReverseBytes(std::string& bytes);

    // The root location of a record: the writable copy when it exists, else its root.
    std::string GetPath(const Asset& asset) const;

    // ---- sheets and streaming textures
    // Builds `sprites` from the record's texture; false, with a warning, for a bad
    // description or a frame outside the picture.
    bool ReadSpritesByXML(const std::string& xml, const AssetPtr& asset);
    // Task: loads the sheet picture, builds the sprites, records success or failure.
    engine::Task LoadingSpritesByXML(std::string xml, AssetPtr asset, OnAsset onLoaded, OnAsset onLoadFailed);
    // Fetches a picture as a new texture the caller owns; nothing enters the tables.
    void LoadTexture2DFromStreamingAsset(const std::string& url, std::function<void(engine::Texture2D*)> onLoaded,
                                         bool isAsyncInIOS, bool readOnly, std::function<void(std::string)> onLoadFailed,
                                         bool useSearchPath);
    void LoadSpriteFromStreamingAsset(const std::string& url, std::function<void(engine::Sprite*)> onLoaded,
                                      glm::vec2 pivot, bool isAsyncInIOS, std::function<void(std::string)> onLoadFailed,
                                      bool useSearchPath, engine::SpriteMeshType meshType);
    engine::Task WWWSyncLoadTexture2D(std::string url, std::function<void(engine::Texture2D*)> onLoaded, bool readOnly,
                                      std::function<void(std::string)> onLoadFailed);

    // Read-only views, for diagnostics and tests.
    const std::map<std::string, AssetPtr>& LoadedKV() const { return m_LoadedKV; }
    const std::map<std::string, AssetPtr>& LoadFailedKV() const { return m_LoadFailedKV; }
    const std::map<std::string, AssetPtr>& LoadingAssets() const { return m_LoadingAssets; }
    int CurrentCount() const { return m_CurrentCount; }

protected:
    void OnServiceCreated() override;
    void OnServiceDestroyed() override;

private:
    struct Fetched;
    engine::Task LoadTask(AssetPtr asset, OnAsset onLoaded, OnAsset onLoadFailed);
    engine::Task WaitTask(AssetPtr asset, OnAsset onLoaded, OnAsset onLoadFailed);
    engine::Task SheetTask(std::string xml, AssetPtr asset, bool& ok);
    engine::Task FetchTask(std::string first, std::string second, bool wantClip, Fetched& out);
    bool LoadBuiltIn(Asset& asset);
    bool FinishFromBytes(Asset& asset, std::string bytes, bool scrambled);
    void HandleLoadedAsset(const AssetPtr& asset, const OnAsset& onLoaded);
    void HandleAssetFail(const AssetPtr& asset, const OnAsset& onLoadFailed);
    void EndLoading(const std::string& key, unsigned disposals);
    void CheckReadonly(const Asset& loaded, const Asset& asked, bool prefixed) const;
    void Info(const std::string& line) const;
    void Warning(const std::string& line) const;

    std::map<std::string, AssetPtr> m_LoadedKV;
    std::map<std::string, AssetPtr> m_LoadFailedKV;
    std::map<std::string, AssetPtr> m_LoadingAssets;
    int m_CurrentCount = 0;
    unsigned m_disposals = 0;  // bumped by DisposeAll: a task step that outlived one leaves the counts alone
    int m_sceneListener = 0;
};

void DeclareLumoResManagerApi();

}  // namespace lumo
