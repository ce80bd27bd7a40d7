// AssetsRef: object references filled in the content, handed to a script's Awake.
#pragma once

#include <string>
#include <vector>

#include "engine/core/EngineObject.h"
#include "engine/core/SceneObject.h"

namespace lumo {

// Only declared here, because script/LuaComponent.h includes this header and including it back
// would form a cycle.
class LuaComponent;

// LuaBehaviour and LuaComponent pass this as the last argument of the script's Awake; the later
// events do not receive it.
struct AssetsRef {
    std::vector<engine::Handle<LuaComponent>> luaComps;
    std::vector<engine::Handle<engine::SceneObject>> vessoms;
    std::vector<engine::Handle<engine::EngineObject>> textures;
    std::vector<engine::Handle<engine::EngineObject>> materials;
    std::vector<engine::Handle<engine::EngineObject>> sprites;
    std::vector<engine::Handle<engine::EngineObject>> audioClips;
    std::vector<engine::Handle<engine::EngineObject>> textAssets;
    std::vector<std::string> values;
    std::vector<engine::Handle<engine::EngineObject>> uobjects;
};

}  // namespace lumo
