/*
 * Carries C++ objects and records into Lua as LuaBox userdata and checks them on the way back.
 * Pushing boxes the value and attaches the metatable of its class; objects and shared records also
 * pass through a weak cache that keeps one userdata for each. Reading goes through ToBox, then a
 * class test, then the box's view, token or owned pointer. Failures raise Lua errors, which
 * ProtectedCall turns into log entries.
 */
#include "engine/lua/LuaStack.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace lumo::engine {
namespace {
const char kCacheKey = 0;     // weak table: live token -> its userdata
const char kFallbackKey = 0;  // metatable for objects of undeclared classes

// Runs at the point of the error, before the stack unwinds, so the traceback still shows the
// failing calls. Level 1 leaves the handler itself out.
int TracebackHandler(lua_State* L) {
    const char* msg = lua_tostring(L, 1);
    if (!msg) {
        if (luaL_callmeta(L, 1, "__tostring") && lua_isstring(L, -1)) msg = lua_tostring(L, -1);
        else msg = lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
    }
    luaL_traceback(L, L, msg, 1);
    return 1;
}

void PushCache(lua_State* L) {
    lua_pushlightuserdata(L, const_cast<char*>(&kCacheKey));
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_istable(L, -1)) return;
    lua_pop(L, 1);
    lua_newtable(L);
    lua_createtable(L, 0, 1);
    // Weak values: an entry does not keep its userdata alive, and it goes away once scripts drop
    // the object.
    lua_pushliteral(L, "v");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    lua_pushlightuserdata(L, const_cast<char*>(&kCacheKey));
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

int BoxGc(lua_State* L) {
    if (LuaBox* b = ToBox(L, 1)) b->~LuaBox();
    return 0;
}

// Sets the metatable bound for `cls` (or its nearest bound base) on the top value.
void SetClassMetatable(lua_State* L, const ClassInfo* cls) {
    for (const ClassInfo* c = cls; c; c = c->base) {
        lua_pushlightuserdata(L, const_cast<ClassInfo*>(c));
        lua_rawget(L, LUA_REGISTRYINDEX);
        if (lua_istable(L, -1)) {
            lua_setmetatable(L, -2);
            return;
        }
        lua_pop(L, 1);
    }
    // No class in the chain is bound, so the value gets a metatable with __gc alone: scripts
    // cannot reach members, but the box's shared pointers are still released.
    lua_pushlightuserdata(L, const_cast<char*>(&kFallbackKey));
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushcfunction(L, BoxGc);
        lua_setfield(L, -2, "__gc");
        lua_pushlightuserdata(L, const_cast<char*>(&kFallbackKey));
        lua_pushvalue(L, -2);
        lua_rawset(L, LUA_REGISTRYINDEX);
    }
    lua_setmetatable(L, -2);
}

LuaBox* NewBox(lua_State* L, const ClassInfo* cls) {
    void* mem = lua_newuserdata(L, sizeof(LuaBox));
    auto* box = new (mem) LuaBox();
    box->cls = cls;
    SetClassMetatable(L, cls);
    return box;
}

}  // namespace

int LuaBoxGc(lua_State* L) { return BoxGc(L); }

LuaBox* ToBox(lua_State* L, int idx) {
    // The size is compared first, so `magic` is read only from a block as large as a LuaBox.
    if (lua_type(L, idx) != LUA_TUSERDATA || lua_objlen(L, idx) != sizeof(LuaBox)) return nullptr;
    auto* b = static_cast<LuaBox*>(lua_touserdata(L, idx));
    return b && b->magic == LuaBox::kMagic ? b : nullptr;
}

void PushObject(lua_State* L, EngineObject* object, const ClassInfo* cls) {
    if (!object) {
        lua_pushnil(L);
        return;
    }
    const std::shared_ptr<LiveToken>& token = object->Token();
    PushCache(L);
    lua_pushlightuserdata(L, token.get());
    lua_rawget(L, -2);
    if (!lua_isnil(L, -1)) {
        lua_remove(L, -2);
        return;
    }
    lua_pop(L, 1);
    const ClassInfo* dyn = ClassRegistry::Global().Dynamic(object, cls);
    LuaBox* box = NewBox(L, dyn ? dyn : cls);
    box->token = token;
    lua_pushlightuserdata(L, token.get());
    lua_pushvalue(L, -2);
    // The stack holds cache, box, key, box, which puts the cache at -4. The lua_remove after it
    // leaves only the box.
    lua_rawset(L, -4);
    lua_remove(L, -2);
}

void PushRecord(lua_State* L, std::shared_ptr<void> record, const ClassInfo* cls) {
    if (!cls) {
        luaL_error(L, "a record of an undeclared class cannot reach scripts");
        return;
    }
    LuaBox* box = NewBox(L, cls);
    box->owned = std::move(record);
}

void PushShared(lua_State* L, std::shared_ptr<void> record, const ClassInfo* cls) {
    if (!record) {
        lua_pushnil(L);
        return;
    }
    if (!cls) {
        luaL_error(L, "a record of an undeclared class cannot reach scripts");
        return;
    }
    PushCache(L);
    lua_pushlightuserdata(L, record.get());
    lua_rawget(L, -2);
    if (!lua_isnil(L, -1)) {
        lua_remove(L, -2);
        return;
    }
    lua_pop(L, 1);
    // The key is taken before std::move empties `record`.
    void* key = record.get();
    LuaBox* box = NewBox(L, cls);
    box->owned = std::move(record);
    lua_pushlightuserdata(L, key);
    lua_pushvalue(L, -2);
    lua_rawset(L, -4);
    lua_remove(L, -2);
}

