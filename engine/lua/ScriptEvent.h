// ScriptEvent: an event with a list of subscribers, changed by subscribe and
// unsubscribe (unlike a callback field, which holds one function). Raise calls
// them in subscription order; the first that throws stops the rest and its
// exception reaches the raiser, which wraps the call and logs it.
// ScriptCheck is the same for a question: Raise answers the last subscriber's
// value (a Lua function that returns nothing answers false), false without any.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <lua.hpp>

#include "engine/core/EngineObject.h"
#include "engine/lua/LuaRef.h"
#include "engine/lua/LuaStack.h"

namespace lumo::engine {

// A Lua function as a std::function that throws std::runtime_error with the Lua
// error message, so the shell's handler wrappers log it with their own line.
// Empty for nil.
template <class R, class... A>
std::function<R(A...)> ScriptFunctionR(const LuaRef& fn) {
    if (!fn.Valid()) return {};
    return [fn](A... args) -> R {
        lua_State* L = fn.Push();
        if (!L) {  // the state is gone: nothing to call
            if constexpr (!std::is_void_v<R>) return R{};
            else return;
        }
        (Push(L, args), ...);
        if (lua_pcall(L, static_cast<int>(sizeof...(A)), std::is_void_v<R> ? 0 : 1, 0) != 0) {
            const char* m = lua_tostring(L, -1);
            std::string message = m ? m : "script error";
            lua_pop(L, 1);
            throw std::runtime_error(message);
        }
        if constexpr (!std::is_void_v<R>) {
            R r = lua_isnil(L, -1) ? R{} : Get<R>(L, -1);
            lua_pop(L, 1);
            return r;
        }
    };
}
template <class... A>
std::function<void(A...)> ScriptFunction(const LuaRef& fn) {
    return ScriptFunctionR<void, A...>(fn);
}

// The same for a callback field's type.
template <class F>
struct ScriptFunctionOf;
template <class... A>
struct ScriptFunctionOf<std::function<void(A...)>> {
    static std::function<void(A...)> Make(const LuaRef& fn) { return ScriptFunction<A...>(fn); }
};

// Whether two refs hold the same Lua value (raw equality).
inline bool SameScriptValue(const LuaRef& a, const LuaRef& b) {
    if (!a.Valid() || !b.Valid() || a.State() != b.State()) return false;
    lua_State* L = a.Push();
    b.Push();
    bool same = lua_rawequal(L, -1, -2) != 0;
    lua_pop(L, 2);
    return same;
}

// What scripts see of every event: Add(fn), Remove(fn), Count().
class ScriptEventBase : public EngineObject {
public:
    // Subscribes a Lua function (nil is ignored).
    virtual void AddScript(const LuaRef& fn) = 0;
    // Unsubscribes the last subscription of that same function.
    virtual void RemoveScript(const LuaRef& fn) = 0;
    virtual int Count() const = 0;
    // Unsubscribes everyone (Util.ClearEvents).
    virtual void Clear() = 0;
};

template <class R, class... A>
class ScriptEventOf : public ScriptEventBase {
public:
    using Handler = std::function<R(A...)>;

    // Returns an id for Remove; an empty handler is not added (0).
    int Add(Handler handler) {
        if (!handler) return 0;
        m_entries.push_back({++m_nextId, std::move(handler), {}});
        return m_nextId;
    }
    void Remove(int id) {
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
            if (it->id == id) {
                m_entries.erase(it);
                return;
            }
    }
    void AddScript(const LuaRef& fn) override {
        if (!fn.Valid()) return;
        m_entries.push_back({++m_nextId, ScriptFunctionR<R, A...>(fn), fn});
    }
    void RemoveScript(const LuaRef& fn) override {
        for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it)
            if (SameScriptValue(it->script, fn)) {
                m_entries.erase(std::next(it).base());
                return;
            }
    }
    int Count() const override { return static_cast<int>(m_entries.size()); }
    void Clear() override { m_entries.clear(); }
    bool HasSubscribers() const { return !m_entries.empty(); }

    // Subscribers added or removed meanwhile do not change this raise.
    R Raise(A... args) const {
        std::vector<Entry> snapshot = m_entries;
        if constexpr (std::is_void_v<R>) {
            for (auto& e : snapshot) e.handler(args...);
        } else {
            R last{};
            for (auto& e : snapshot) last = e.handler(args...);
            return last;
        }
    }

private:
    struct Entry {
        int id;
        Handler handler;
        LuaRef script;  // set for Lua subscribers, to find them again
    };
    std::vector<Entry> m_entries;
    int m_nextId = 0;
};

template <class... A>
class ScriptEvent final : public ScriptEventOf<void, A...> {};
template <class... A>
class ScriptCheck final : public ScriptEventOf<bool, A...> {};

}  // namespace lumo::engine
