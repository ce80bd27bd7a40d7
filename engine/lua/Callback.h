// Callback<A...>: an ordered multicast list of listeners with one fixed signature,
// the delegate type of the messengers.
//
// - Adding appends: the same listener added twice is called twice.
// - Removing takes out the last listener equal to the one given.
// - A call goes over the list as it stood when the call began: the list is
//   shared and never changed in place, so listeners may add and remove freely,
//   and a call costs no allocation.
// - The first listener that throws stops the rest; its exception reaches the caller.
//
// Listeners compare by identity: a Lua function by its state and value, a C++
// target by object and function. Callback types compare by address of their
// CallbackType and carry a short name of ours ("Callback", "Callback<int, string>").
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <lua.hpp>

#include "engine/lua/LuaRef.h"
#include "engine/lua/LuaStack.h"

namespace lumo::engine {

// A Lua listener raised an error: its message, as Lua gave it.
class LuaListenerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The short name of an argument type as scripts know it.
template <class T>
std::string ArgTypeName() {
    using U = Bare<T>;
    if constexpr (std::is_same_v<U, bool>) return "bool";
    else if constexpr (std::is_same_v<U, std::string>) return "string";
    else if constexpr (std::is_same_v<U, float>) return "float";
    else if constexpr (std::is_same_v<U, double>) return "double";
    else if constexpr (std::is_same_v<U, int32_t>) return "int";
    else if constexpr (std::is_same_v<U, int64_t> || std::is_same_v<U, long long>) return "long";
    else if constexpr (std::is_same_v<U, uint32_t>) return "uint";
    else if constexpr (std::is_same_v<U, uint64_t> || std::is_same_v<U, unsigned long long>) return "ulong";
    else if constexpr (std::is_same_v<U, int16_t>) return "short";
    else if constexpr (std::is_same_v<U, uint8_t>) return "byte";
    else if constexpr (std::is_pointer_v<U>) return ArgTypeName<std::remove_cv_t<std::remove_pointer_t<U>>>();
    else if constexpr (IsHandle<U>::value) return ArgTypeName<std::remove_pointer_t<decltype(std::declval<U>().Get())>>();
    else {
        // Declared classes and enumerations go by their declared name.
        if (const ClassInfo* c = g_classOf<U>) return c->FullName();
        return "object";
    }
}

// What a callback type is. Two callbacks have the same signature exactly when
// their types are the same object.
struct CallbackType {
    std::string (*name)();  // computed when asked: classes may be declared later
    std::string Name() const { return name(); }
};

namespace callback_detail {
template <class... A>
std::string TypeName() {
    if constexpr (sizeof...(A) == 0) {
        return "Callback";
    } else {
        std::string out = "Callback<";
        bool first = true;
        ((out += (first ? "" : ", ") + ArgTypeName<A>(), first = false), ...);
        return out + ">";
    }
}
// Constant-initialised: looking a type up costs no guard.
template <class... A>
inline constexpr CallbackType kType{&TypeName<A...>};
}  // namespace callback_detail

template <class... A>
constexpr const CallbackType& CallbackTypeOf() {
    static_assert((std::is_same_v<A, Bare<A>> && ...), "callback argument types are plain value types");
    return callback_detail::kType<A...>;
}

namespace callback_detail {
template <auto F>
inline constexpr char kTag = 0;  // one address per function: a variable is never folded with another

template <class F>
struct MemberOf;
template <class R, class C, class... P>
struct MemberOf<R (C::*)(P...)> {
    using Class = C;
};
template <class R, class C, class... P>
struct MemberOf<R (C::*)(P...) const> {
    using Class = C;
};
}  // namespace callback_detail

// How a listener receives an argument: scalars in registers, the rest by reference.
template <class T>
using ArgIn = std::conditional_t<std::is_scalar_v<T>, T, const T&>;

template <class... A>
class Listener {
public:
    Listener() = default;

