/*
 * Keeps bundles and outlived assets in two lists of owning pointers and hands out plain pointers
 * to them. Bundles enter through AddBundle, assets through Keep once their bundle has gone.
 * DestroyBundle, DestroyAsset and DestroyAll take an object off its list before its destructor
 * runs.
 */
#include "engine/bundles/AssetStore.h"

#include <algorithm>

#include "engine/bundles/Asset.h"
#include "engine/bundles/AssetBundle.h"

namespace lumo::engine {

AssetStore& AssetStore::Shared() {
    static AssetStore store;
    return store;
}

AssetBundle* AssetStore::AddBundle(std::unique_ptr<AssetBundle> bundle) {
    m_bundles.push_back(std::move(bundle));
    return m_bundles.back().get();
}

bool AssetStore::DestroyBundle(const AssetBundle* bundle) {
    auto it = std::find_if(m_bundles.begin(), m_bundles.end(), [&](const auto& b) { return b.get() == bundle; });
    if (it == m_bundles.end()) return false;
    // Out of the list first: destroying it must not find itself still listed.
    std::unique_ptr<AssetBundle> doomed = std::move(*it);
    m_bundles.erase(it);
    return true;
}

// Null is dropped here because UnloadUnusedAssets dereferences each entry of the list.
void AssetStore::Keep(std::unique_ptr<Asset> asset) {
    if (asset) m_kept.push_back(std::move(asset));
}

bool AssetStore::DestroyAsset(const Asset* asset) {
    auto it = std::find_if(m_kept.begin(), m_kept.end(), [&](const auto& a) { return a.get() == asset; });
    if (it == m_kept.end()) return false;
    std::unique_ptr<Asset> doomed = std::move(*it);
    m_kept.erase(it);
    return true;
}

std::vector<AssetBundle*> AssetStore::Bundles() const {
    std::vector<AssetBundle*> out;
    for (const auto& b : m_bundles) out.push_back(b.get());
    return out;
}

void AssetStore::DestroyAll() {
    auto bundles = std::move(m_bundles);
    m_bundles.clear();
    bundles.clear();
    // Taken only after the bundles are gone, so an asset passed to Keep during their destruction
    // is destroyed as well.
    auto kept = std::move(m_kept);
    m_kept.clear();
    kept.clear();
}

size_t AssetStore::UnloadUnusedAssets() {
    size_t total = 0;
    // One pass can free work for the next: when an unused sprite goes, its texture's count falls
    // to 1 and the second pass takes it; the third removes nothing and returns 2.
    for (;;) {
        // The asset's own reference is the only one left: no handle, script or sprite holds it.
        auto unused = [](const std::unique_ptr<Asset>& a) { return a->Token().use_count() == 1; };
        size_t before = m_kept.size();
        m_kept.erase(std::remove_if(m_kept.begin(), m_kept.end(), unused), m_kept.end());
        if (m_kept.size() == before) return total;
        total += before - m_kept.size();
    }
}

}  // namespace lumo::engine
