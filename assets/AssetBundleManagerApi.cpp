// AssetBundleManager as scripts see it.
#include "assets/AssetBundleManager.h"

#include "engine/lua/AssetClasses.h"
#include "engine/lua/ClassDecl.h"

namespace lumo {
namespace {

using engine::AssetBundle;

AssetBundleManager* Instance() { return AssetBundleManager::Instance(); }
bool IsInited() { return AssetBundleManager::IsInited(); }
// The path is a local copy that ends with this call. That is enough, because the manager makes its
// own lower-case copy before it starts a task.
void LoadAsset(AssetBundleManager* m, std::string path, std::function<void(AssetBundle*)> onLoaded,
               std::function<void()> onLoadFailed) {
    m->LoadAsset(path, std::move(onLoaded), std::move(onLoadFailed));
}
AssetBundle* GetAssetBundle(AssetBundleManager* m, std::string path) { return m->GetAssetBundle(path); }
std::vector<std::string> GetDependBundles(AssetBundleManager* m, std::string path) { return m->GetDependBundles(path); }
// One argument registers at once; with a callback, through a load task.
void LoadManifest(AssetBundleManager* m, std::string path, std::function<void()> onLoaded) {
    // The choice decides when the manifest can be used: after the form without a callback,
    // GetDependBundles can be called on the next line, while the other form may need several
    // frames and has to be waited for through its callback.
    if (onLoaded)
        m->LoadAssetBundleManifest(path, std::move(onLoaded));
    else
        m->LoadAssetBundleManifest(path);
}
void DisposeAsset(AssetBundleManager* m, std::string path) { m->DisposeAsset(path); }
// DisposeAll() or DisposeAll(excludes): an empty list disposes everything too.
void DisposeAll(AssetBundleManager* m, std::vector<std::string> excludes) {
    // An exclude list with nothing in it would match no path, so both calls would unload the same
    // bundles; the plain one only skips the matching.
    if (excludes.empty())
        m->DisposeAll();
    else
        m->DisposeAll(excludes);
}
// Works on the text of the path alone, so it can be called without bringing the manager into
// being.
std::string ManifestOf(std::string path) { return AssetBundleManager::GetManifestUrlByBundleUrl(path); }

}  // namespace

void DeclareAssetBundleManagerApi() {
    using engine::ClassDecl;
    // Comes before the manager's own declaration, whose methods pass AssetBundle to scripts and
    // return it.
    engine::DeclareAssetClasses();
    // The quoted names are what scripts call and must stay stable; the C++ wrappers behind them
    // can be renamed freely. LoadManifest, for example, is seen as LoadAssetBundleManifest. The
    // fields are bound to the members themselves: the gate reads maxLoadingCount anew on every
    // check, so a change made by a script also counts for tasks already waiting.
    engine::Declare<AssetBundleManager>("AssetBundleManager", "Loads asset bundles by bundle path (\"mainapp/comm.zorb3d\") with their manifest dependencies, and holds them until disposed.", [](ClassDecl<AssetBundleManager>& d) {
        d.Base<engine::Component>()
            .StaticProperty<&Instance>("Instance", "The manager, created on first use.")
            .Static<&IsInited>("IsInited", "Whether the manager exists; never creates it.")
            .Static<&ManifestOf>("GetManifestUrlByBundleUrl", "The manifest path of a bundle path (\"mainapp/comm.zorb3d\" gives \"mainapp/mainapp\").")
            .Field<&AssetBundleManager::disposeAssetsOnSceneLoad>("disposeAssetsOnSceneLoad", "Dispose every bundle on each single-mode scene load.")
            .Field<&AssetBundleManager::maxLoadingCount>("maxLoadingCount", "How many bundle loads run at once (1 to 20).")
            .Field<&AssetBundleManager::debug>("debug", "Write this manager's log lines.")
            .Method<&LoadAsset>("LoadAsset", "(path, onLoaded(bundle), onLoadFailed()): loads the bundle and its dependencies, then calls back.")
            .Method<&GetAssetBundle>("GetAssetBundle", "The loaded bundle of that path, or nil.")
            .Method<&GetDependBundles>("GetDependBundles", "Paths of every bundle it depends on, from its manifest; never loads.")
            .Method<&LoadManifest>("LoadAssetBundleManifest", "Registers a content root's manifest (\"mainapp/mainapp\"); with a callback, through a load task.")
            .Method<&DisposeAsset>("DisposeAsset", "Unloads the bundle and everything loaded from it.")
            .Method<&DisposeAll>("DisposeAll", "Unloads every bundle, or every bundle whose path holds none of the given texts.");
    });
}

}  // namespace lumo
