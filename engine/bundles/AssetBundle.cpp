/*
 * Opens a bundle from bytes in memory and decodes its assets on demand. LoadFromMemory parses the
 * index and hands the bundle to the shared AssetStore, which owns it from then on. LoadAsset looks
 * in m_loaded, then in the index, and passes the entry to Decode, which picks a decoder by asset
 * type. Sprites and materials come back into LoadAsset for their textures, so these land in the
 * same cache. Unload ends the bundle's life.
 */
#include "engine/bundles/AssetBundle.h"

#include "engine/bundles/AssetStore.h"
#include "engine/bundles/AudioClip.h"
#include "engine/bundles/BundleManifest.h"
#include "engine/bundles/Material.h"
#include "engine/bundles/ObjectTemplate.h"
#include "engine/bundles/Sprite.h"
#include "engine/bundles/TextAsset.h"
#include "engine/bundles/Texture2D.h"
#include "engine/core/Log.h"

namespace lumo::engine {

AssetBundle::AssetBundle(std::shared_ptr<const std::string> bytes, BundleIndex index)
    : m_bytes(std::move(bytes)), m_index(std::move(index)) {}

AssetBundle::~AssetBundle() = default;

AssetBundle* AssetBundle::LoadFromMemory(std::string bytes, std::string* reason) {
    BundleIndex index;
    std::string why;
    // Moved, not copied: the index's views and the assets' point into these bytes.
    auto shared = std::make_shared<const std::string>(std::move(bytes));
    // Parsed from the shared string, not from the argument, which has been moved from. Passing the
    // shared pointer on leaves the string in place, so views into it stay good.
    if (!BundleIndex::Parse(*shared, index, why)) {
        if (reason) *reason = why;
        return nullptr;
    }
    return AssetStore::Shared().AddBundle(std::unique_ptr<AssetBundle>(new AssetBundle(std::move(shared), std::move(index))));
}

std::vector<std::string> AssetBundle::AssetNames() const {
    std::vector<std::string> names;
    names.reserve(m_index.Entries().size());
    for (const AssetEntry& e : m_index.Entries()) names.push_back(e.name);
    return names;
}

std::optional<AssetType> AssetBundle::TypeOf(std::string_view name) const {
    const AssetEntry* e = m_index.Find(name);
    return e ? std::optional<AssetType>(e->type) : std::nullopt;
}

// A loaded asset is returned as the same object until Unload. Failures are not remembered, so
// asking again decodes and warns again; an unknown name gives only the reason, without a log line.
Asset* AssetBundle::LoadAsset(std::string_view name, std::string* reason) {
    if (auto it = m_loaded.find(name); it != m_loaded.end()) return it->second.get();
    const AssetEntry* entry = m_index.Find(name);
    if (!entry) {
        if (reason) *reason = "no asset '" + std::string(name) + "' in bundle '" + Name() + "'";
        return nullptr;
    }
    std::string why;
    std::unique_ptr<Asset> asset = Decode(*entry, why);
    if (!asset) {
        Log::Warning("bundle '" + Name() + "': " + std::string(AssetTypeName(entry->type)) + " '" + entry->name +
                     "' does not load: " + why);
        if (reason) *reason = why;
        return nullptr;
    }
    // Taken before the move below leaves `asset` empty; the bundle keeps ownership.
    Asset* raw = asset.get();
    m_loaded.emplace(entry->name, std::move(asset));
    return raw;
}

std::unique_ptr<Asset> AssetBundle::Decode(const AssetEntry& entry, std::string& reason) {
    // A view, not a copy. substr throws if the offset lies past the end and shortens a length that
    // runs over it.
    const std::string_view payload = std::string_view(*m_bytes).substr(entry.offset, entry.length);
    switch (entry.type) {
        case AssetType::Text:
        // Text assets receive the shared bytes along with their view into them; the other decoders
        // get only the view.
        case AssetType::Bytes: return std::make_unique<TextAsset>(entry.name, entry.type, m_bytes, payload);
        case AssetType::Texture: return Texture2D::Decode(entry.name, payload, reason);
        case AssetType::Sprite: {
            // Only a texture can be named, so this never recurses past one level.
            auto lookup = [this](const std::string& texture, std::string& why) -> Texture2D* {
                if (TypeOf(texture) != AssetType::Texture) {
                    why = "sprite texture '" + texture + "' is not a texture of this bundle";
                    return nullptr;
                }
                // A failure to load the texture is passed back in `why`, so the sprite's decoder
                // can report the cause.
                return LoadAsset<Texture2D>(texture, &why);
            };
            return Sprite::Decode(entry.name, payload, lookup, reason);
        }
        case AssetType::AudioClip: return AudioClip::Decode(entry.name, payload, reason);
        case AssetType::Material: {
            // A texture of this bundle; another name leaves the property empty.
            auto lookup = [this](const std::string& texture) -> Texture* {
                return TypeOf(texture) == AssetType::Texture ? LoadAsset<Texture2D>(texture) : nullptr;
            };
            return Material::Decode(entry.name, payload, reason, lookup);
        }
        case AssetType::ObjectTemplate: return ObjectTemplate::Decode(entry.name, payload, reason);
        case AssetType::Manifest: return BundleManifest::Decode(entry.name, payload, reason);
    }
    // Reached only when the type value matches none of the cases above.
    reason = "unknown asset type";
    return nullptr;
}

void AssetBundle::Unload(bool unloadAllLoadedObjects) {
    auto loaded = std::move(m_loaded);
    // A moved-from map has no promised contents, so it is emptied outright; from here the cache no
    // longer offers assets that are about to go.
    m_loaded.clear();
    if (!unloadAllLoadedObjects)
        for (auto& [name, asset] : loaded) AssetStore::Shared().Keep(std::move(asset));
    // Destroys the assets that were not handed to the store, while the bundle and its bytes still
    // exist.
    loaded.clear();
    AssetStore::Shared().DestroyBundle(this);  // `this` is gone after this line
}

}  // namespace lumo::engine
