/*
 * Converts between a JSON payload and a map from each bundle to its direct dependencies, and walks
 * that map to answer indirect ones. Decode accepts the whole payload or none of it. The map is not
 * changed after construction, so the walk can keep pointers into it instead of copying lists.
 */
#include "engine/bundles/BundleManifest.h"

#include <set>

#include <nlohmann/json.hpp>

namespace lumo::engine {

BundleManifest::BundleManifest(std::string name, DirectDependencies direct)
    : Asset(std::move(name), AssetType::Manifest), m_direct(std::move(direct)) {}

std::unique_ptr<BundleManifest> BundleManifest::Decode(std::string name, std::string_view payload,
                                                       std::string& reason) {
    // With exceptions turned off, malformed JSON gives a discarded value, which is not an object
    // and so fails the next check.
    const nlohmann::json j = nlohmann::json::parse(payload, nullptr, false);
    if (!j.is_object() || !j.contains("bundles") || !j["bundles"].is_object()) {
        reason = "manifest needs a \"bundles\" object";
        return nullptr;
    }
    DirectDependencies direct;
    for (const auto& [bundle, deps] : j["bundles"].items()) {
        if (!deps.is_array()) {
            reason = "dependencies of '" + bundle + "' must be an array of names";
            return nullptr;
        }
        // Creates the entry even when the array is empty, so a bundle without dependencies is
        // still listed.
        std::vector<std::string>& list = direct[bundle];
        for (const auto& d : deps) {
            if (!d.is_string()) {
                reason = "dependencies of '" + bundle + "' must be an array of names";
                return nullptr;
            }
            list.push_back(d.get<std::string>());
        }
    }
    return std::make_unique<BundleManifest>(std::move(name), std::move(direct));
}

std::string BundleManifest::Encode(const DirectDependencies& direct) {
    nlohmann::json bundles = nlohmann::json::object();
    for (const auto& [bundle, deps] : direct) bundles[bundle] = deps;
    return nlohmann::json{{"bundles", bundles}}.dump();
}

std::vector<std::string> BundleManifest::GetAllAssetBundles() const {
    std::vector<std::string> names;
    for (const auto& [bundle, deps] : m_direct) names.push_back(bundle);
    return names;
}

std::vector<std::string> BundleManifest::GetDirectDependencies(std::string_view bundle) const {
    auto it = m_direct.find(bundle);
    return it == m_direct.end() ? std::vector<std::string>{} : it->second;
}

std::vector<std::string> BundleManifest::GetAllDependencies(std::string_view bundle) const {
    std::vector<std::string> out;
    // Starting with the bundle itself keeps it out of the result when a cycle leads back to it.
    std::set<std::string, std::less<>> seen{std::string(bundle)};
    // Explicit stack: a long dependency chain in a damaged manifest must not
    // exhaust the call stack.
    struct Frame {
        const std::vector<std::string>* deps;
        size_t next;
        const std::string* name;  // emitted when its dependencies are done; null for the root
    };
    std::vector<Frame> stack;
    auto children = [this](std::string_view name) -> const std::vector<std::string>* {
        auto it = m_direct.find(name);
        return it == m_direct.end() ? nullptr : &it->second;
    };
    // Stands in for bundles the manifest does not list, so a frame's deps is never null and they
    // are still emitted as names.
    static const std::vector<std::string> kNone;
    const auto* rootDeps = children(bundle);
    stack.push_back(Frame{rootDeps ? rootDeps : &kNone, 0, nullptr});
    // For a: [b, c] and b: [c], the walk enters b, then c, emits c and b, and skips the second c,
    // giving c, b.
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == top.deps->size()) {
            if (top.name) out.push_back(*top.name);
            stack.pop_back();
            continue;
        }
        // The index advances before the push below, which may move the frames and leave `top`
        // dangling; `dep` stays valid because it lives in m_direct.
        const std::string& dep = (*top.deps)[top.next++];
        // Names are marked on entry, not when emitted, so a cycle stops at a name still on the
        // stack.
        if (!seen.insert(dep).second) continue;
        const auto* deps = children(dep);
        stack.push_back(Frame{deps ? deps : &kNone, 0, &dep});
    }
    return out;
}

}  // namespace lumo::engine
