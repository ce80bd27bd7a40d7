/*
 * Stores a shader and a list of properties keyed by integer id, each holding one kind of value:
 * float, vector or texture. The overloads that take a name turn it into an id and forward to the
 * id versions. Writes go through Slot, which finds or adds the property and sets its kind; reads
 * go through Find and give a fallback when the property is absent or of another kind. Colors are
 * stored as vectors. Decode fills a new material from JSON using the same setters, except for
 * textures.
 */
#include "engine/bundles/Material.h"

#include <nlohmann/json.hpp>

#include "engine/bundles/JsonNumber.h"
#include "engine/render/Shader.h"

namespace lumo::engine {
namespace {

// An array of `min`..4 numbers; missing components take `pad`.
bool Components(const nlohmann::json& v, size_t min, float pad, float out[4]) {
    // With min 3 and pad 1, [1, 0.5, 0] becomes 1, 0.5, 0, 1. On failure `out` may be partly
    // written, so callers use it only after true.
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

int Id(std::string_view name) { return Shader::PropertyToID(name); }
glm::vec4 ToVec(Color c) { return glm::vec4(c.r, c.g, c.b, c.a); }
Color ToColor(glm::vec4 v) { return Color{v.x, v.y, v.z, v.w}; }

}  // namespace

Material::Material(std::string name, std::string_view shaderName)
    : Material(std::move(name), Shader::Find(shaderName)) {}

// Null is replaced by a lookup because ShaderName dereferences m_shader directly.
Material::Material(std::string name, Shader* shader)
    : Asset(std::move(name), AssetType::Material), m_shader(shader ? shader : Shader::Find("")) {}

std::unique_ptr<Material> Material::Decode(std::string name, std::string_view payload, std::string& reason,
                                           const TextureLookup& lookup) {
    const nlohmann::json j = nlohmann::json::parse(payload, nullptr, false);
    if (!j.is_object() || !j.contains("shader") || !j["shader"].is_string()) {
        reason = "material record needs a \"shader\" name";
        return nullptr;
    }
    auto material = std::make_unique<Material>(std::move(name), j["shader"].get<std::string>());
    // Properties are optional; a record with only a shader name is complete.
    if (!j.contains("properties")) return material;
    if (!j["properties"].is_object()) {
        reason = "material \"properties\" must be an object";
        return nullptr;
    }
    // A bare number is a float; other forms are objects with exactly one key that names the form.
    // A value fitting none of them rejects the whole material, including properties already set.
    for (const auto& [key, value] : j["properties"].items()) {
        float c[4];
        if (value.is_number()) {
            material->SetFloat(key, JsonFloat(value));
        } else if (value.is_object() && value.size() == 1 && value.contains("color") &&
                   Components(value["color"], 3, 1.0f, c)) {
            // Three components are enough for a color, and the missing alpha becomes 1.
            material->SetColor(key, Color{c[0], c[1], c[2], c[3]});
        } else if (value.is_object() && value.size() == 1 && value.contains("vector") &&
                   Components(value["vector"], 1, 0.0f, c)) {
            // One component is enough for a vector, and the rest become 0: [2] gives (2, 0, 0, 0).
            material->SetVector(key, glm::vec4(c[0], c[1], c[2], c[3]));
        } else if (value.is_object() && value.size() == 1 && value.contains("texture") &&
                   value["texture"].is_string()) {
            const std::string texture = value["texture"].get<std::string>();
            // Fills the slot directly because SetTexture would clear the name. The name is kept
            // even when the lookup finds no texture, so TextureName can still report it.
            Prop& p = material->Slot(Id(key), Kind::Texture);
            p.texture = lookup ? lookup(texture) : nullptr;
            p.textureName = texture;
        } else {
            reason = "material property '" + key + "' has no known form";
            return nullptr;
        }
    }
    return material;
}

std::unique_ptr<Material> Material::Clone(std::string name) const {
    auto copy = std::make_unique<Material>(std::move(name), m_shader);
    // Copies the property list, so later sets on one material do not show in the other; both refer
    // to the same textures.
    copy->m_props = m_props;
    return copy;
}

// Replaces the whole list, dropping properties that `other` lacks. The shader stays as it is.
void Material::CopyPropertiesFrom(const Material& other) {
    if (&other != this) m_props = other.m_props;
}

const std::string& Material::ShaderName() const { return m_shader->Name(); }
// Null is ignored and the current shader stays.
void Material::SetShader(Shader* shader) {
    if (shader) m_shader = shader;
}
void Material::SetShaderName(std::string_view shader) { m_shader = Shader::Find(shader); }

const Material::Prop* Material::Find(int id) const {
    for (const auto& [pid, p] : m_props)
        if (pid == id) return &p;
    return nullptr;
}

// Returns the property of that id, adding it at the end if absent. Callers use the reference at
// once, since a later call that adds a property may move the list.
Material::Prop& Material::Slot(int id, Kind kind) {
    for (auto& [pid, p] : m_props)
        if (pid == id) {
            // A change of kind resets every field: SetFloat on a texture property drops its
            // texture and name too.
            if (p.kind != kind) p = Prop{};
            p.kind = kind;
            return p;
        }
    m_props.emplace_back(id, Prop{});
    m_props.back().second.kind = kind;
    return m_props.back().second;
}

bool Material::HasProperty(std::string_view name) const { return HasProperty(Id(name)); }
// True for a property of any kind, even a texture property whose texture is null.
bool Material::HasProperty(int id) const { return Find(id) != nullptr; }

float Material::GetFloat(std::string_view name, float fallback) const { return GetFloat(Id(name), fallback); }
float Material::GetFloat(int id, float fallback) const {
    const Prop* p = Find(id);
    // A kind mismatch gives the fallback, not a conversion: reading a vector property as a float
    // does not return its x.
    return p && p->kind == Kind::Float ? p->f : fallback;
}
Color Material::GetColor(std::string_view name, Color fallback) const { return GetColor(Id(name), fallback); }
// Goes through GetVector, so a value set with SetVector can be read as a color and the reverse.
Color Material::GetColor(int id, Color fallback) const { return ToColor(GetVector(id, ToVec(fallback))); }
glm::vec4 Material::GetVector(std::string_view name, glm::vec4 fallback) const { return GetVector(Id(name), fallback); }
glm::vec4 Material::GetVector(int id, glm::vec4 fallback) const {
    const Prop* p = Find(id);
    return p && p->kind == Kind::Vector ? p->v : fallback;
}
Texture* Material::GetTexture(std::string_view name) const { return GetTexture(Id(name)); }
Texture* Material::GetTexture(int id) const {
    const Prop* p = Find(id);
    // Null can mean no such property, another kind, or a texture property with no live texture.
    return p && p->kind == Kind::Texture ? p->texture.Get() : nullptr;
}
std::string Material::TextureName(std::string_view name) const {
    const Prop* p = Find(Id(name));
    if (!p || p->kind != Kind::Texture) return {};
    // A name recorded by Decode wins; the live texture's own name is used only when none is
    // recorded, as after SetTexture.
    if (Texture* t = p->texture.Get(); t && p->textureName.empty()) return t->Name();
    return p->textureName;
}

void Material::SetFloat(std::string_view name, float value) { SetFloat(Id(name), value); }
void Material::SetFloat(int id, float value) { Slot(id, Kind::Float).f = value; }
void Material::SetColor(std::string_view name, Color value) { SetColor(Id(name), value); }
void Material::SetColor(int id, Color value) { Slot(id, Kind::Vector).v = ToVec(value); }
void Material::SetVector(std::string_view name, glm::vec4 value) { SetVector(Id(name), value); }
void Material::SetVector(int id, glm::vec4 value) { Slot(id, Kind::Vector).v = value; }
void Material::SetTexture(std::string_view name, Texture* texture) { SetTexture(Id(name), texture); }
void Material::SetTexture(int id, Texture* texture) {
    Prop& p = Slot(id, Kind::Texture);
    p.texture = texture;
    // The recorded name belonged to the earlier texture, and TextureName would go on returning it.
    p.textureName.clear();
}

Texture* Material::MainTexture() const { return GetTexture(prop::MainTex()); }
void Material::SetMainTexture(Texture* texture) { SetTexture(prop::MainTex(), texture); }
// White is the fallback when the shared color property is unset or holds another kind.
Color Material::MainColor() const { return GetColor(prop::Color(), Color{1, 1, 1, 1}); }
void Material::SetMainColor(Color c) { SetColor(prop::Color(), c); }

// Ids come in list order: setting an existing property again keeps its place, and new ones go
// last.
std::vector<int> Material::PropertyIds() const {
    std::vector<int> ids;
    for (const auto& [id, p] : m_props) ids.push_back(id);
    return ids;
}

}  // namespace lumo::engine
