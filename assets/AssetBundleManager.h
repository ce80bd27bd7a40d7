// AssetBundleManager: the shell's loader of asset bundles. A caller names a bundle
// by its bundle path under the data roots ("mainapp/comm.zorb3d"); the manager
// first brings in the dependency manifest of the bundle's content root and every
// bundle it depends on, then answers through callbacks. Loaded bundles are held
// once, by lower-case path, until they are disposed. Main thread only.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "assets/Bundles.h"
#include "engine/bundles/AssetBundle.h"
#include "engine/bundles/BundleManifest.h"
#include "engine/core/SingletonService.h"
#include "engine/time/Task.h"

namespace lumo {

class AssetBundleManager : public engine::SingletonService<AssetBundleManager> {
public:
    static constexpr const char* kServiceName = "AssetBundleManager";
    using OnLoaded = std::function<void(engine::AssetBundle*)>;
    using OnFailed = std::function<void()>;

    bool disposeAssetsOnSceneLoad = false;  // DisposeAll on each single-mode scene load
    int maxLoadingCount = 5;                // load tasks past the gate at once; clamped to 1..20 at creation
    bool debug = true;                      // writes this service's log lines

    // Loads the bundle and its dependencies, then calls `onLoaded` with it (before
    // returning when it is already loaded), or `onLoadFailed` when its file is
    // missing or not a bundle. Either may be empty. The bundle stays owned by the
    // engine's AssetStore; hold a Handle to it.
    void LoadAsset(std::string_view bundlePath, OnLoaded onLoaded, OnFailed onLoadFailed = nullptr);
    // The loaded bundle, or null when it is not loaded.
    engine::AssetBundle* GetAssetBundle(std::string_view bundlePath) const;
    // Paths of all its dependencies ("dir/name"), from its root's manifest; empty
    // when that manifest is not registered. Never loads anything.
    std::vector<std::string> GetDependBundles(std::string_view bundlePath) const;

    // Registers the manifest at once; nothing happens when its file is missing or bad.
    void LoadAssetBundleManifest(const std::string& manifestPath);
    // Registers the manifest through a load task and then calls `onLoaded` (at once
    // when it is registered already; never when its file is missing or bad).
    void LoadAssetBundleManifest(const std::string& manifestPath, std::function<void()> onLoaded);

    // Unloads the bundle with every object loaded from it; its dependencies stay.
    void DisposeAsset(std::string_view bundlePath);
    // Stops every load (their requesters are never called) and unloads every bundle.
    // Manifests stay registered.
    void DisposeAll();
    // As above, but keeps each bundle whose path contains one of `excludes`.
    void DisposeAll(const std::vector<std::string>& excludes);

    // The manifest path of a bundle path: "mainapp/comm.zorb3d" -> "mainapp/mainapp",
    // "a/b/c.zorb3d" -> "a/b/b", a path without a directory -> "StreamingAssets".
    static std::string GetManifestUrlByBundleUrl(std::string_view bundlePath);
    // The file of a relative path: under the writable data directory if there, else
    // under the package directory. Empty, with a warning, when neither has it, and
    // for a path that could leave the data roots (absolute, or with a ".." segment).
    std::string GetFileRealUrl(std::string_view path) const;

    // Read-only views of the state, for diagnostics and tests.
    int CurrentCount() const { return m_CurrentCount; }
    // Requests waiting for that (lower-cased) path.
    size_t PendingCount(std::string_view bundlePath) const;
    bool HasManifest(const std::string& manifestPath) const;
    std::vector<std::string> LoadedPaths() const;

protected:
    void OnServiceCreated() override;
    void OnServiceDestroyed() override;

private:
    engine::Task LoadAssetAsyn(std::string bundlePath, std::string manifestPath, OnLoaded onLoaded,
                               OnFailed onLoadFailed);
    engine::Task LoadDependencies(std::string bundlePath, std::string manifestPath);
    void InvokeCallBack(const std::string& bundlePath, bool success, engine::AssetBundle* bundle);
    // Reads the resolved file into a bundle. Null when the file is missing (`found`
    // false) or its bytes do not form a bundle.
    engine::AssetBundle* ReadBundle(const std::string& path, bool& found) const;
    bool RegisterManifest(const std::string& manifestPath, engine::AssetBundle* bundle);
    void DisposeWhere(const std::function<bool(const std::string&)>& dispose);
    void Info(const std::string& line) const;
    void Warning(const std::string& line) const;

    std::map<std::string, engine::Handle<engine::AssetBundle>, std::less<>> m_LoadedKV;
    std::vector<Bundles> m_LoadingAssets;
    int m_CurrentCount = 0;
    std::map<std::string, engine::Handle<engine::BundleManifest>, std::less<>> m_ManifestKV;
    // Bumped by DisposeAll, so a task step that outlives one (its callback disposed
    // everything) knows its count was already reset.
    unsigned m_disposals = 0;
    int m_sceneListener = 0;
};

// Declares AssetBundleManager for scripts.
void DeclareAssetBundleManagerApi();

}  // namespace lumo
