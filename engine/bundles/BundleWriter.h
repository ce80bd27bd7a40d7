// BundleWriter: builds a bundle file from named assets. The output depends only on
// the bundle name and the assets, never on the order they were added in: assets
// are written by name (byte order), payloads back to back in that order.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "engine/bundles/BundleFormat.h"

namespace lumo::engine {

class BundleWriter {
public:
    explicit BundleWriter(std::string bundleName);

    // Adds an asset. False, with the reason, for an empty, overlong or repeated name
    // (the earlier asset of that name stays).
    bool Add(std::string name, AssetType type, std::string payload, std::string* reason = nullptr);
    bool Contains(std::string_view name) const { return m_assets.find(name) != m_assets.end(); }
    size_t Count() const { return m_assets.size(); }

    // The bundle file's bytes. Empty, with the reason, when the bundle name is not a
    // valid name (empty, overlong, holding a NUL byte).
    std::string Write(std::string* reason = nullptr) const;

private:
    struct Pending {
        AssetType type;
        std::string payload;
    };
    std::string m_bundleName;
    std::map<std::string, Pending, std::less<>> m_assets;
};

}  // namespace lumo::engine
