// AssetStore: the engine-wide owner of loaded bundles, and of assets that outlived
// their bundle (unloaded while keeping its loaded objects), so such assets are
// neither leaked nor left dangling. Main thread only.
#pragma once

#include <memory>
#include <vector>

namespace lumo::engine {

class Asset;
class AssetBundle;

class AssetStore {
public:
    // The one store of the process.
    static AssetStore& Shared();

    // Takes a bundle; it lives until `DestroyBundle`. Returns it.
    AssetBundle* AddBundle(std::unique_ptr<AssetBundle> bundle);
    // Destroys the bundle (and whatever it still owns). False when the store does not hold it.
    bool DestroyBundle(const AssetBundle* bundle);
    // Takes an asset whose bundle went away.
    void Keep(std::unique_ptr<Asset> asset);
    // Destroys a kept asset; false when the store does not keep it (it may still belong to a bundle).
    bool DestroyAsset(const Asset* asset);

    size_t BundleCount() const { return m_bundles.size(); }
    size_t KeptAssetCount() const { return m_kept.size(); }
    // The live bundles, in order of loading. The store owns them.
    std::vector<AssetBundle*> Bundles() const;

    // Destroys kept assets that nothing holds a handle to any more (repeated, so a
    // texture held only by an unused sprite goes too). Returns how many went.
    size_t UnloadUnusedAssets();

    // Unloads every bundle with its loaded objects and destroys every kept asset:
    // the state of a fresh process (shutdown, tests).
    void DestroyAll();

private:
    std::vector<std::unique_ptr<AssetBundle>> m_bundles;
    std::vector<std::unique_ptr<Asset>> m_kept;
};

}  // namespace lumo::engine