    // A free function (or static member) taking the arguments.
    template <auto F>
    static Listener Of() {
        Listener l;
        l.m_function = &callback_detail::kTag<F>;
        l.m_run = &RunOf<F>;
        return l;
    }
    // A member function of `object`; the object must outlive its listening.
    template <auto M>
    static Listener Of(typename callback_detail::MemberOf<decltype(M)>::Class* object) {
        Listener l;
        l.m_object = object;
        l.m_target = object;
        l.m_function = &callback_detail::kTag<M>;
        l.m_run = &RunOfMember<M>;
        return l;
    }
    // Any callable, known by the pair (owner, tag) that the caller chooses.
    static Listener Of(const void* owner, const void* tag, std::function<void(const A&...)> fn) {
        Listener l;
        l.m_object = owner;
        l.m_function = tag;
        l.m_hold = std::make_shared<std::function<void(const A&...)>>(std::move(fn));
        l.m_target = l.m_hold.get();
        l.m_run = &RunCallables;
        return l;
    }
    // The Lua function at `idx` of `L`. An error it raises is thrown as LuaListenerError.
    static Listener Lua(lua_State* L, int idx) {
        Listener l;
        l.m_object = LuaRef::CoreOf(L).get();
        l.m_function = lua_topointer(L, idx);
        l.m_lua = true;
        l.m_hold = std::make_shared<LuaRef>(L, idx);
        l.m_target = l.m_hold.get();
        l.m_run = &RunLua;
        return l;
    }

    bool operator==(const Listener& o) const { return m_object == o.m_object && m_function == o.m_function; }
    explicit operator bool() const { return m_run != nullptr; }
    // A function of the Lua state whose core this is.
    bool IsLuaOf(const LuaStateCore* core) const { return m_lua && m_object == core; }
    void operator()(ArgIn<A>... a) const { m_run(&m_target, 1, a...); }

    // Calls `count` listeners of one kind and function, given their targets: a
    // list calls each stretch of such listeners with one of these, so listeners of
    // one function (many objects of a class) cost a direct call each, as a loop
    // calling them by hand would. The first that throws stops the rest.
    using Run = void (*)(void* const* targets, size_t count, ArgIn<A>...);
    Run RunFunction() const { return m_run; }
    void* Target() const { return m_target; }

private:
    template <auto F>
    static void RunOf(void* const*, size_t count, ArgIn<A>... a) {
        for (size_t i = 0; i < count; ++i) F(a...);
    }
    template <auto M>
    static void RunOfMember(void* const* targets, size_t count, ArgIn<A>... a) {
        using C = typename callback_detail::MemberOf<decltype(M)>::Class;
        for (size_t i = 0; i < count; ++i) (static_cast<C*>(targets[i])->*M)(a...);
    }
    static void RunCallables(void* const* targets, size_t count, ArgIn<A>... a) {
        for (size_t i = 0; i < count; ++i) (*static_cast<const std::function<void(const A&...)>*>(targets[i]))(a...);
    }
    static void RunLua(void* const* targets, size_t count, ArgIn<A>... a) {
        for (size_t i = 0; i < count; ++i) {
            lua_State* S = static_cast<LuaRef*>(targets[i])->Push();
            if (!S) continue;  // its state has closed
            (Push(S, a), ...);
            if (lua_pcall(S, static_cast<int>(sizeof...(A)), 0, 0) != 0) {
                const char* m = lua_tostring(S, -1);
                std::string message = m ? m : std::string("(error object is a ") + luaL_typename(S, -1) + " value)";
                lua_pop(S, 1);
                throw LuaListenerError(message);
            }
        }
    }

    Run m_run = nullptr;
    void* m_target = nullptr;         // what the run is handed: the object or the held callable
    const void* m_object = nullptr;   // identity: the C++ object or the Lua state's core
    const void* m_function = nullptr; // identity: the function
    std::shared_ptr<void> m_hold;     // the Lua function's ref or the callable
    bool m_lua = false;
};

// What the messengers keep per event type, whatever its signature.
class CallbackBase {
public:
    explicit CallbackBase(const CallbackType& type) : m_type(&type) {}
    virtual ~CallbackBase() = default;
    const CallbackType& Type() const { return *m_type; }
    virtual size_t Count() const = 0;
    // Takes out every listener that is a function of that Lua state.
    virtual void RemoveLuaState(const LuaStateCore* core) = 0;
    // Pushes a Lua function that calls the listeners as they are now.
    virtual void PushTo(lua_State* L) const = 0;

private:
    const CallbackType* m_type;
};

template <class... A>
class Callback final : public CallbackBase {
    // Shared by the callback and the calls running over it; main thread only,
    // so the count needs no atomics.
    struct List {
        // What a call reads, first: the stretches of consecutive items that one
        // run function calls, and the items' targets in order.
        struct Span {
            typename Listener<A...>::Run run;
            uint32_t begin, count;
        };
        int refs = 1;
        std::vector<Span> spans;
        std::vector<void*> targets;
        std::vector<Listener<A...>> items;

