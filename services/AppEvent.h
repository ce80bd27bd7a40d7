// AppEvent: an app-wide event with two kinds of listeners. Scene listeners come
// from the scene or template (an object and a method called by name on it) and
// stay for the event's life; script listeners are added at run time by shell
// code or scripts. RemoveAllListeners drops the script listeners only, as the
// return to the hub needs. Invoke calls scene listeners, then script listeners,
// in order; one that fails is logged and the rest still run.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/core/EngineObject.h"
#include "engine/core/SceneObject.h"
#include "engine/lua/LuaRef.h"

namespace lumo::engine {
class TemplateRefs;
}

namespace lumo {

class AppEvent : public engine::EngineObject {
public:
    struct SceneCall {
        engine::Handle<engine::SceneObject> target;
        std::string method;
        std::string argument;
    };

    explicit AppEvent(std::string name = "event") : m_name(std::move(name)) {}

    // Script listeners: an id for RemoveListener; an empty function adds nothing (0).
    int AddListener(std::function<void()> listener);
    void RemoveListener(int id);
    // A Lua function; RemoveScriptListener drops its last subscription.
    void AddScriptListener(const engine::LuaRef& fn);
    void RemoveScriptListener(const engine::LuaRef& fn);
    // Drops every script listener; scene listeners stay.
    void RemoveAllListeners();
    void Invoke();

    int ScriptListenerCount() const { return static_cast<int>(m_listeners.size()); }
    const std::vector<SceneCall>& SceneCalls() const { return m_sceneCalls; }
    void AddSceneCall(SceneCall call) { m_sceneCalls.push_back(std::move(call)); }

    // Template form: [{"object": "Path", "method": "Name", "argument": "text"}, ...].
    bool LoadSceneCalls(const nlohmann::json& value, engine::TemplateRefs& refs, std::string& error);

private:
    struct Listener {
        int id;
        std::function<void()> fn;
        engine::LuaRef script;
    };
    std::string m_name;
    std::vector<SceneCall> m_sceneCalls;
    std::vector<Listener> m_listeners;
    int m_nextId = 0;
};

}  // namespace lumo
