// Conversions between C++ values and the Lua stack, and the userdata that
// carries engine objects (as handles) and plain records (as owned copies, or
// views of a record held by an object or a static).
// Get<T> raises a Lua error with a clear message on a wrong argument.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <glm/glm.hpp>
#include <lua.hpp>

#include "engine/core/Color.h"
#include "engine/core/EngineObject.h"
#include "engine/core/Log.h"
#include "engine/lua/ClassInfo.h"
#include "engine/lua/LuaRef.h"
#include "engine/core/NumberRange.h"

namespace lumo::engine {

// The declared class of T, set when T is declared (null before).
template <class T>
inline const ClassInfo* g_classOf = nullptr;

struct LuaBox {
    static constexpr std::uint32_t kMagic = 0x6C756D6F;
    std::uint32_t magic = kMagic;
    const ClassInfo* cls = nullptr;
    std::shared_ptr<LiveToken> token;  // engine objects; for a view, the object holding the record
    std::shared_ptr<void> owned;       // plain records (may share ownership with the record holding it)
    void* view = nullptr;              // a record inside the object of `token`
    bool frozen = false;               // a copy a getter made: its fields cannot be set

    void* Pointer() const {
        if (view) return token && token->object ? view : nullptr;
        if (token) return token->object && cls->fromObject ? cls->fromObject(token->object) : nullptr;
        return owned.get();
    }
};

// Userdata made by the binder at `idx`, or null for anything else.
LuaBox* ToBox(lua_State* L, int idx);
// Pushes the object as its most derived declared class (nil for null). The same
// object always gives the same userdata while that userdata lives.
void PushObject(lua_State* L, EngineObject* object, const ClassInfo* cls);
// Pushes a copy of a record of class `cls`.
void PushRecord(lua_State* L, std::shared_ptr<void> record, const ClassInfo* cls);
// Pushes a shared record itself (nil for null): scripts and C++ see one object, and
// the same record always gives the same userdata while that userdata lives.
void PushShared(lua_State* L, std::shared_ptr<void> record, const ClassInfo* cls);
// The shared record at `idx` (null for nil); raises for anything but a `cls`.
std::shared_ptr<void> CheckShared(lua_State* L, int idx, const ClassInfo* cls);
// Pushes a view of `field`, a record inside the value at `holder` (a bound
// object or record), that lives as long as its holder.
void PushFieldView(lua_State* L, int holder, void* field, const ClassInfo* cls);
// Marks the record at `idx` as a getter's copy.
void FreezeCopy(lua_State* L, int idx);
// In a setter (self, value, member name): raises when self is a frozen copy.
void CheckWritable(lua_State* L);
// Pointer held at `idx` when it is a `cls` (or derived); nil gives null; a
// destroyed object gives null; anything else raises a Lua error.
void* CheckClass(lua_State* L, int idx, const ClassInfo* cls, bool allowNil);
// "self" of a method: raises when nil, of the wrong class or destroyed.
void* CheckSelf(lua_State* L, const ClassInfo* cls);
[[noreturn]] void RaiseArgError(lua_State* L, int idx, const char* expected);
// Raises "bad argument #idx to 'fn' (a whole number in range expected, got VALUE)".
[[noreturn]] void RaiseRangeError(lua_State* L, int idx, double value);
// Calls the Lua function on the top of the stack with `nargs` arguments under a
// traceback handler; on error logs "`what`: message + traceback" and pops it.
bool ProtectedCall(lua_State* L, int nargs, int nresults, std::string_view what);
// Makes the table at the top of the stack a value of the script class `name`
// (a global table such as Vector3), when the scripts define it.
void SetScriptClass(lua_State* L, const char* name);

template <class T>
struct IsStdVector : std::false_type {};
template <class T, class A>
struct IsStdVector<std::vector<T, A>> : std::true_type {};
template <class T>
struct IsStdFunction : std::false_type {};
template <class R, class... A>
struct IsStdFunction<std::function<R(A...)>> : std::true_type {};
template <class T>
struct IsHandle : std::false_type {};
template <class T>
struct IsHandle<Handle<T>> : std::true_type {};
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsStringMap : std::false_type {};
template <class V, class C>
struct IsStringMap<std::map<std::string, V, C>> : std::true_type {};
template <class T>
struct IsSharedPtr : std::false_type {};
template <class T>
struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {};

template <class T>
using Bare = std::remove_cv_t<std::remove_reference_t<T>>;

// A plain record: a declared class passed by value (not a string, vector,
// table, function, script value or engine object).
template <class U>
inline constexpr bool kIsRecord =
    std::is_class_v<U> && !std::is_same_v<U, std::string> && !std::is_same_v<U, std::string_view> &&
    !std::is_same_v<U, glm::vec2> && !std::is_same_v<U, glm::vec3> && !std::is_same_v<U, Color> &&
    !std::is_same_v<U, LuaRef> && !IsHandle<U>::value && !IsStdVector<U>::value && !IsStringMap<U>::value &&
    !IsSharedPtr<U>::value && !IsStdFunction<U>::value && !IsOptional<U>::value && !std::is_base_of_v<EngineObject, U>;

template <class T>
void Push(lua_State* L, const T& v);
template <class T>
T Get(lua_State* L, int idx);

namespace detail {

// The number at `idx` when it converts to the integer (or enum) type U; a Lua
// error naming the argument when it is not finite or out of U's range.
template <class U>
lua_Number CheckWhole(lua_State* L, int idx) {
    lua_Number d = luaL_checknumber(L, idx);
    if (!FitsInteger<U>(d)) RaiseRangeError(L, idx, d);
    return d;
}

inline float Field(lua_State* L, int idx, const char* key, float fallback) {
    lua_getfield(L, idx, key);
    float v = lua_isnumber(L, -1) ? static_cast<float>(lua_tonumber(L, -1)) : fallback;
    lua_pop(L, 1);
    return v;
}

template <class R, class... A>
std::function<R(A...)> MakeCallback(lua_State* L, int idx) {
    LuaRef ref(L, idx);
    return [ref](A... args) -> R {
        lua_State* S = ref.Push();
        if (!S) {
            if constexpr (!std::is_void_v<R>) return R{};
            else return;
        }
        (Push(S, args), ...);
        if (!ProtectedCall(S, static_cast<int>(sizeof...(A)), std::is_void_v<R> ? 0 : 1, "callback")) {
            if constexpr (!std::is_void_v<R>) return R{};
            else return;
        }
        if constexpr (!std::is_void_v<R>) {
            R r = Get<R>(S, -1);
            lua_pop(S, 1);
            return r;
        }
    };
}

// A C++ callback as a Lua function (a closure owning a copy of it).
template <class R, class... A>
void PushFunction(lua_State* L, const std::function<R(A...)>& fn) {
    using F = std::function<R(A...)>;
    void* mem = lua_newuserdata(L, sizeof(F));
    new (mem) F(fn);
    lua_createtable(L, 0, 1);
    lua_pushcfunction(L, [](lua_State* S) {
        static_cast<F*>(lua_touserdata(S, 1))->~F();
        return 0;
    });
    lua_setfield(L, -2, "__gc");
    lua_setmetatable(L, -2);
    lua_pushcclosure(
        L,
        [](lua_State* S) -> int {
            F& f = *static_cast<F*>(lua_touserdata(S, lua_upvalueindex(1)));
            std::string error;
            try {
                auto args = [S]<size_t... I>(std::index_sequence<I...>) {
                    return std::tuple<Bare<A>...>{Get<Bare<A>>(S, static_cast<int>(I) + 1)...};
                }(std::index_sequence_for<A...>{});
                if constexpr (std::is_void_v<R>) {
                    std::apply(f, args);
                    return 0;
                } else {
                    Push(S, std::apply(f, args));
                    return 1;
                }
            } catch (const std::exception& e) {
                error = e.what();
            }
            lua_pushlstring(S, error.data(), error.size());
            error.clear();
            error.shrink_to_fit();
            return lua_error(S);
        },
        1);
}

}  // namespace detail

template <class T>
void Push(lua_State* L, const T& v) {
    using U = Bare<T>;
    if constexpr (std::is_same_v<U, bool>) {
        lua_pushboolean(L, v ? 1 : 0);
    } else if constexpr (std::is_enum_v<U>) {
        lua_pushinteger(L, static_cast<lua_Integer>(v));
    } else if constexpr (std::is_integral_v<U> || std::is_floating_point_v<U>) {
        lua_pushnumber(L, static_cast<lua_Number>(v));
    } else if constexpr (std::is_same_v<U, std::string> || std::is_same_v<U, std::string_view>) {
        lua_pushlstring(L, v.data(), v.size());
    } else if constexpr (std::is_same_v<U, const char*> || std::is_same_v<U, char*>) {
        if (v) lua_pushstring(L, v);
        else lua_pushnil(L);
    } else if constexpr (std::is_same_v<U, glm::vec2>) {
        lua_createtable(L, 0, 2);
        lua_pushnumber(L, v.x), lua_setfield(L, -2, "x");
        lua_pushnumber(L, v.y), lua_setfield(L, -2, "y");
        SetScriptClass(L, "Vector2");
    } else if constexpr (std::is_same_v<U, glm::vec3>) {
        lua_createtable(L, 0, 3);
        lua_pushnumber(L, v.x), lua_setfield(L, -2, "x");
        lua_pushnumber(L, v.y), lua_setfield(L, -2, "y");
        lua_pushnumber(L, v.z), lua_setfield(L, -2, "z");
        SetScriptClass(L, "Vector3");
    } else if constexpr (std::is_same_v<U, Color>) {
        lua_createtable(L, 0, 4);
        lua_pushnumber(L, v.r), lua_setfield(L, -2, "r");
        lua_pushnumber(L, v.g), lua_setfield(L, -2, "g");
        lua_pushnumber(L, v.b), lua_setfield(L, -2, "b");
        lua_pushnumber(L, v.a), lua_setfield(L, -2, "a");
        SetScriptClass(L, "Color");
    } else if constexpr (std::is_same_v<U, LuaRef>) {
        if (v.Valid() && v.State() && v.State() != L) {
            // Same state, another thread: go through the registry of the main thread.
            lua_State* M = v.Push();
            lua_xmove(M, L, 1);
        } else if (v.Valid()) {
            v.Push();
        } else {
            lua_pushnil(L);
        }
    } else if constexpr (IsHandle<U>::value) {
        using O = std::remove_pointer_t<decltype(v.Get())>;
        PushObject(L, v.Get(), g_classOf<O>);
    } else if constexpr (std::is_pointer_v<U>) {
        using O = std::remove_cv_t<std::remove_pointer_t<U>>;
        if constexpr (std::is_base_of_v<EngineObject, O>) {
            PushObject(L, const_cast<O*>(v), g_classOf<O>);
        } else {
            static_assert(sizeof(O) == 0, "only engine objects are pushed by pointer");
        }
    } else if constexpr (IsStdVector<U>::value) {
        lua_createtable(L, static_cast<int>(v.size()), 0);
        for (size_t i = 0; i < v.size(); ++i) {
            if constexpr (std::is_same_v<typename U::value_type, bool>) Push<bool>(L, v[i]);
            else Push(L, v[i]);
            lua_rawseti(L, -2, static_cast<int>(i + 1));
        }
    } else if constexpr (IsStringMap<U>::value) {
        lua_createtable(L, 0, static_cast<int>(v.size()));
        for (auto& [k, val] : v) {
            lua_pushlstring(L, k.data(), k.size());
            Push(L, val);
            lua_rawset(L, -3);
        }
    } else if constexpr (IsSharedPtr<U>::value) {
        PushShared(L, v, g_classOf<typename U::element_type>);
    } else if constexpr (IsStdFunction<U>::value) {
        if (!v) {
            lua_pushnil(L);
            return;
        }
        detail::PushFunction(L, v);
    } else if constexpr (IsOptional<U>::value) {
        if (v) Push(L, *v);
        else lua_pushnil(L);  // an empty optional (a null string) is nil
    } else if constexpr (std::is_class_v<U>) {
        PushRecord(L, std::make_shared<U>(v), g_classOf<U>);
    } else {
        static_assert(sizeof(U) == 0, "no Lua conversion for this type");
    }
}

template <class T>
T Get(lua_State* L, int idx) {
    using U = Bare<T>;
    if constexpr (std::is_same_v<U, bool>) {
        return lua_toboolean(L, idx) != 0;
    } else if constexpr (std::is_enum_v<U>) {
        return static_cast<U>(static_cast<std::underlying_type_t<U>>(detail::CheckWhole<U>(L, idx)));
    } else if constexpr (std::is_integral_v<U>) {
        return static_cast<U>(detail::CheckWhole<U>(L, idx));
    } else if constexpr (std::is_floating_point_v<U>) {
        return static_cast<U>(luaL_checknumber(L, idx));
    } else if constexpr (std::is_same_v<U, std::string>) {
        size_t n = 0;
        const char* s = luaL_checklstring(L, idx, &n);
        return std::string(s, n);
    } else if constexpr (std::is_same_v<U, std::string_view>) {
        // Points into the Lua string, which stays on the stack for the call.
        size_t n = 0;
        const char* s = luaL_checklstring(L, idx, &n);
        return std::string_view(s, n);
    } else if constexpr (std::is_same_v<U, glm::vec2>) {
        if (!lua_istable(L, idx)) RaiseArgError(L, idx, "Vector2");
        return glm::vec2(detail::Field(L, idx, "x", 0), detail::Field(L, idx, "y", 0));
    } else if constexpr (std::is_same_v<U, glm::vec3>) {
        if (!lua_istable(L, idx)) RaiseArgError(L, idx, "Vector3");
        return glm::vec3(detail::Field(L, idx, "x", 0), detail::Field(L, idx, "y", 0), detail::Field(L, idx, "z", 0));
    } else if constexpr (std::is_same_v<U, Color>) {
        if (!lua_istable(L, idx)) RaiseArgError(L, idx, "Color");
        return Color{detail::Field(L, idx, "r", 0), detail::Field(L, idx, "g", 0), detail::Field(L, idx, "b", 0),
                     detail::Field(L, idx, "a", 1)};
    } else if constexpr (std::is_same_v<U, LuaRef>) {
        return LuaRef(L, idx);
    } else if constexpr (IsHandle<U>::value) {
        using O = std::remove_pointer_t<decltype(std::declval<U>().Get())>;
        return U(static_cast<O*>(CheckClass(L, idx, g_classOf<O>, true)));
    } else if constexpr (std::is_pointer_v<U>) {
        using O = std::remove_cv_t<std::remove_pointer_t<U>>;
        return static_cast<U>(CheckClass(L, idx, g_classOf<O>, true));
    } else if constexpr (IsStdVector<U>::value) {
        U out;
        if (lua_isnoneornil(L, idx)) return out;
        if (!lua_istable(L, idx)) RaiseArgError(L, idx, "array table");
        int abs = idx < 0 ? lua_gettop(L) + idx + 1 : idx;
        size_t n = lua_objlen(L, abs);
        out.reserve(n);
        for (size_t i = 1; i <= n; ++i) {
            lua_rawgeti(L, abs, static_cast<int>(i));
            out.push_back(Get<typename U::value_type>(L, -1));
            lua_pop(L, 1);
        }
        return out;
    } else if constexpr (IsStringMap<U>::value) {
        U out;
        if (lua_isnoneornil(L, idx)) return out;
        if (!lua_istable(L, idx)) RaiseArgError(L, idx, "table");
        int abs = idx < 0 ? lua_gettop(L) + idx + 1 : idx;
        lua_pushnil(L);
        while (lua_next(L, abs)) {
            if constexpr (std::is_same_v<typename U::mapped_type, std::string>) {
                if (lua_type(L, -2) == LUA_TSTRING && lua_type(L, -1) == LUA_TSTRING) out[lua_tostring(L, -2)] = lua_tostring(L, -1);
            } else {
                if (lua_type(L, -2) == LUA_TSTRING) out[lua_tostring(L, -2)] = Get<typename U::mapped_type>(L, -1);
            }
            lua_pop(L, 1);
        }
        return out;
    } else if constexpr (IsSharedPtr<U>::value) {
        return std::static_pointer_cast<typename U::element_type>(CheckShared(L, idx, g_classOf<typename U::element_type>));
    } else if constexpr (IsStdFunction<U>::value) {
        if (lua_isnoneornil(L, idx)) return U();
        if (!lua_isfunction(L, idx)) RaiseArgError(L, idx, "function");
        return []<class R, class... A>(lua_State* S, int i, std::function<R(A...)>*) {
            return detail::MakeCallback<R, A...>(S, i);
        }(L, idx, static_cast<U*>(nullptr));
    } else if constexpr (IsOptional<U>::value) {
        if (lua_isnoneornil(L, idx)) return U();
        return U(Get<typename U::value_type>(L, idx));
    } else if constexpr (std::is_class_v<U>) {
        auto* p = static_cast<U*>(CheckClass(L, idx, g_classOf<U>, false));
        return *p;
    } else {
        static_assert(sizeof(U) == 0, "no Lua conversion for this type");
    }
}

}  // namespace lumo::engine
