/*
 * Holds Lua values from C++ by storing them in the Lua registry under integer slots. A state's
 * core is kept in a userdata under a private key, and a ref made from a stack value looks it up
 * and shares it. Closing the state nulls the core's L, so a ref that outlives the VM skips its
 * unref.
 */
#include "engine/lua/LuaRef.h"

#include <lua.hpp>

namespace lumo::engine {
namespace {
const char kCoreKey = 0;  // address used as a registry key
}

std::shared_ptr<LuaStateCore> LuaRef::CoreOf(lua_State* L) {
    lua_pushlightuserdata(L, const_cast<char*>(&kCoreKey));
    lua_rawget(L, LUA_REGISTRYINDEX);
    auto* holder = static_cast<std::shared_ptr<LuaStateCore>*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return holder ? *holder : nullptr;
}

// Defined here so the key stays private to this file.
void InstallLuaCore(lua_State* L, const std::shared_ptr<LuaStateCore>& core) {
    lua_pushlightuserdata(L, const_cast<char*>(&kCoreKey));
    void* mem = lua_newuserdata(L, sizeof(std::shared_ptr<LuaStateCore>));
    new (mem) std::shared_ptr<LuaStateCore>(core);
    lua_newtable(L);
    // Lua frees the userdata's memory without running C++ destructors, so __gc has to drop this
    // share of the core.
    lua_pushcfunction(L, [](lua_State* S) {
        static_cast<std::shared_ptr<LuaStateCore>*>(lua_touserdata(S, 1))->~shared_ptr();
        return 0;
    });
    lua_setfield(L, -2, "__gc");
    lua_setmetatable(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

LuaRef::LuaRef(lua_State* L, int index) {
    m_core = CoreOf(L);
    if (!m_core) return;
    lua_pushvalue(L, index);
    // luaL_ref pops the copy pushed above. For nil it returns the negative LUA_REFNIL, so such a
    // ref is not Valid() yet Push() still gives nil.
    m_ref = luaL_ref(L, LUA_REGISTRYINDEX);
}

LuaRef::~LuaRef() { Reset(); }

void LuaRef::Reset() {
    // `closing` is not tested here: a sealed state still has its VM, so its slots are still given
    // back.
    if (m_core && m_core->L && m_ref >= 0) luaL_unref(m_core->L, LUA_REGISTRYINDEX, m_ref);
    m_core.reset();
    m_ref = LUA_NOREF;
}

LuaRef::LuaRef(const LuaRef& other) { *this = other; }

LuaRef& LuaRef::operator=(const LuaRef& other) {
    if (this == &other) return *this;
    Reset();
    if (other.m_core && other.m_core->L && other.m_ref >= 0) {
        m_core = other.m_core;
        // A copy needs a slot of its own, otherwise the first of the two refs to die would free
        // the value for both.
        lua_rawgeti(m_core->L, LUA_REGISTRYINDEX, other.m_ref);
        m_ref = luaL_ref(m_core->L, LUA_REGISTRYINDEX);
    }
    return *this;
}

LuaRef::LuaRef(LuaRef&& other) noexcept : m_core(std::move(other.m_core)), m_ref(other.m_ref) {
    other.m_ref = LUA_NOREF;
}

LuaRef& LuaRef::operator=(LuaRef&& other) noexcept {
    if (this == &other) return *this;
    Reset();
    m_core = std::move(other.m_core);
    m_ref = other.m_ref;
    other.m_ref = LUA_NOREF;
    return *this;
}

bool LuaRef::Valid() const { return m_core && m_core->L && !m_core->closing && m_ref >= 0; }

lua_State* LuaRef::Push() const {
    if (!m_core || !m_core->L || m_core->closing) return nullptr;
    if (m_ref >= 0)
        lua_rawgeti(m_core->L, LUA_REGISTRYINDEX, m_ref);
    else
        lua_pushnil(m_core->L);
    return m_core->L;
}

int LuaRef::Type() const {
    if (!Valid()) return LUA_TNONE;
    lua_State* L = Push();
    int t = lua_type(L, -1);
    lua_pop(L, 1);
    return t;
}

}  // namespace lumo::engine
