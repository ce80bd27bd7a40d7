// ClassDecl<T>: how a class is declared once for scripts and templates.
//
//   Declare<Foo>("Foo", [](ClassDecl<Foo>& d) {
//       d.Base<Component>().Field<&Foo::speed>("speed").Method<&Foo::Jump>("Jump");
//   });
//
// Members become Lua thunks (exceptions turn into Lua errors with their message)
// and, for instance fields, template loaders.
#pragma once

#include <exception>
#include <functional>
#include <string>
#include <tuple>
#include <type_traits>
#include <typeindex>
#include <utility>

#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"
#include "engine/lua/ClassInfo.h"
#include "engine/lua/FieldLoad.h"
#include "engine/lua/LuaStack.h"

namespace lumo::engine {

template <class F>
struct FnTraits;
template <class R, class C, class... A>
struct FnTraits<R (C::*)(A...)> {
    using Ret = R;
    using Args = std::tuple<Bare<A>...>;
};
template <class R, class C, class... A>
struct FnTraits<R (C::*)(A...) const> : FnTraits<R (C::*)(A...)> {};
template <class R, class C, class... A>
struct FnTraits<R (C::*)(A...) noexcept> : FnTraits<R (C::*)(A...)> {};
template <class R, class C, class... A>
struct FnTraits<R (C::*)(A...) const noexcept> : FnTraits<R (C::*)(A...)> {};
template <class R, class... A>
struct FnTraits<R (*)(A...)> {
    using Ret = R;
    using Args = std::tuple<Bare<A>...>;
};
template <class R, class... A>
struct FnTraits<R (*)(A...) noexcept> : FnTraits<R (*)(A...)> {};

template <class M>
struct MemberType;
template <class F, class C>
struct MemberType<F C::*> {
    using Type = F;
};

namespace binder {

template <class T>
T* Self(lua_State* L) {
    return static_cast<T*>(CheckSelf(L, g_classOf<T>));
}

template <class Tuple, size_t... I>
Tuple ReadArgs(lua_State* L, int first, std::index_sequence<I...>) {
    (void)L;
    (void)first;
    return Tuple{Get<std::tuple_element_t<I, Tuple>>(L, first + static_cast<int>(I))...};
}

template <class R, class Call>
int Finish(lua_State* L, Call&& call) {
    if constexpr (std::is_void_v<R>) {
        call();
        return 0;
    } else {
        Push(L, call());
        return 1;
    }
}

// Runs `body`; a C++ exception becomes a Lua error carrying its message.
template <class Body>
int Guarded(lua_State* L, Body&& body) {
    std::string error;
    try {
        return body();
    } catch (const std::exception& e) {
        error = e.what();
    }
    lua_pushlstring(L, error.data(), error.size());
    error.clear();
    error.shrink_to_fit();
    return lua_error(L);
}

template <class Tuple>
struct TupleTail {
    using Type = std::tuple<>;
};
template <class H, class... R>
struct TupleTail<std::tuple<H, R...>> {
    using Type = std::tuple<R...>;
};

// A method is a member function, or a free function taking the object first.
template <auto F>
using MethodArgs = std::conditional_t<std::is_member_function_pointer_v<decltype(F)>,
                                      typename FnTraits<decltype(F)>::Args,
                                      typename TupleTail<typename FnTraits<decltype(F)>::Args>::Type>;

template <auto F, class T, class... A>
decltype(auto) CallOn(T* self, A&&... a) {
    if constexpr (std::is_member_function_pointer_v<decltype(F)>) return (self->*F)(std::forward<A>(a)...);
    else return F(self, std::forward<A>(a)...);
}

template <class T, auto F>
int MethodThunk(lua_State* L) {
    return Guarded(L, [L] {
        using Args = MethodArgs<F>;
        T* self = Self<T>(L);
        auto args = ReadArgs<Args>(L, 2, std::make_index_sequence<std::tuple_size_v<Args>>());
        return Finish<typename FnTraits<decltype(F)>::Ret>(L, [&] {
            return std::apply([self](auto&&... a) -> decltype(auto) { return CallOn<F>(self, a...); }, args);
        });
    });
}

template <auto F>
int StaticThunk(lua_State* L) {
    return Guarded(L, [L] {
        using Tr = FnTraits<decltype(F)>;
        auto args = ReadArgs<typename Tr::Args>(L, 1, std::make_index_sequence<std::tuple_size_v<typename Tr::Args>>());
        return Finish<typename Tr::Ret>(L, [&] { return std::apply([](auto&&... a) -> decltype(auto) { return F(a...); }, args); });
    });
}

template <class T, auto M>
int FieldGet(lua_State* L) {
    return Guarded(L, [L] {
        Push(L, Self<T>(L)->*M);
        return 1;
    });
}

template <class T, auto M>
int FieldSet(lua_State* L) {
    return Guarded(L, [L] {
        using F = typename MemberType<decltype(M)>::Type;
        T* self = Self<T>(L);
        self->*M = Get<F>(L, 2);
        return 0;
    });
}

template <class T>
T* FromErased(void* p) {
    if constexpr (std::is_base_of_v<EngineObject, T>) return static_cast<T*>(static_cast<EngineObject*>(p));
    else return static_cast<T*>(p);
}

template <class T, auto M>
bool FieldLoad(void* self, const nlohmann::json& v, TemplateRefs& refs, std::string& error) {
    return LoadJson(FromErased<T>(self)->*M, v, refs, error);
}

template <class T, auto G>
int PropertyGet(lua_State* L) {
    return Guarded(L, [L] {
        Push(L, CallOn<G>(Self<T>(L)));
        return 1;
    });
}

template <class T, auto S>
int PropertySet(lua_State* L) {
    return Guarded(L, [L] {
        CallOn<S>(Self<T>(L), Get<std::tuple_element_t<0, MethodArgs<S>>>(L, 2));
        return 0;
    });
}

template <auto P>
int StaticFieldGet(lua_State* L) {
    return Guarded(L, [L] {
        Push(L, *P);
        return 1;
    });
}

template <auto P>
int StaticFieldSet(lua_State* L) {
    return Guarded(L, [L] {
        *P = Get<std::remove_reference_t<decltype(*P)>>(L, 1);
        return 0;
    });
}

}  // namespace binder

template <class T>
class ClassDecl {
public:
    explicit ClassDecl(std::string name) {
        m_info.name = std::move(name);
        m_info.type = typeid(T);
        m_info.isObject = std::is_base_of_v<EngineObject, T>;
        m_info.isComponent = std::is_base_of_v<Component, T>;
        if constexpr (std::is_base_of_v<EngineObject, T>) {
            m_info.toObject = [](void* p) -> EngineObject* { return static_cast<T*>(p); };
            m_info.fromObject = [](EngineObject* e) -> void* { return static_cast<T*>(e); };
        } else {
            m_info.toObject = [](void*) -> EngineObject* { return nullptr; };
            m_info.fromObject = [](EngineObject*) -> void* { return nullptr; };
        }
        if constexpr (std::is_base_of_v<Component, T> && std::is_default_constructible_v<T> && !std::is_abstract_v<T>)
            m_info.addComponent = [](SceneObject* o) -> Component* { return o->AddComponent<T>(); };
    }

