// ObjectTemplate: an object tree as JSON text, kept as written. The template
// loader instantiates it; the bundle only checks that it is a JSON object.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engine/bundles/Asset.h"

namespace lumo::engine {

class ObjectTemplate : public Asset {
public:
    ObjectTemplate(std::string name, std::string json)
        : Asset(std::move(name), AssetType::ObjectTemplate), m_json(std::move(json)) {}

    // Null, with the reason, when the payload is not a JSON object.
    static std::unique_ptr<ObjectTemplate> Decode(std::string name, std::string_view payload, std::string& reason);

    const std::string& Json() const { return m_json; }

private:
    std::string m_json;
};

}  // namespace lumo::engine
