// Material: a shader name and named properties (floats, colours, vectors, texture
// names), read from a JSON payload. Drawing code reads and changes the properties.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include <glm/vec4.hpp>

#include "engine/bundles/Asset.h"
#include "engine/core/Color.h"

namespace lumo::engine {

class Material : public Asset {
public:
    Material(std::string name, std::string shader);

    // Reads {"shader": "...", "properties": {...}}. Null, with the reason, for bad
    // JSON or a property value of no known form.
    static std::unique_ptr<Material> Decode(std::string name, std::string_view payload, std::string& reason);

    const std::string& ShaderName() const { return m_shader; }
    void SetShaderName(std::string shader) { m_shader = std::move(shader); }

    bool HasProperty(std::string_view name) const;
    // The value, or `fallback` when there is no property of that name and kind.
    float GetFloat(std::string_view name, float fallback = 0.0f) const;
    Color GetColor(std::string_view name, Color fallback = {}) const;
    glm::vec4 GetVector(std::string_view name, glm::vec4 fallback = {}) const;
    // The name of a texture asset, or empty.
    std::string GetTexture(std::string_view name) const;
    void SetFloat(const std::string& name, float value) { m_floats[name] = value; }
    void SetColor(const std::string& name, Color value) { m_colors[name] = value; }
    void SetVector(const std::string& name, glm::vec4 value) { m_vectors[name] = value; }
    void SetTexture(const std::string& name, std::string textureName) { m_textures[name] = std::move(textureName); }

    const std::map<std::string, float, std::less<>>& Floats() const { return m_floats; }
    const std::map<std::string, Color, std::less<>>& Colors() const { return m_colors; }
    const std::map<std::string, glm::vec4, std::less<>>& Vectors() const { return m_vectors; }
    const std::map<std::string, std::string, std::less<>>& Textures() const { return m_textures; }

private:
    std::string m_shader;
    std::map<std::string, float, std::less<>> m_floats;
    std::map<std::string, Color, std::less<>> m_colors;
    std::map<std::string, glm::vec4, std::less<>> m_vectors;
    std::map<std::string, std::string, std::less<>> m_textures;
};

}  // namespace lumo::engine