    template <class B>
    ClassDecl& Base() {
        static_assert(std::is_base_of_v<B, T>);
        m_info.base = g_classOf<B>;
        return *this;
    }
    ClassDecl& Outer(std::string outer) {
        m_info.outer = std::move(outer);
        return *this;
    }
    // Templates may use it; scripts cannot name it.
    ClassDecl& Hidden() {
        m_info.exposed = false;
        return *this;
    }

    template <auto M>
    ClassDecl& Field(std::string name) {
        m_info.fields.push_back({std::move(name), &binder::FieldGet<T, M>, &binder::FieldSet<T, M>, &binder::FieldLoad<T, M>, false});
        return *this;
    }
    template <auto M>
    ClassDecl& ReadOnlyField(std::string name) {
        m_info.fields.push_back({std::move(name), &binder::FieldGet<T, M>, nullptr, nullptr, false});
        return *this;
    }
    template <auto G>
    ClassDecl& Property(std::string name) {
        m_info.fields.push_back({std::move(name), &binder::PropertyGet<T, G>, nullptr, nullptr, false});
        return *this;
    }
    template <auto G, auto S>
    ClassDecl& Property(std::string name) {
        m_info.fields.push_back({std::move(name), &binder::PropertyGet<T, G>, &binder::PropertySet<T, S>, nullptr, false});
        return *this;
    }
    template <auto P>
    ClassDecl& StaticField(std::string name) {
        m_info.fields.push_back({std::move(name), &binder::StaticFieldGet<P>, &binder::StaticFieldSet<P>, nullptr, true});
        return *this;
    }
    template <auto P>
    ClassDecl& StaticConst(std::string name) {
        m_info.fields.push_back({std::move(name), &binder::StaticFieldGet<P>, nullptr, nullptr, true});
        return *this;
    }
    template <auto G>
    ClassDecl& StaticProperty(std::string name) {
        m_info.fields.push_back({std::move(name), &binder::StaticThunk<G>, nullptr, nullptr, true});
        return *this;
    }
    template <auto G, auto S>
    ClassDecl& StaticProperty(std::string name) {
        m_info.fields.push_back({std::move(name), &binder::StaticThunk<G>, &binder::StaticThunk<S>, nullptr, true});
        return *this;
    }
    template <auto F>
    ClassDecl& Method(std::string name) {
        m_info.methods.push_back({std::move(name), &binder::MethodThunk<T, F>, false});
        return *this;
    }
    template <auto F>
    ClassDecl& Static(std::string name) {
        m_info.methods.push_back({std::move(name), &binder::StaticThunk<F>, true});
        return *this;
    }
    // A hand-written Lua function (overloads, variable arguments).
    ClassDecl& Raw(std::string name, LuaCFunction fn, bool isStatic) {
        m_info.methods.push_back({std::move(name), fn, isStatic});
        return *this;
    }
    ClassDecl& Enum(std::string name, std::vector<std::pair<std::string, long long>> values) {
        m_info.enums.push_back({std::move(name), std::move(values)});
        return *this;
    }

    ClassInfo& Info() { return m_info; }

private:
    ClassInfo m_info;
};

// Declares T once in the global registry; later calls return the first declaration.
template <class T, class Body>
const ClassInfo& Declare(std::string name, Body&& body) {
    if (g_classOf<T>) return *g_classOf<T>;
    ClassDecl<T> decl(std::move(name));
    body(decl);
    ClassInfo& info = ClassRegistry::Global().Add(std::move(decl.Info()));
    g_classOf<T> = &info;
    return info;
}

}  // namespace lumo::engine
