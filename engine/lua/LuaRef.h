// LuaRef: a registry reference to a Lua value (a function, a table) held from
// C++. Released when the ref dies, and harmless after its state has closed.
#pragma once

#include <memory>
#include <string>

struct lua_State;

namespace lumo::engine {

// Shared by a state and every ref into it; `L` turns null when the state closes.
// While `closing` (a close asked while Lua ran) refs act as if it had closed.
struct LuaStateCore {
    lua_State* L = nullptr;
    bool closing = false;
};

class LuaRef {
public:
    LuaRef() = default;
    // Takes the value at `index` of `L` (the state must carry a core, see LuaState).
    LuaRef(lua_State* L, int index);
    ~LuaRef();
    LuaRef(const LuaRef& other);
    LuaRef& operator=(const LuaRef& other);
    LuaRef(LuaRef&& other) noexcept;
    LuaRef& operator=(LuaRef&& other) noexcept;

    // True while it refers to a non-nil value in a live state.
    bool Valid() const;
    explicit operator bool() const { return Valid(); }
    // Pushes the value on the state's main stack (nil when invalid). Returns that lua_State.
    lua_State* Push() const;
    lua_State* State() const { return m_core ? m_core->L : nullptr; }
    int Type() const;  // LUA_T*, LUA_TNONE when invalid
    void Reset();

    static std::shared_ptr<LuaStateCore> CoreOf(lua_State* L);

private:
    std::shared_ptr<LuaStateCore> m_core;
    int m_ref = -2;  // LUA_NOREF
};

}  // namespace lumo::engine
