// Material: a shader found by name and a bag of named properties (floats,
// colours, vectors, textures), reached by name or by property id. Bundles read
// it from a JSON payload; drawing reads the properties it needs at each draw.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <glm/vec4.hpp>

#include "engine/bundles/Asset.h"
#include "engine/core/Color.h"
#include "engine/render/Texture.h"

namespace lumo::engine {

class Shader;

class Material : public Asset {
public:
    // Finds a texture named by a material record; null when there is none.
    using TextureLookup = std::function<Texture*(const std::string& name)>;

    Material(std::string name, std::string_view shaderName);
    Material(std::string name, Shader* shader);

    // Reads {"shader": "...", "properties": {...}}. Null, with the reason, for bad
    // JSON or a property value of no known form. Texture names are looked up
    // through `lookup`; a name it cannot find leaves the texture empty.
    static std::unique_ptr<Material> Decode(std::string name, std::string_view payload, std::string& reason,
                                            const TextureLookup& lookup = {});
    // A new material with the same shader and properties.
    std::unique_ptr<Material> Clone(std::string name) const;
    void CopyPropertiesFrom(const Material& other);

    Shader* GetShader() const { return m_shader; }
    const std::string& ShaderName() const;
    void SetShader(Shader* shader);
    void SetShaderName(std::string_view shader);

    bool HasProperty(std::string_view name) const;
    bool HasProperty(int id) const;
    // The value, or `fallback` when there is no property of that name and kind.
    // Colours and vectors share their storage, as they do in shaders.
    float GetFloat(std::string_view name, float fallback = 0.0f) const;
    float GetFloat(int id, float fallback = 0.0f) const;
    Color GetColor(std::string_view name, Color fallback = {}) const;
    Color GetColor(int id, Color fallback = {}) const;
    glm::vec4 GetVector(std::string_view name, glm::vec4 fallback = {}) const;
    glm::vec4 GetVector(int id, glm::vec4 fallback = {}) const;
    // Null when unset or once the texture is destroyed.
    Texture* GetTexture(std::string_view name) const;
    Texture* GetTexture(int id) const;
    // The texture name a material record gave, or the texture's own name.
    std::string TextureName(std::string_view name) const;

    void SetFloat(std::string_view name, float value);
    void SetFloat(int id, float value);
    void SetColor(std::string_view name, Color value);
    void SetColor(int id, Color value);
    void SetVector(std::string_view name, glm::vec4 value);
    void SetVector(int id, glm::vec4 value);
    void SetTexture(std::string_view name, Texture* texture);
    void SetTexture(int id, Texture* texture);

    // "_MainTex" and "_Color".
    Texture* MainTexture() const;
    void SetMainTexture(Texture* texture);
    Color MainColor() const;
    void SetMainColor(Color c);

    // Ids of every property set, in the order they were first set.
    std::vector<int> PropertyIds() const;

private:
    enum class Kind { Float, Vector, Texture };
    struct Prop {
        Kind kind = Kind::Float;
        float f = 0.0f;
        glm::vec4 v{0.0f};
        Handle<Texture> texture;
        std::string textureName;
    };
    const Prop* Find(int id) const;
    Prop& Slot(int id, Kind kind);

    Shader* m_shader;
    std::vector<std::pair<int, Prop>> m_props;
};

}  // namespace lumo::engine
