/*
 * Keeps the two listener lists of an event and calls them. LoadSceneCalls fills the scene list
 * from JSON, while the add and remove methods edit the script list, where native functions and Lua
 * functions sit together in the order they were added. Invoke works on copies of both lists, so a
 * listener may add or remove listeners while the event is being raised.
 */
#include "services/AppEvent.h"

#include <exception>

#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "engine/lua/ClassDecl.h"
#include "engine/lua/FieldLoad.h"
#include "services/ScriptFunction.h"

namespace lumo {

int AppEvent::AddListener(std::function<void()> listener) {
    if (!listener) return 0;
    // Ids start at 1, which leaves 0 free to mean that nothing was added. Lua listeners use up
    // numbers from the same counter, and a number is not reused after a removal.
    m_listeners.push_back({++m_nextId, std::move(listener), {}});
    return m_nextId;
}

void AppEvent::RemoveListener(int id) {
    for (auto it = m_listeners.begin(); it != m_listeners.end(); ++it)
        if (it->id == id) {
            m_listeners.erase(it);
            return;
        }
}

void AppEvent::AddScriptListener(const engine::LuaRef& fn) {
    if (!fn.Valid()) return;
    // The reference is stored twice: wrapped as the callable, and as it is for
    // RemoveScriptListener, because a std::function cannot be compared with another.
    m_listeners.push_back({++m_nextId, ScriptFunction<>(fn), fn});
}

void AppEvent::RemoveScriptListener(const engine::LuaRef& fn) {
    for (auto it = m_listeners.rbegin(); it != m_listeners.rend(); ++it)
        if (SameScriptValue(it->script, fn)) {
            // A reverse iterator's base() lies one element further on, so it is advanced first.
            // With [f, g, f], removing f erases index 2 and leaves [f, g].
            m_listeners.erase(std::next(it).base());
            return;
        }
}

void AppEvent::RemoveAllListeners() { m_listeners.clear(); }

void AppEvent::Invoke() {
    auto calls = m_sceneCalls;
    for (const SceneCall& c : calls) {
        engine::SceneObject* o = c.target.Get();
        if (!o) continue;  // the object is gone: nothing to call
        try {
            if (!o->SendMessage(c.method, c.argument))
                engine::Log::Warning(m_name + ": " + o->Name() + " has no method " + c.method);
        } catch (const std::exception& e) {
            engine::Log::Exception(m_name + " listener " + c.method + ": " + e.what());
        }
    }
    // Copied only now, so a script listener added by a scene call above still runs in this round.
    // One removed by an earlier script listener is still called this time.
    auto listeners = m_listeners;
    for (const Listener& l : listeners) {
        try {
            l.fn();
        } catch (const std::exception& e) {
            engine::Log::Exception(m_name + " listener: " + e.what());
        }
    }
}

bool AppEvent::LoadSceneCalls(const nlohmann::json& value, engine::TemplateRefs& refs, std::string& error) {
    if (value.is_null()) return true;
    if (!value.is_array()) return error = "expected an array of {\"object\", \"method\"}", false;
    std::vector<SceneCall> calls;
    for (const auto& item : value) {
        if (!item.is_object() || !item.contains("object") || !item.contains("method") || !item["method"].is_string())
            return error = "each listener needs \"object\" and \"method\"", false;
        SceneCall c;
        // Resolve gets a fresh object holding only the "object" key, so "method" and "argument"
        // play no part in the lookup.
        engine::EngineObject* target =
            refs.Resolve(nlohmann::json{{"object", item["object"]}}, engine::g_classOf<engine::SceneObject>, error);
        // The resolver's own message wins; the general one is used only when it left none.
        if (!target) return error.empty() ? (error = "listener object not found", false) : false;
        c.target = static_cast<engine::SceneObject*>(target);
        c.method = item["method"].get<std::string>();
        if (auto it = item.find("argument"); it != item.end()) {
            if (!it->is_string()) return error = "\"argument\" must be a string", false;
            c.argument = it->get<std::string>();
        }
        calls.push_back(std::move(c));
    }
    // The list is replaced only after every item has passed, so a bad item leaves the earlier
    // calls in place.
    m_sceneCalls = std::move(calls);
    return true;
}

}  // namespace lumo
