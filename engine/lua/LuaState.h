// LuaState: one LuaJIT VM with the standard libraries, the binder's core
// (object userdata, IsNull, the UpdateBeat/LateUpdateBeat/FixedUpdateBeat events,
// script tasks) and a `require` that reads scripts through the current
// ScriptLoader. Errors of Lua code called from here are logged with their
// traceback and reported as false; nothing throws.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/lua/ClassInfo.h"
#include "engine/lua/LuaRef.h"
#include "engine/lua/LuaStack.h"
#include "engine/time/Task.h"

struct lua_State;

namespace lumo::engine {

class Component;

class LuaState {
public:
    LuaState();
    ~LuaState();
    LuaState(const LuaState&) = delete;
    LuaState& operator=(const LuaState&) = delete;

    lua_State* L() const { return m_L; }
    bool IsOpen() const { return m_L != nullptr; }
    // Closes the VM; refs into it turn invalid, running script tasks end.
    void Dispose();
    // Whether Lua code of this state is running now (a C++ function it called is
    // on the stack): disposing it then would pull the VM from under its caller.
    bool Running() const;
    // From now on nothing calls into the state (calls, events, tasks and held
    // callbacks do nothing) until it is disposed; what runs now finishes.
    void Seal();
    bool Sealed() const { return m_core && m_core->closing; }
    // `observer` hears every state just before it closes, while its refs still work
    // (holders of Lua functions let go of them there). Returns an id for removal.
    static int AddCloseObserver(std::function<void(const LuaStateCore&)> observer);
    static void RemoveCloseObserver(int id);

    // Registers every exposed class of the registry: class tables (globals, or
    // fields of their outer class), statics, enumerations, instance metatables.
    void BindClasses(const ClassRegistry& registry);
    // package.loaded[name] = opener(): a native module that `require` then finds.
    void OpenModule(const char* name, int (*opener)(lua_State*));
    // Runs the binding layer's base script "Base.lua" when the loader has it.
    bool Start();

    bool DoString(std::string_view code, const std::string& chunkName);
    // Runs a script read through the loader; false when missing or failing
    // (`found` tells which).
    bool DoFile(const std::string& path, bool* found = nullptr);
    // require semantics: runs once, answers what the script returned.
    LuaRef Require(const std::string& path, bool* ok = nullptr);
    // A global function or table by a dotted name ("Game.Begin"); invalid, with a
    // log line when `logMiss`, if it does not exist.
    LuaRef GetFunction(const std::string& dottedName, bool logMiss = true);
    LuaRef GetTable(const std::string& dottedName, bool logMiss = true);

    // Calls `fn` with the arguments; false (logged with `what`) on a Lua error.
    template <class... A>
    bool Call(const LuaRef& fn, std::string_view what, const A&... args) {
        if (!m_L || Sealed() || !fn.Valid()) return false;
        fn.Push();
        (Push(m_L, args), ...);
        return ProtectedCall(m_L, static_cast<int>(sizeof...(A)), 0, what);
    }
    // Calls `fn` with the stack values `nargs` and gathers every result.
    bool CallMulti(const LuaRef& fn, int nargs, std::vector<LuaRef>& results, std::string_view what);

    int GetTop() const;
    void SetTop(int top);
    void Collect();

    // Script tasks (Task.Start, Task.Wait, ...) run as frame-stepped tasks of `owner`.
    void InstallTasks(Component* owner);
    Component* TaskOwner() const;

    // Fires a core event ("UpdateBeat", ...) with its arguments.
    template <class... A>
    void Fire(const char* event, const A&... args) {
        if (Sealed()) return;
        LuaRef& fire = EventFire(event);
        if (!fire.Valid()) return;
        fire.Push();
        lua_getglobal(m_L, event);
        (Push(m_L, args), ...);
        ProtectedCall(m_L, static_cast<int>(1 + sizeof...(A)), 0, event);
    }

private:
    LuaRef& EventFire(const char* event);

    lua_State* m_L = nullptr;
    std::shared_ptr<LuaStateCore> m_core;
    std::map<std::string, LuaRef> m_eventFire;
    Handle<Component> m_taskOwner;
};

}  // namespace lumo::engine
