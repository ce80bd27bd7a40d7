/*
 * Turns template JSON into live objects in two phases. Build walks the nodes depth first, creating
 * objects and components under an inactive root, and queues each component's field values. Once
 * the whole tree exists, the queue is loaded, with Refs turning reference values into pointers.
 * Only then is the root placed under its parent and activated. An error in either phase carries
 * the place where it arose, and the partly built tree is destroyed.
 */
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
#include "engine/core/NumberRange.h"

namespace lumo::engine {
namespace {

using nlohmann::json;

// Field values held back until the tree is complete. The fields pointer aims into the caller's
// document, which must stay alive and unchanged until the queue has been loaded.
struct PendingFields {
    Component* component;
    const ClassInfo* cls;
    const json* fields;
    std::string where;
};

// Resolves references against the tree rooted at the given object. It keeps the asset resolver by
// reference, so it must not outlive the Instantiate call that makes it.
class Refs : public TemplateRefs {
public:
    Refs(SceneObject* root, const AssetResolver& assets) : m_root(root), m_assets(assets) {}

    EngineObject* Resolve(const json& v, const ClassInfo* want, std::string& error) override {
        // A null value is a valid empty reference: the result is null and the error stays
        // untouched, unlike the failures below.
        if (v.is_null()) return nullptr;
        if (!v.is_object()) {
            error = "expected a reference ({\"object\": path} or {\"asset\": name})";
            return nullptr;
        }
        // A value with both keys is taken as an asset; "object" is read only when "asset" is
        // absent or not a string.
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
        // With no wanted class the object itself is the answer. The transform has its own case,
        // and any other class is searched for among the components.
        if (!want || want->type == typeid(SceneObject)) return o;
        if (want->type == typeid(Transform)) return t;
        // The first component that is of the wanted class or derived from it wins, so with two
        // matches the earlier in the list is taken.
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

// A missing key succeeds and leaves the output as it was, so the caller's value serves as the
// default. On failure some elements may already be written.
bool ReadVec(const json& node, const char* key, glm::vec3& out, std::string& error) {
    auto it = node.find(key);
    if (it == node.end()) return true;
    if (!it->is_array() || it->size() != 3 || !(*it)[0].is_number() || !(*it)[1].is_number() || !(*it)[2].is_number()) {
        error = std::string("\"") + key + "\" must be [x, y, z]";
        return false;
    }
    for (int i = 0; i < 3; ++i) {
        double d = (*it)[i].get<double>();
        // The check comes before the cast because narrowing a double beyond float's range, such as
        // 1e39, is undefined.
        if (!FitsFloat(d)) {
            error = std::string("\"") + key + "\" holds a number out of range";
            return false;
        }
        out[i] = static_cast<float>(d);
    }
    return true;
}

// Builds one node and, by recursion, its children. The path of the parent names goes in "where"
// and the node's place among its siblings in "slot", both for error messages. After a failure the
// objects made so far stay in the world; the caller must destroy the root.
bool Build(World& world, const json& node, Transform* parent, std::vector<PendingFields>& pending, SceneObject*& made,
           const std::string& where, const std::string& slot, int depth, std::string& error) {
    if (!node.is_object()) {
        error = where + ": a node must be an object";
        return false;
    }
    if (depth > TemplateLoader::kMaxDepth) {
        error = where + ": nested deeper than " + std::to_string(TemplateLoader::kMaxDepth) + " objects";
        return false;
    }
    std::string name = "Object";
    if (auto it = node.find("name"); it != node.end()) {
        if (!it->is_string()) {
            // The node has no usable name yet, so its slot stands in: the second child of "Root"
            // is reported as "Root/children[1]".
            error = (where.empty() ? "the root" : where + "/" + slot) + ": \"name\" must be a string";
            return false;
        }
        name = it->get<std::string>();
    }
    std::string here = where.empty() ? name : where + "/" + name;
    SceneObject* o = world.CreateObject(name, parent);
    // Handed out at once, so that the caller can destroy the tree even if a later step fails.
    made = o;
    if (!parent) o->SetActive(false);  // the root activates once everything is in place
    if (auto it = node.find("active"); it != node.end()) {
        if (!it->is_boolean()) {
            error = here + ": \"active\" must be true or false";
            return false;
        }
        // The root's flag is only checked for its type here; Instantiate applies it at the end.
        if (parent) o->SetActive(it->get<bool>());
    }
    Transform* t = o->GetTransform();
    glm::vec3 euler(0.0f);
    if (!ReadVec(node, "position", t->localPosition, error) || !ReadVec(node, "rotation", euler, error) ||
        !ReadVec(node, "scale", t->localScale, error)) {
        error = here + ": " + error;
        return false;
    }
    // The template gives degrees while glm expects radians, so 180 becomes about 3.14. Without a
    // "rotation" key the angles are zero and the result is the identity.
    t->localRotation = glm::quat(glm::radians(euler));

    if (auto comps = node.find("components"); comps != node.end()) {
        if (!comps->is_array()) {
            error = here + ": \"components\" must be an array";
            return false;
        }
        for (const json& c : *comps) {
            auto typeField = c.is_object() ? c.find("type") : c.end();
            std::string type = typeField != c.end() && typeField->is_string() ? typeField->get<std::string>() : "";
            const ClassInfo* cls = ClassRegistry::Global().Find(type);
            if (!cls || !cls->addComponent) {
                error = here + ": unknown component type '" + type + "'";
                return false;
            }
            Component* comp = nullptr;
            // Adding a component may throw; the exception becomes an ordinary error with the
            // object's path, so the tree is still cleaned up.
            try {
                comp = cls->addComponent(o);
            } catch (const std::exception& e) {
                error = here + ": " + type + ": " + e.what();
                return false;
            }
            if (auto en = c.find("enabled"); en != c.end() && en->is_boolean()) comp->SetEnabled(en->get<bool>());
            if (auto f = c.find("fields"); f != c.end()) {
                if (!f->is_object()) {
                    error = here + ": " + type + ": \"fields\" must be an object";
                    return false;
                }
                // Not loaded yet, because a field may refer to an object or component that comes
                // later in the template.
                pending.push_back({comp, cls, &*f, here + ": " + type});
            }
        }
    }
    if (auto kids = node.find("children"); kids != node.end()) {
        if (!kids->is_array()) {
            error = here + ": \"children\" must be an array";
            return false;
        }
        for (size_t i = 0; i < kids->size(); ++i) {
            SceneObject* child = nullptr;
            if (!Build(world, (*kids)[i], t, pending, child, here, "children[" + std::to_string(i) + "]", depth + 1, error))
                return false;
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
    auto active = doc.is_object() ? doc.find("active") : doc.end();
    // The root is active unless the template says false. A value that is not a boolean counts as
    // true here, but Build then refuses the template.
    bool rootActive = active == doc.end() || !active->is_boolean() || active->get<bool>();
    bool ok = false;
    // A value of an unexpected kind that slipped past the checks ends here, with
    // the part already built taken down like any other refusal.
    try {
        // Built without a parent even when one was given: Build recognises the root by its null
        // parent, and a refused tree never appears under the caller's object.
        ok = Build(world, doc, nullptr, pending, root, "", "", 1, why);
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
    } catch (const json::exception& e) {
        why = std::string("unexpected value: ") + e.what();
        ok = false;
    }
    if (!ok) {
        if (root) world.Destroy(root);
        if (error) *error = why;
        return nullptr;
    }
    // Attached before activation, so the tree is already in its final place when it turns on.
    if (parent) root->GetTransform()->SetParent(parent);
    if (rootActive) root->SetActive(true);
    return root;
}

SceneObject* TemplateLoader::Instantiate(World& world, std::string_view jsonText, Transform* parent,
                                         const AssetResolver& assets, std::string* error) {
    // With exceptions turned off, bad text gives a discarded value instead of a throw. The
    // document lives until the call below returns, as the queued field pointers need.
    json doc = json::parse(jsonText.begin(), jsonText.end(), nullptr, false);
    if (doc.is_discarded()) {
        if (error) *error = "not valid JSON";
        return nullptr;
    }
    return Instantiate(world, doc, parent, assets, error);
}

}  // namespace lumo::engine