std::shared_ptr<void> CheckShared(lua_State* L, int idx, const ClassInfo* cls) {
    if (lua_isnoneornil(L, idx)) return nullptr;
    LuaBox* b = ToBox(L, idx);
    // Only a box with ownership can be shared: engine objects and views inside them have no
    // `owned` pointer to hand out.
    if (!b || !cls || !b->owned || b->view || !b->cls->IsA(cls)) RaiseArgError(L, idx, cls ? cls->name.c_str() : "record");
    return b->owned;
}

void PushFieldView(lua_State* L, int holder, void* field, const ClassInfo* cls) {
    if (!cls) {
        luaL_error(L, "a record of an undeclared class cannot reach scripts");
        return;
    }
    // NewBox pushes a value, which would shift a relative index, so it is made absolute first:
    // with 5 values on the stack, -1 becomes 5.
    holder = holder < 0 ? lua_gettop(L) + holder + 1 : holder;
    LuaBox* h = ToBox(L, holder);
    if (!h) {
        luaL_error(L, "a record field read without its holder");
        return;
    }
    bool frozen = h->frozen;
    std::shared_ptr<void> owned = h->owned;
    std::shared_ptr<LiveToken> token = h->token;
    LuaBox* box = NewBox(L, cls);
    box->frozen = frozen;
    if (owned) {
        // The aliasing constructor points at the field but shares the holder's reference count, so
        // the whole record lives as long as this box does.
        box->owned = std::shared_ptr<void>(std::move(owned), field);
    } else {
        box->token = std::move(token);
        box->view = field;
    }
}

void FreezeCopy(lua_State* L, int idx) {
    if (LuaBox* b = ToBox(L, idx)) b->frozen = true;
}

void CheckWritable(lua_State* L) {
    LuaBox* b = ToBox(L, 1);
    if (!b || !b->frozen) return;
    // The `members` __newindex calls setters as (self, value, name), which is why the member name
    // is at index 3.
    const char* member = lua_type(L, 3) == LUA_TSTRING ? lua_tostring(L, 3) : "?";
    luaL_error(L, "cannot set '%s': this %s is a copy made by a property; set the whole %s instead", member,
               b->cls->name.c_str(), b->cls->name.c_str());
}

void RaiseArgError(lua_State* L, int idx, const char* expected) {
    luaL_typerror(L, idx, expected);
    std::abort();  // not reached: luaL_typerror raises
}

void RaiseRangeError(lua_State* L, int idx, double value) {
    char text[96];
    std::snprintf(text, sizeof text, "a whole number in range expected, got %.14g", value);
    luaL_argerror(L, idx, text);
    std::abort();  // not reached: luaL_argerror raises
}

void* CheckClass(lua_State* L, int idx, const ClassInfo* cls, bool allowNil) {
    if (lua_isnoneornil(L, idx)) {
        if (allowNil) return nullptr;
        RaiseArgError(L, idx, cls ? cls->name.c_str() : "object");
    }
    LuaBox* b = ToBox(L, idx);
    if (!b || !cls || !b->cls->IsA(cls)) RaiseArgError(L, idx, cls ? cls->name.c_str() : "object");
    // `view` has to be tested before `token`: a view also carries its holder's token, and the next
    // line would return the holder in place of the record.
    if (b->view) return b->token && b->token->object ? b->view : nullptr;
    if (b->token) return b->token->object ? cls->fromObject(b->token->object) : nullptr;
    return b->owned.get();
}

void* CheckSelf(lua_State* L, const ClassInfo* cls) {
    LuaBox* b = ToBox(L, 1);
    if (!b || !cls || !b->cls->IsA(cls)) {
        luaL_error(L, "%s method called without a %s (use ':' to call methods)", cls ? cls->name.c_str() : "?",
                   cls ? cls->name.c_str() : "?");
        return nullptr;
    }
    if (b->token) {
        // Unlike CheckClass, which gives null for a destroyed object, a method call on one is an
        // error.
        if (!b->token->object) {
            luaL_error(L, "the %s has been destroyed", b->view ? "object holding this record" : b->cls->name.c_str());
            return nullptr;
        }
        return b->view ? b->view : cls->fromObject(b->token->object);
    }
    return b->owned.get();
}

bool ProtectedCall(lua_State* L, int nargs, int nresults, std::string_view what) {
    // With a function at index 1 and two arguments above it, the top is 3 and fnIndex is 1. The
    // handler goes in at 1 and the function moves to 2; removing the handler afterwards leaves
    // only the results or the message.
    int fnIndex = lua_gettop(L) - nargs;
    lua_pushcfunction(L, TracebackHandler);
    lua_insert(L, fnIndex);
    int status = lua_pcall(L, nargs, nresults, fnIndex);
    lua_remove(L, fnIndex);
    if (status != 0) {
        const char* msg = lua_tostring(L, -1);
        Log::Exception(std::string(what) + ": " + (msg ? msg : "unknown error"));
        lua_pop(L, 1);
        return false;
    }
    return true;
}

void SetScriptClass(lua_State* L, const char* name) {
    lua_getglobal(L, name);
    // The class table serves directly as the metatable. Without such a global the value stays a
    // plain table with its fields set.
    if (lua_istable(L, -1))
        lua_setmetatable(L, -2);
    else
        lua_pop(L, 1);
}

}  // namespace lumo::engine
