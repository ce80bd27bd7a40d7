// AssetBundle: a loaded bundle file. Assets are decoded on their first load and
// cached; the bundle owns them until it is unloaded. The bundle itself is owned
// by the AssetStore until `Unload`, after which its handles read null.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/bundles/Asset.h"
#include "engine/bundles/BundleIndex.h"
#include "engine/core/EngineObject.h"

namespace lumo::engine {

class AssetBundle : public EngineObject {
public:
    ~AssetBundle() override;

    // Makes a bundle from the bytes of a bundle file. Null, with the reason in
    // `reason`, when they do not form a bundle. The AssetStore owns the result.
    static AssetBundle* LoadFromMemory(std::string bytes, std::string* reason = nullptr);

    // The name written into the file.
    const std::string& Name() const { return m_index.BundleName(); }
    // Every asset name, by name (byte order).
    std::vector<std::string> AssetNames() const;
    bool Contains(std::string_view name) const { return m_index.Find(name) != nullptr; }
    std::optional<AssetType> TypeOf(std::string_view name) const;

    // The asset, decoded now or taken from the cache. Null, with the reason, for a
    // missing name or a payload that does not decode (that also writes a warning).
    // The bundle owns the result.
    Asset* LoadAsset(std::string_view name, std::string* reason = nullptr);
    // As above, and null (with the reason) when the asset is not a T.
    template <class T>
    T* LoadAsset(std::string_view name, std::string* reason = nullptr);

    // Destroys the bundle. With `unloadAllLoadedObjects` its loaded assets are
    // destroyed too (their handles read null); without, they move to the AssetStore
    // and stay usable. The bundle pointer is dangling afterwards: hold a Handle.
    void Unload(bool unloadAllLoadedObjects);

private:
    AssetBundle(std::shared_ptr<const std::string> bytes, BundleIndex index);
    std::unique_ptr<Asset> Decode(const AssetEntry& entry, std::string& reason);

    std::shared_ptr<const std::string> m_bytes;  // text assets view it, sharing it
    BundleIndex m_index;
    std::map<std::string, std::unique_ptr<Asset>, std::less<>> m_loaded;
};

template <class T>
T* AssetBundle::LoadAsset(std::string_view name, std::string* reason) {
    Asset* asset = LoadAsset(name, reason);
    if (!asset) return nullptr;
    T* typed = dynamic_cast<T*>(asset);
    if (!typed && reason)
        *reason = "asset '" + std::string(name) + "' is a " + std::string(AssetTypeName(asset->Type())) +
                  " of another kind";
    return typed;
}

}  // namespace lumo::engine
