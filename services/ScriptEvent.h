// ScriptEvent: an event with a list of subscribers, changed by subscribe and
// unsubscribe (unlike a callback field, which holds one function). Raise calls
// them in subscription order; the first that throws stops the rest and its
// exception reaches the raiser, which wraps the call and logs it.
#pragma once

#include <functional>
#include <vector>

#include "engine/core/EngineObject.h"
#include "engine/lua/LuaRef.h"
#include "services/ScriptFunction.h"

namespace lumo {

// What scripts see of every event: Add(fn), Remove(fn), Count().
class ScriptEventBase : public engine::EngineObject {
public:
    // Subscribes a Lua function (nil is ignored).
    virtual void AddScript(const engine::LuaRef& fn) = 0;
    // Unsubscribes the last subscription of that same function.
    virtual void RemoveScript(const engine::LuaRef& fn) = 0;
    virtual int Count() const = 0;
    // Unsubscribes everyone (Util.ClearEvents).
    virtual void Clear() = 0;
};

template <class... A>
class ScriptEvent final : public ScriptEventBase {
public:
    using Handler = std::function<void(A...)>;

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
    void AddScript(const engine::LuaRef& fn) override {
        if (!fn.Valid()) return;
        m_entries.push_back({++m_nextId, ScriptFunction<A...>(fn), fn});
    }
    void RemoveScript(const engine::LuaRef& fn) override {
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
    void Raise(A... args) const {
        std::vector<Entry> snapshot = m_entries;
        for (auto& e : snapshot) e.handler(args...);
    }

private:
    struct Entry {
        int id;
        Handler handler;
        engine::LuaRef script;  // set for Lua subscribers, to find them again
    };
    std::vector<Entry> m_entries;
    int m_nextId = 0;
};

}  // namespace lumo
