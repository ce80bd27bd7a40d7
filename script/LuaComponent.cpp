/*
 * Creation loads the script, calls its New without arguments and keeps the result in _table, which
 * the by-name calls and the lookup by class then work from. Engine moments go through CallEvent,
 * while by-name calls first probe for the function so that a missing one is logged. Code that
 * works on the Lua stack directly must leave it balanced on each path.
 */
#include "script/LuaComponent.h"

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "script/LuaBehaviour.h"

namespace lumo {
namespace {

// tostring() of the value on the top of the stack, popping it.
std::string TextForm(lua_State* L) {
    lua_getglobal(L, "tostring");
    // Moves tostring below its argument, as lua_pcall expects: value, tostring becomes tostring,
    // value.
    lua_insert(L, -2);
    if (lua_pcall(L, 1, 1, 0) != 0) {  // a throwing __tostring matches nothing
        lua_pop(L, 1);
        return {};
    }
    std::string s = lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
    lua_pop(L, 1);
    return s;
}
}  // namespace

void LuaComponent::OnCreated() {
    LuaManager* host = LuaManager::Instance();
    if (luaPath.empty() || !host || !host->Lua()) return;
    _name = ScriptFileName(luaPath);
    engine::LuaState& lua = *host->Lua();
    engine::LuaRef classTable;
    // With require, the class is what RequireFile returns; otherwise it is the global table named
    // after the file, such as Home for MainApp/Home.
    if (useRequireLua) {
        classTable = host->RequireFile(luaPath);
    } else {
        host->DoFile(luaPath);
        classTable = lua.GetTable(_name, false);
    }
    if (classTable.Type() != LUA_TTABLE) return;
    lua_State* L = lua.L();
    classTable.Push();
    lua_getfield(L, -1, "New");
    // Drops the class table, so that only New, or the value found in its place, is left to test
    // and call.
    lua_remove(L, -2);
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    if (!engine::ProtectedCall(L, 0, 1, luaPath + ".New")) return;
    if (!lua_isnil(L, -1)) _table = engine::LuaRef(L, -1);
    lua_pop(L, 1);
    CallEvent("Awake", false, Object(), assetsRef);
}

bool LuaComponent::PushFunction(engine::LuaState& lua, const char* fn) {
    lua_State* L = lua.L();
    _table.Push();
    // The instance may be a plain table or a boxed engine object. Anything else is refused here,
    // since indexing a value such as a number would raise a Lua error outside a protected call.
    if (!lua_istable(L, -1) && !engine::ToBox(L, -1)) {
        lua_pop(L, 1);
        return false;
    }
    lua_getfield(L, -1, fn);
    lua_remove(L, -2);
    if (lua_isfunction(L, -1)) return true;
    lua_pop(L, 1);
    return false;
}

void LuaComponent::OnEnabled() { CallEvent("OnEnable", false); }
void LuaComponent::OnFirstFrame() { CallEvent("Start", false); }
void LuaComponent::OnDisabled() { CallEvent("OnDisable", true); }
void LuaComponent::OnPause(bool paused) { CallEvent("OnApplicationPause", true, paused); }
void LuaComponent::OnFocus(bool focused) { CallEvent("OnApplicationFocus", true, focused); }

void LuaComponent::OnDestroyed() {
    if (!_name.empty() && LuaManager::IsInited() && _table.Valid()) CallEvent("OnDestroy", true);
    // Runs even when OnDestroy was not called, so the component stops holding the instance either
    // way.
    _table.Reset();
}

void LuaComponent::CallLuaFun(const std::string& funcName) {
    if (_name.empty() || !_table.Valid() || !LuaManager::IsInited()) return;
    engine::LuaState* lua = LuaManager::Instance()->Lua();
    if (!lua || !lua->IsOpen()) return;
    if (!PushFunction(*lua, funcName.c_str())) {
        engine::Log::Warning(luaPath + ".lua中不能找到" + funcName + "方法");
        return;
    }
    // The function was pushed only to prove that it exists; it is popped because CallEvent is
    // given the name, not the stack value.
    lua_pop(lua->L(), 1);
    CallEvent(funcName.c_str(), true);
}

void LuaComponent::CSCallLuaFun(const std::string& param) {
    if (_name.empty() || !_table.Valid() || !LuaManager::IsInited()) return;
    engine::LuaState* lua = LuaManager::Instance()->Lua();
    if (!lua || !lua->IsOpen()) return;
    if (!PushFunction(*lua, "OnCSCall")) {
        engine::Log::Warning(luaPath + ".lua中不能找到OnCSCall方法");
        return;
    }
    lua_pop(lua->L(), 1);
    CallEvent("OnCSCall", true, param);
}

engine::LuaRef LuaComponent::Get(engine::SceneObject* object, const engine::LuaRef& classTable) {
    if (!object || !classTable.Valid()) return {};
    lua_State* L = classTable.Push();
    // TextForm also pops the class table, leaving the stack as it was before the loop.
    std::string wanted = TextForm(L);
    for (auto& c : object->Components()) {
        auto* lc = dynamic_cast<LuaComponent*>(c.get());
        if (!lc || !lc->_table.Valid()) continue;
        lc->_table.Push();
        // Without a metatable nothing is pushed, so only the instance has to be popped before
        // moving on.
        if (!lua_getmetatable(L, -1)) {
            lua_pop(L, 1);
            continue;
        }
        lua_remove(L, -2);
        if (TextForm(L) == wanted) return lc->_table;
    }
    return {};
}

}  // namespace lumo
