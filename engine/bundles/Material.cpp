#include "engine/bundles/Material.h"

#include <nlohmann/json.hpp>

#include "engine/bundles/JsonNumber.h"

namespace lumo::engine {
namespace {

// An array of `min`..4 numbers; missing components take `pad`.
bool Components(const nlohmann::json& v, size_t min, float pad, float out[4]) {
    if (!v.is_array() || v.size() < min || v.size() > 4) return false;
    for (size_t i = 0; i < 4; ++i) {
        if (i >= v.size()) {
            out[i] = pad;
        } else if (v[i].is_number()) {
            out[i] = JsonFloat(v[i]);
        } else {
            return false;
        }
    }
    return true;
}

template <class Map>
auto Lookup(const Map& map, std::string_view name, typename Map::mapped_type fallback) {
    auto it = map.find(name);
    return it == map.end() ? fallback : it->second;
}

}  // namespace

Material::Material(std::string name, std::string shader)
    : Asset(std::move(name), AssetType::Material), m_shader(std::move(shader)) {}

std::unique_ptr<Material> Material::Decode(std::string name, std::string_view payload, std::string& reason) {
    const nlohmann::json j = nlohmann::json::parse(payload, nullptr, false);
    if (!j.is_object() || !j.contains("shader") || !j["shader"].is_string()) {
        reason = "material record needs a \"shader\" name";
        return nullptr;
    }
    auto material = std::make_unique<Material>(std::move(name), j["shader"].get<std::string>());
    if (!j.contains("properties")) return material;
    if (!j["properties"].is_object()) {
        reason = "material \"properties\" must be an object";
        return nullptr;
    }
    for (const auto& [key, value] : j["properties"].items()) {
        float c[4];
        if (value.is_number()) {
            material->SetFloat(key, JsonFloat(value));
        } else if (value.is_object() && value.size() == 1 && value.contains("color") &&
                   Components(value["color"], 3, 1.0f, c)) {
            material->SetColor(key, Color{c[0], c[1], c[2], c[3]});
        } else if (value.is_object() && value.size() == 1 && value.contains("vector") &&
                   Components(value["vector"], 1, 0.0f, c)) {
            material->SetVector(key, glm::vec4(c[0], c[1], c[2], c[3]));
        } else if (value.is_object() && value.size() == 1 && value.contains("texture") &&
                   value["texture"].is_string()) {
            material->SetTexture(key, value["texture"].get<std::string>());
        } else {
            reason = "material property '" + key + "' has no known form";
            return nullptr;
        }
    }
    return material;
}

bool Material::HasProperty(std::string_view name) const {
    return m_floats.count(name) || m_colors.count(name) || m_vectors.count(name) || m_textures.count(name);
}

float Material::GetFloat(std::string_view name, float fallback) const { return Lookup(m_floats, name, fallback); }
Color Material::GetColor(std::string_view name, Color fallback) const { return Lookup(m_colors, name, fallback); }
glm::vec4 Material::GetVector(std::string_view name, glm::vec4 fallback) const {
    return Lookup(m_vectors, name, fallback);
}
std::string Material::GetTexture(std::string_view name) const { return Lookup(m_textures, name, std::string()); }

}  // namespace lumo::engine
