#include "engine/templates/TemplateLoader.h"

#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <nlohmann/json.hpp>

#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/lua/ClassInfo.h"
#include "engine/lua/FieldLoad.h"

namespace lumo::engine {
namespace {

using nlohmann::json;

struct PendingFields {
    Component* component;
    const ClassInfo* cls;
    const json* fields;
    std::string where;
};

class Refs : public TemplateRefs {
public:
    Refs(SceneObject* root, const AssetResolver& assets) : m_root(root), m_assets(assets) {}

    EngineObject* Resolve(const json& v, const ClassInfo* want, std::string& error) override {
        if (v.is_null()) return nullptr;
        if (!v.is_object()) {
            error = "expected a reference ({\"object\": path} or {\"asset\": name})";
            return nullptr;
        }
        if (auto it = v.find("asset"); it != v.end() && it->is_string()) {
            if (!m_assets) {
                error = "asset " + it->get<std::string>() + " cannot be resolved here";
                return nullptr;
            }
            return m_assets(it->get<std::string>(), want, error);
        }
        auto it = v.find("object");
        if (it == v.end() || !it->is_string()) {
            error = "expected a reference ({\"object\": path} or {\"asset\": name})";
            return nullptr;
        }
        std::string path = it->get<std::string>();
        Transform* t = path.empty() || path == "." ? m_root->GetTransform() : m_root->GetTransform()->Find(path);
        if (!t) {
            error = "no object '" + path + "' in the template";
            return nullptr;
        }
        SceneObject* o = t->Object();
        if (!want || want->type == typeid(SceneObject)) return o;
        if (want->type == typeid(Transform)) return t;
        for (auto& c : o->Components()) {
            const ClassInfo* cc = ClassRegistry::Global().Dynamic(c.get(), nullptr);
            if (cc && cc->IsA(want)) return c.get();
        }
        error = "object '" + path + "' has no " + want->name;
        return nullptr;
    }

private:
    SceneObject* m_root;
    const AssetResolver& m_assets;
};

bool ReadVec(const json& node, const char* key, glm::vec3& out, std::string& error) {
    auto it = node.find(key);
    if (it == node.end()) return true;
    if (!it->is_array() || it->size() != 3 || !(*it)[0].is_number() || !(*it)[1].is_number() || !(*it)[2].is_number()) {
        error = std::string("\"") + key + "\" must be [x, y, z]";
        return false;
    }
    out = {(*it)[0].get<float>(), (*it)[1].get<float>(), (*it)[2].get<float>()};
    return true;
}

bool Build(World& world, const json& node, Transform* parent, std::vector<PendingFields>& pending, SceneObject*& made,
           const std::string& where, std::string& error) {
    if (!node.is_object()) {
        error = where + ": a node must be an object";
        return false;
    }
    std::string name = node.value("name", std::string("Object"));
    if (auto it = node.find("name"); it != node.end() && !it->is_string()) {
        error = where + ": \"name\" must be a string";
        return false;
    }
    std::string here = where.empty() ? name : where + "/" + name;
    SceneObject* o = world.CreateObject(name, parent);
    made = o;
    if (!parent) o->SetActive(false);  // the root activates once everything is in place
    if (auto it = node.find("active"); it != node.end()) {
        if (!it->is_boolean()) {
            error = here + ": \"active\" must be true or false";
            return false;
        }
        if (parent) o->SetActive(it->get<bool>());
    }
    Transform* t = o->GetTransform();
    glm::vec3 euler(0.0f);
    if (!ReadVec(node, "position", t->localPosition, error) || !ReadVec(node, "rotation", euler, error) ||
        !ReadVec(node, "scale", t->localScale, error)) {
        error = here + ": " + error;
        return false;
    }
    t->localRotation = glm::quat(glm::radians(euler));

    if (auto comps = node.find("components"); comps != node.end()) {
        if (!comps->is_array()) {
            error = here + ": \"components\" must be an array";
            return false;
        }
        for (const json& c : *comps) {
            std::string type = c.is_object() ? c.value("type", std::string()) : std::string();
            const ClassInfo* cls = ClassRegistry::Global().Find(type);
            if (!cls || !cls->addComponent) {
                error = here + ": unknown component type '" + type + "'";
                return false;
            }
            Component* comp = cls->addComponent(o);
            if (auto en = c.find("enabled"); en != c.end() && en->is_boolean()) comp->SetEnabled(en->get<bool>());
            if (auto f = c.find("fields"); f != c.end()) {
                if (!f->is_object()) {
                    error = here + ": " + type + ": \"fields\" must be an object";
                    return false;
                }
                pending.push_back({comp, cls, &*f, here + ": " + type});
            }
        }
    }
    if (auto kids = node.find("children"); kids != node.end()) {
        if (!kids->is_array()) {
            error = here + ": \"children\" must be an array";
            return false;
        }
        for (const json& k : *kids) {
            SceneObject* child = nullptr;
            if (!Build(world, k, t, pending, child, here, error)) return false;
        }
    }
    return true;
}

}  // namespace

SceneObject* TemplateLoader::Instantiate(World& world, const json& doc, Transform* parent, const AssetResolver& assets,
                                         std::string* error) {
    std::string why;
    std::vector<PendingFields> pending;
    SceneObject* root = nullptr;
    bool rootActive = doc.is_object() ? doc.value("active", true) : true;
    bool ok = Build(world, doc, nullptr, pending, root, "", why);
    if (ok) {
        Refs refs(root, assets);
        for (auto& p : pending) {
            if (!LoadRecordFields(static_cast<EngineObject*>(p.component), p.cls, *p.fields, refs, why)) {
                why = p.where + ": " + why;
                ok = false;
                break;
            }
        }
    }
    if (!ok) {
        if (root) world.Destroy(root);
        if (error) *error = why;
        return nullptr;
    }
    if (parent) root->GetTransform()->SetParent(parent);
    if (rootActive) root->SetActive(true);
    return root;
}

SceneObject* TemplateLoader::Instantiate(World& world, std::string_view jsonText, Transform* parent,
                                         const AssetResolver& assets, std::string* error) {
    json doc = json::parse(jsonText.begin(), jsonText.end(), nullptr, false);
    if (doc.is_discarded()) {
        if (error) *error = "not valid JSON";
        return nullptr;
    }
    return Instantiate(world, doc, parent, assets, error);
}

}  // namespace lumo::engine
