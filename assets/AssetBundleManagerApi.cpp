// AssetBundleManager as scripts see it.
#include "assets/AssetBundleManager.h"

#include "engine/lua/AssetClasses.h"
#include "engine/lua/ClassDecl.h"

namespace lumo {
namespace {

using engine::AssetBundle;

AssetBundleManager* Instance() { return AssetBundleManager::Instance(); }
bool IsInited() { return AssetBundleManager::IsInited(); }
void LoadAsset(AssetBundleManager* m, std::string path, std::function<void(AssetBundle*)> onLoaded,
               std::function<void()> onLoadFailed) {
    m->LoadAsset(path, std::move(onLoaded), std::move(onLoadFailed));
}
AssetBundle* GetAssetBundle(AssetBundleManager* m, std::string path) { return m->GetAssetBundle(path); }
std::vector<std::string> GetDependBundles(AssetBundleManager* m, std::string path) { return m->GetDependBundles(path); }
// One argument registers at once; with a callback, through a load task.
void LoadManifest(AssetBundleManager* m, std::string path, std::function<void()> onLoaded) {
    if (onLoaded)
        m->LoadAssetBundleManifest(path, std::move(onLoaded));
    else
        m->LoadAssetBundleManifest(path);
}
void DisposeAsset(AssetBundleManager* m, std::string path) { m->DisposeAsset(path); }
// DisposeAll() or DisposeAll(excludes): an empty list disposes everything too.
void DisposeAll(AssetBundleManager* m, std::vector<std::string> excludes) {
    if (excludes.empty())
        m->DisposeAll();
    else
        m->DisposeAll(excludes);
}
std::string ManifestOf(std::string path) { return AssetBundleManager::GetManifestUrlByBundleUrl(path); }

}  // namespace

void DeclareAssetBundleManagerApi() {
    using engine::ClassDecl;
    engine::DeclareAssetClasses();
    engine::Declare<AssetBundleManager>("AssetBundleManager", [](ClassDecl<AssetBundleManager>& d) {
        d.Base<engine::Component>()
            .StaticProperty<&Instance>("Instance")
            .Static<&IsInited>("IsInited")
            .Static<&ManifestOf>("GetManifestUrlByBundleUrl")
            .Field<&AssetBundleManager::disposeAssetsOnSceneLoad>("disposeAssetsOnSceneLoad")
            .Field<&AssetBundleManager::maxLoadingCount>("maxLoadingCount")
            .Field<&AssetBundleManager::debug>("debug")
            .Method<&LoadAsset>("LoadAsset")
            .Method<&GetAssetBundle>("GetAssetBundle")
            .Method<&GetDependBundles>("GetDependBundles")
            .Method<&LoadManifest>("LoadAssetBundleManifest")
            .Method<&DisposeAsset>("DisposeAsset")
            .Method<&DisposeAll>("DisposeAll");
    });
}

}  // namespace lumo
