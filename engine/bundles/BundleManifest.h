// BundleManifest: which bundles of one content root each bundle depends on. It
// stores direct dependencies and answers all of them, direct and indirect.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/bundles/Asset.h"

namespace lumo::engine {

class BundleManifest : public Asset {
public:
    using DirectDependencies = std::map<std::string, std::vector<std::string>, std::less<>>;

    BundleManifest(std::string name, DirectDependencies direct);

    // Reads {"bundles": {"name": ["dependency", ...], ...}}. Null, with the reason,
    // when the payload is not of that form.
    static std::unique_ptr<BundleManifest> Decode(std::string name, std::string_view payload, std::string& reason);
    // The payload for these direct dependencies (what `lumo pack` writes).
    static std::string Encode(const DirectDependencies& direct);

    // Every bundle the manifest lists, by name.
    std::vector<std::string> GetAllAssetBundles() const;
    // As stored; empty for a bundle the manifest does not list.
    std::vector<std::string> GetDirectDependencies(std::string_view bundle) const;
    // Direct and indirect dependencies, depth-first: each dependency's own
    // dependencies come before it, each name once, the bundle itself never.
    // Cycles end where a name repeats.
    std::vector<std::string> GetAllDependencies(std::string_view bundle) const;

private:
    DirectDependencies m_direct;
};

}  // namespace lumo::engine
