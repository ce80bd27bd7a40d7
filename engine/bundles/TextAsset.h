// TextAsset: a text or bytes asset, kept as the payload's exact bytes. Scripts are
// text assets named after the script ("Main.lua.bytes").
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engine/bundles/Asset.h"

namespace lumo::engine {

class TextAsset : public Asset {
public:
    TextAsset(std::string name, AssetType type, std::string bytes)
        : Asset(std::move(name), type), m_bytes(std::move(bytes)) {}

    // The payload as text; the bytes are not checked or converted.
    const std::string& Text() const { return m_bytes; }
    std::string_view Bytes() const { return m_bytes; }

private:
    std::string m_bytes;
};

}  // namespace lumo::engine
