// Asset: what a bundle hands out when a named asset is loaded. Owned by its bundle
// while the bundle is loaded, by the AssetStore after an unload that keeps loaded
// objects; handles read null once it is destroyed.
#pragma once

#include <string>

#include "engine/bundles/BundleFormat.h"
#include "engine/core/EngineObject.h"

namespace lumo::engine {

class Asset : public EngineObject {
public:
    Asset(std::string name, AssetType type) : m_name(std::move(name)), m_type(type) {}

    // The name in its bundle, such as "Main.lua.bytes".
    const std::string& Name() const { return m_name; }
    void SetName(std::string name) { m_name = std::move(name); }
    AssetType Type() const { return m_type; }

private:
    std::string m_name;
    AssetType m_type;
};

}  // namespace lumo::engine
