// Script callbacks that report their errors: a Lua function wrapped as a
// std::function that throws std::runtime_error with the Lua error message, so the
// shell's handler wrappers log it with their own line (engine InvokeGuarded).
#pragma once

#include <functional>
#include <stdexcept>
#include <string>

#include <lua.hpp>

#include "engine/lua/LuaRef.h"
#include "engine/lua/LuaStack.h"

namespace lumo {

// An empty function for nil; otherwise calls `fn` with the arguments.
template <class... A>
std::function<void(A...)> ScriptFunction(const engine::LuaRef& fn) {
    if (!fn.Valid()) return {};
    return [fn](A... args) {
        lua_State* L = fn.Push();
        if (!L) return;  // the state is gone: nothing to call
        (engine::Push(L, args), ...);
        if (lua_pcall(L, static_cast<int>(sizeof...(A)), 0, 0) != 0) {
            const char* m = lua_tostring(L, -1);
            std::string message = m ? m : "script error";
            lua_pop(L, 1);
            throw std::runtime_error(message);
        }
    };
}

// The same for a callback field's type.
template <class F>
struct ScriptFunctionOf;
template <class... A>
struct ScriptFunctionOf<std::function<void(A...)>> {
    static std::function<void(A...)> Make(const engine::LuaRef& fn) { return ScriptFunction<A...>(fn); }
};

// Whether two refs hold the same Lua value (raw equality).
inline bool SameScriptValue(const engine::LuaRef& a, const engine::LuaRef& b) {
    if (!a.Valid() || !b.Valid() || a.State() != b.State()) return false;
    lua_State* L = a.Push();
    b.Push();
    bool same = lua_rawequal(L, -1, -2) != 0;
    lua_pop(L, 2);
    return same;
}

}  // namespace lumo
