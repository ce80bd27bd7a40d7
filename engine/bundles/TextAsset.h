// TextAsset: a text or bytes asset, kept as the payload's exact bytes. Scripts are
// text assets named after the script ("Main.lua.bytes"). An asset loaded from a
// bundle views the bundle's bytes instead of copying them, and keeps them alive
// while it lives (also after an unload that keeps loaded assets).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engine/bundles/Asset.h"

namespace lumo::engine {

class TextAsset : public Asset {
public:
    TextAsset(std::string name, AssetType type, std::string bytes)
        : Asset(std::move(name), type), m_owner(std::make_shared<const std::string>(std::move(bytes))), m_bytes(*m_owner) {}
    // `bytes` lies inside `owner`.
    TextAsset(std::string name, AssetType type, std::shared_ptr<const std::string> owner, std::string_view bytes)
        : Asset(std::move(name), type), m_owner(std::move(owner)), m_bytes(bytes) {}

    // The payload as text; the bytes are not checked or converted.
    std::string_view Text() const { return m_bytes; }
    std::string_view Bytes() const { return m_bytes; }

private:
    std::shared_ptr<const std::string> m_owner;
    std::string_view m_bytes;
};

}  // namespace lumo::engine