        void Index() {
            targets.clear();
            spans.clear();
            targets.reserve(items.size());
            for (const auto& l : items) {
                auto at = static_cast<uint32_t>(targets.size());
                targets.push_back(l.Target());
                if (!spans.empty() && spans.back().run == l.RunFunction()) ++spans.back().count;
                else spans.push_back({l.RunFunction(), at, 1});
            }
        }
    };
    class ListRef {
    public:
        ListRef() = default;
        explicit ListRef(List* l) : m_list(l) {}  // adopts
        ListRef(const ListRef& o) : m_list(o.m_list) {
            if (m_list) ++m_list->refs;
        }
        ListRef(ListRef&& o) noexcept : m_list(std::exchange(o.m_list, nullptr)) {}
        ListRef& operator=(ListRef o) {
            std::swap(m_list, o.m_list);
            return *this;
        }
        ~ListRef() {
            if (m_list && --m_list->refs == 0) Free(m_list);
        }
        const List* operator->() const { return m_list; }
        explicit operator bool() const { return m_list != nullptr; }

    private:
        [[gnu::noinline]] static void Free(List* l) { delete l; }  // off the broadcast's path
        List* m_list = nullptr;
    };

public:
    // A call over the list as it stood when the snapshot was taken.
    class Snapshot {
    public:
        Snapshot() = default;  // calls nobody
        void operator()(ArgIn<A>... a) const {
            if (!m_list) return;
            void* const* targets = m_list->targets.data();
            for (const auto& span : m_list->spans) span.run(targets + span.begin, span.count, a...);
        }

    private:
        friend class Callback;
        explicit Snapshot(ListRef l) : m_list(std::move(l)) {}
        ListRef m_list;
    };

    Callback() : CallbackBase(CallbackTypeOf<A...>()) {}
    size_t Count() const override { return m_list ? m_list->items.size() : 0; }
    bool Empty() const { return Count() == 0; }

    void Add(const Listener<A...>& l) {
        auto next = std::make_unique<List>();
        if (m_list) next->items = m_list->items;
        next->items.push_back(l);
        Install(std::move(next));
    }
    // False when no equal listener is in the list.
    bool Remove(const Listener<A...>& l) {
        if (!m_list) return false;
        const auto& items = m_list->items;
        for (size_t i = items.size(); i-- > 0;) {
            if (!(items[i] == l)) continue;
            auto next = std::make_unique<List>();
            next->items.reserve(items.size() - 1);
            next->items.insert(next->items.end(), items.begin(), items.begin() + static_cast<std::ptrdiff_t>(i));
            next->items.insert(next->items.end(), items.begin() + static_cast<std::ptrdiff_t>(i) + 1, items.end());
            Install(std::move(next));
            return true;
        }
        return false;
    }
    void RemoveLuaState(const LuaStateCore* core) override {
        if (!m_list) return;
        auto next = std::make_unique<List>();
        for (const auto& l : m_list->items)
            if (!l.IsLuaOf(core)) next->items.push_back(l);
        Install(std::move(next));
    }

    Snapshot Take() const { return Snapshot(m_list); }
    void operator()(ArgIn<A>... a) const { Take()(a...); }

    void PushTo(lua_State* L) const override {
        Snapshot s = Take();
        detail::PushFunction(L, std::function<void(A...)>([s](A... a) { s(a...); }));
    }

private:
    // A changed list replaces the old one, which lives on while a call runs over it.
    void Install(std::unique_ptr<List> next) {
        next->Index();
        m_list = ListRef(next.release());
    }

    ListRef m_list;
};

}  // namespace lumo::engine
