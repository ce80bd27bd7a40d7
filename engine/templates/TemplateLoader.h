// TemplateLoader: builds object trees from template JSON. A node is
//   {"name": "Root", "active": true, "position": [x,y,z], "rotation": [x,y,z] (degrees),
//    "scale": [x,y,z], "components": [{"type": "ClassName", "enabled": true, "fields": {...}}],
//    "children": [node, ...]}
// Fields are set by name through the class declarations. A reference field takes
// {"object": "Child/Path"} (inside the template; "" is the root) or {"asset": "..."}.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace lumo::engine {

struct ClassInfo;
class EngineObject;
class SceneObject;
class Transform;
class World;

// Answers {"asset": ref}: an object of class `want` (or derived), or null with `error`.
using AssetResolver = std::function<EngineObject*(const std::string& ref, const ClassInfo* want, std::string& error)>;

class TemplateLoader {
public:
    // The deepest nesting of objects a template may hold (the root is 1).
    static constexpr int kMaxDepth = 100;

    // Builds the tree under `parent` (a root when null); the engine moments run
    // as for any new objects once every field is set. Null, with `error`, when
    // the template is bad: then nothing of it is left in the world.
    static SceneObject* Instantiate(World& world, const nlohmann::json& doc, Transform* parent,
                                    const AssetResolver& assets, std::string* error);
    static SceneObject* Instantiate(World& world, std::string_view jsonText, Transform* parent,
                                    const AssetResolver& assets, std::string* error);
};

}  // namespace lumo::engine
