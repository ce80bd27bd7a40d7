// Named messages of the toolkits: every LuaComponent on the object whose
// instance has a function of that name gets (instance, args...). No receiver is
// required; an error in the script is logged and the sender goes on.
#pragma once

#include <string>

#include "engine/core/SceneObject.h"
#include "script/LuaComponent.h"

namespace lumo {

template <class... A>
void SendScriptMessage(engine::SceneObject* object, const std::string& name, const A&... args) {
    if (!object) return;
    std::vector<engine::Handle<LuaComponent>> comps;
    for (auto& c : object->Components())
        if (auto* lc = dynamic_cast<LuaComponent*>(c.get())) comps.emplace_back(lc);
    for (auto& h : comps)
        if (h && h->IsActiveAndEnabled()) h->Message(name, args...);
}

}  // namespace lumo
