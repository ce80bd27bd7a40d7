// ClassDecl<T>: how a class is declared once for scripts, templates and the
// generated Lua reference (docs/lua-api.md, `lumo api`).
//
//   Declare<Foo>("Foo", "A thing that jumps.", [](ClassDecl<Foo>& d) {
//       d.Base<Component>()
//           .Field<&Foo::speed>("speed", "Metres per second.")
//           .Method<&Foo::Jump>("Jump", "Jumps once; false while in the air.");
//   });
//
// Every class and member scripts can reach carries its one-line description
// (the text after the name). Lua-side types come from the C++ signatures; a
// hand-written function (Raw) states its own. Members become Lua thunks
// (exceptions turn into Lua errors with their message) and, for instance
// fields, template loaders.
#pragma once

#include <exception>
#include <functional>
#include <string>
#include <tuple>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"
#include "engine/lua/ClassInfo.h"
#include "engine/lua/FieldLoad.h"
#include "engine/lua/LuaStack.h"

namespace lumo::engine {

// Splits a function pointer type into its result type and a tuple of its argument types. Arguments
// go through Bare, so the tuple can hold the values read from the Lua stack while the call runs.
// The primary template has no body, so binding something that is not a supported function pointer
// fails to compile.
template <class F>
struct FnTraits;
template <class R, class C, class... A>
struct FnTraits<R (C::*)(A...)> {
    using Ret = R;
    using Args = std::tuple<Bare<A>...>;
};
template <class R, class C, class... A>
struct FnTraits<R (C::*)(A...) const> : FnTraits<R (C::*)(A...)> {};
// Since C++17 noexcept is part of a function's type, so a noexcept member would match neither form
// above. These variants inherit the plain form's Ret and Args.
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

// The declared type of a data member, taken from its member pointer: for `&Foo::speed` with a
// float speed, Type is float.
template <class M>
struct MemberType;
template <class F, class C>
struct MemberType<F C::*> {
    using Type = F;
};

namespace binder {

template <class T>
std::string ClassNameOf() {
    // Reads the registry pointer at the moment of the call. Members store their signature
    // functions as pointers, so a class declared after a member that mentions it still appears by
    // name once the signature is asked for.
    return g_classOf<T> ? g_classOf<T>->FullName() : "userdata";
}

// The Lua-side name of a C++ parameter or result type.
template <class T>
std::string LuaTypeName() {
    using U = Bare<T>;
    // The order of the tests matters. bool is also an integral type and const char* is also a
    // pointer, so each must be caught before its general case. Containers recurse: a
    // std::vector<std::string> gives "string[]" and an optional float gives "number?".
    if constexpr (std::is_void_v<U>) {
        return "";
    } else if constexpr (std::is_same_v<U, bool>) {
        return "boolean";
    } else if constexpr (std::is_enum_v<U> || std::is_integral_v<U>) {
        return "integer";
    } else if constexpr (std::is_floating_point_v<U>) {
        return "number";
    } else if constexpr (std::is_same_v<U, std::string> || std::is_same_v<U, std::string_view> ||
                         std::is_same_v<U, const char*> || std::is_same_v<U, char*>) {
        return "string";
    } else if constexpr (std::is_same_v<U, glm::vec2>) {
        return "Vector2";
    } else if constexpr (std::is_same_v<U, glm::vec3>) {
        return "Vector3";
    } else if constexpr (std::is_same_v<U, Color>) {
        return "Color";
    } else if constexpr (std::is_same_v<U, LuaRef>) {
        return "any";
    } else if constexpr (IsHandle<U>::value) {
        return ClassNameOf<std::remove_pointer_t<decltype(std::declval<U>().Get())>>();
    } else if constexpr (std::is_pointer_v<U>) {
        return ClassNameOf<std::remove_cv_t<std::remove_pointer_t<U>>>();
    } else if constexpr (IsStdVector<U>::value) {
        return LuaTypeName<typename U::value_type>() + "[]";
    } else if constexpr (IsStringMap<U>::value) {
        return "table<string, " + LuaTypeName<typename U::mapped_type>() + ">";
    } else if constexpr (IsSharedPtr<U>::value) {
        return ClassNameOf<typename U::element_type>();
    } else if constexpr (IsStdFunction<U>::value) {
        // The null pointer argument exists so that R and A can be deduced from the function type;
        // it is never dereferenced. For std::function<int(bool, float)> the result is
        // "function(boolean, number): integer", and a void result leaves off the part after the
        // bracket.
        return []<class R, class... A>(std::function<R(A...)>*) {
            std::string out = "function(";
            bool first = true;
            ((out += (first ? "" : ", ") + LuaTypeName<A>(), first = false), ...);
            out += ")";
            if constexpr (!std::is_void_v<R>) out += ": " + LuaTypeName<R>();
            return out;
        }(static_cast<U*>(nullptr));
    } else if constexpr (IsOptional<U>::value) {
        return LuaTypeName<typename U::value_type>() + "?";
    } else {
        return ClassNameOf<U>();
    }
}

template <class Tuple>
std::vector<std::string> TypeNames() {
    // Deduces the element types from a null tuple pointer, so no tuple has to be built. An empty
    // tuple gives an empty list.
    return []<class... A>(std::tuple<A...>*) { return std::vector<std::string>{LuaTypeName<A>()...}; }(
        static_cast<Tuple*>(nullptr));
}

template <class T>
T* Self(lua_State* L) {
    // The cast from void* adjusts nothing, so CheckSelf has to return the address of the T part
    // itself. This differs from the erased pointers that FromErased takes.
    return static_cast<T*>(CheckSelf(L, g_classOf<T>));
}

template <class Tuple, size_t... I>
Tuple ReadArgs(lua_State* L, int first, std::index_sequence<I...>) {
    (void)L;
    (void)first;
    // Braces rather than parentheses, because a braced list is evaluated left to right and
    // arguments are therefore read in stack order. With `first` 2, as in a method call, element 0
    // comes from index 2 and element 1 from index 3. The void casts above keep an empty argument
    // list from warning about unused parameters.
    return Tuple{Get<std::tuple_element_t<I, Tuple>>(L, first + static_cast<int>(I))...};
}

template <class R, class Call>
int Finish(lua_State* L, Call&& call) {
    // A void result cannot be handed to Push, so that case makes the call and reports zero results
    // to Lua; otherwise one value is pushed and counted.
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
        // Just the text is kept here. The Lua error is raised after the handler has ended, because
        // leaving through lua_error from inside it could skip the release of the caught exception.
        error = e.what();
    }
    // lua_pushlstring copies the text into Lua, so the C++ buffer can go. It is emptied and shrunk
    // by hand because lua_error does not return and may jump past the string's destructor, which
    // would leak a long message.
    lua_pushlstring(L, error.data(), error.size());
    error.clear();
    error.shrink_to_fit();
    return lua_error(L);
}

// Drops the first element of a tuple. The primary template answers for the empty tuple: MethodArgs
// names both branches of its conditional_t, so this is instantiated even for a member function
// without arguments.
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

// decltype(auto) keeps a reference result a reference, so a getter returning a const reference is
// not copied here. A free function receives the object as its first argument.
template <auto F, class T, class... A>
decltype(auto) CallOn(T* self, A&&... a) {
    if constexpr (std::is_member_function_pointer_v<decltype(F)>) return (self->*F)(std::forward<A>(a)...);
    else return F(self, std::forward<A>(a)...);
}

template <auto F>
LuaSignature MethodSignature() {
    return {TypeNames<MethodArgs<F>>(), LuaTypeName<typename FnTraits<decltype(F)>::Ret>()};
}
template <auto F>
LuaSignature StaticSignature() {
    return {TypeNames<typename FnTraits<decltype(F)>::Args>(), LuaTypeName<typename FnTraits<decltype(F)>::Ret>()};
}
template <class V>
LuaSignature ValueSignature() {
    return {{}, LuaTypeName<V>()};
}
template <auto G>
using GetterType = typename FnTraits<decltype(G)>::Ret;
template <class V>
constexpr MemberKind ValueKind(MemberKind plain) {
    // A std::function value is listed as a callback whichever kind the caller passes; other types
    // keep `plain`.
    return IsStdFunction<Bare<V>>::value ? MemberKind::Callback : plain;
}

// How events and callbacks are emptied: a callback is reset (it reads nil after),
// an event object drops every handler; a setter is given an empty value.
template <class T>
T* FromErased(void* p);
// Assigning null empties a std::function. Field takes this function's address for members of that
// type alone, so other members never have to accept a null.
template <class T, auto M>
void FieldClear(void* self) {
    FromErased<T>(self)->*M = nullptr;
}
template <auto P>
void StaticFieldClear(void*) {
    *P = nullptr;
}
template <class T, auto G>
void EventClear(void* self) {
    // The getter may return null when there is no event object; then there is nothing to clear.
    if (auto* e = CallOn<G>(FromErased<T>(self))) e->Clear();
}
template <class T, auto S>
void SetterClear(void* self) {
    // MethodArgs leaves out the object, so element 0 is the value parameter even when the setter
    // is a free function. A setter taking a std::function<void(int)> is handed an empty one, and
    // whatever else the setter does still happens.
    CallOn<S>(FromErased<T>(self), Bare<std::tuple_element_t<0, MethodArgs<S>>>{});
}
template <auto S>
void StaticSetterClear(void*) {
    S(Bare<std::tuple_element_t<0, typename FnTraits<decltype(S)>::Args>>{});
}

// The Lua entry point of a method: the object is at index 1 and the arguments start at 2. The
// tuple is a local that outlives the call and the push of its result, so reference parameters, and
// a result referring to one of them, stay valid until Lua has the value.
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

// Like MethodThunk without an object, so arguments start at index 1. StaticProperty also uses it
// as the setter, where the new value is that first argument.
template <auto F>
int StaticThunk(lua_State* L) {
    return Guarded(L, [L] {
        using Tr = FnTraits<decltype(F)>;
        auto args = ReadArgs<typename Tr::Args>(L, 1, std::make_index_sequence<std::tuple_size_v<typename Tr::Args>>());
        return Finish<typename Tr::Ret>(L, [&] { return std::apply([](auto&&... a) -> decltype(auto) { return F(a...); }, args); });
    });
}

// A record field reads as a view of the record in place, so writing its
// fields writes through (`AppConst.config.timeOut = 5`).
template <class T, auto M>
int FieldGet(lua_State* L) {
    return Guarded(L, [L] {
        using F = typename MemberType<decltype(M)>::Type;
        T* self = Self<T>(L);
        // The view points into the owner's memory, which is why the owner at stack index 1 is
        // passed along with the field's address. Other types are pushed by value, and changing
        // them in a script needs a set.
        if constexpr (kIsRecord<F>) PushFieldView(L, 1, &(self->*M), g_classOf<F>);
        else Push(L, self->*M);
        return 1;
    });
}

template <class T, auto M>
int FieldSet(lua_State* L) {
    return Guarded(L, [L] {
        using F = typename MemberType<decltype(M)>::Type;
        T* self = Self<T>(L);
        // Comes before the store, so a write to a frozen record such as PushGot makes ends in an
        // error with the field untouched. The new value is at index 2, after the object.
        CheckWritable(L);
        self->*M = Get<F>(L, 2);
        return 0;
    });
}

template <class T>
T* FromErased(void* p) {
    // For engine objects the erased pointer must have been made from an EngineObject*. Casting
    // back through that type lets the compiler adjust the address when T has several bases; a
    // direct cast from void* would skip the adjustment. For other classes the pointer must be that
    // of the T itself.
    if constexpr (std::is_base_of_v<EngineObject, T>) return static_cast<T*>(static_cast<EngineObject*>(p));
    else return static_cast<T*>(p);
}

template <class T, auto M>
bool FieldLoad(void* self, const nlohmann::json& v, TemplateRefs& refs, std::string& error) {
    return LoadJson(FromErased<T>(self)->*M, v, refs, error);
}

// A record a getter returns is a copy: it reads as one whose fields cannot be
// set, so a write is an error instead of being lost.
template <class V>
void PushGot(lua_State* L, const V& v) {
    Push(L, v);
    // Index -1 is the value just pushed, so the freeze must follow the push directly.
    if constexpr (kIsRecord<Bare<V>>) FreezeCopy(L, -1);
}

template <class T, auto M>
void FieldCopy(void* to, const void* from) {
    using F = typename MemberType<decltype(M)>::Type;
    // A field whose type cannot be copy-assigned is skipped, and the target keeps its own value.
    // The const_cast is there because FromErased takes a plain void*; the source is read and not
    // changed.
    if constexpr (std::is_copy_assignable_v<F>)
        FromErased<T>(to)->*M = FromErased<T>(const_cast<void*>(from))->*M;
}

template <class T, auto G>
int PropertyGet(lua_State* L) {
    return Guarded(L, [L] {
        PushGot(L, CallOn<G>(Self<T>(L)));
        return 1;
    });
}

template <class T, auto S>
int PropertySet(lua_State* L) {
    return Guarded(L, [L] {
        T* self = Self<T>(L);
        CheckWritable(L);
        // The setter's own parameter type decides how the Lua value is converted, not the getter's
        // result type, so the two may differ.
        CallOn<S>(self, Get<std::tuple_element_t<0, MethodArgs<S>>>(L, 2));
        return 0;
    });
}

template <auto G>
int StaticPropertyGet(lua_State* L) {
    return Guarded(L, [L] {
        PushGot(L, G());
        return 1;
    });
}

template <auto P>
int StaticFieldGet(lua_State* L) {
    return Guarded(L, [L] {
        using F = std::remove_reference_t<decltype(*P)>;
        // A static record is pushed in place, so a script writing its fields changes the variable
        // itself. The shared_ptr has an empty deleter because the variable is not heap memory
        // owned by Lua: collecting the script's value must not free it.
        if constexpr (kIsRecord<std::remove_cv_t<F>>)
            PushRecord(L, std::shared_ptr<void>(const_cast<std::remove_cv_t<F>*>(P), [](void*) {}), g_classOf<std::remove_cv_t<F>>);
        else Push(L, *P);
        return 1;
    });
}

template <auto P>
int StaticFieldSet(lua_State* L) {
    // There is no object on the stack, so the new value is at index 1 and no writability check
    // applies.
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
            // The two conversions move between the address of the T and that of its EngineObject
            // part, which can differ. Neither checks the dynamic type: fromObject must be given an
            // object that really is a T.
            m_info.toObject = [](void* p) -> EngineObject* { return static_cast<T*>(p); };
            m_info.fromObject = [](EngineObject* e) -> void* { return static_cast<T*>(e); };
        } else {
            // Classes outside the engine object tree still get both functions, answering null, so
            // a caller can call them without testing the pointers first.
            m_info.toObject = [](void*) -> EngineObject* { return nullptr; };
            m_info.fromObject = [](EngineObject*) -> void* { return nullptr; };
        }
        // AddComponent<T> is instantiated just for components that can be built without arguments.
        // An abstract component can thus still be declared as a base, without this function set.
        if constexpr (std::is_base_of_v<Component, T> && std::is_default_constructible_v<T> && !std::is_abstract_v<T>)
            m_info.addComponent = [](SceneObject* o) -> Component* { return o->AddComponent<T>(); };
    }

    template <class B>
    ClassDecl& Base() {
        static_assert(std::is_base_of_v<B, T>);
        // Read at once, unlike the signatures, so B must be declared before T. Otherwise the base
        // is recorded as null.
        m_info.base = g_classOf<B>;
        return *this;
    }
    // The class's one-line description (also given as Declare's second argument).
    ClassDecl& Doc(std::string doc) {
        m_info.doc = std::move(doc);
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

    // Each member: its Lua name, then its one-line description.
    template <auto M>
    ClassDecl& Field(std::string name, std::string doc = {}) {
        using V = typename MemberType<decltype(M)>::Type;
        // The getter, setter and template loader are all instantiated here, so the member's type
        // must be supported by Push, Get and LoadJson or the declaration does not compile.
        AddField({std::move(name), std::move(doc), &binder::FieldGet<T, M>, &binder::FieldSet<T, M>,
                  &binder::FieldLoad<T, M>, false, binder::ValueKind<V>(MemberKind::Field), &binder::ValueSignature<V>});
        // back() is the entry AddField has just appended, so these patches must come before any
        // other field is added.
        if constexpr (IsStdFunction<V>::value) m_info.fields.back().clear = &binder::FieldClear<T, M>;
        m_info.fields.back().copy = &binder::FieldCopy<T, M>;
        return *this;
    }
    template <auto M>
    ClassDecl& ReadOnlyField(std::string name, std::string doc = {}) {
        using V = typename MemberType<decltype(M)>::Type;
        // The null setter and loader mean that neither scripts nor templates assign the field, and
        // no clear or copy function is attached to it.
        return AddField({std::move(name), std::move(doc), &binder::FieldGet<T, M>, nullptr, nullptr, false,
                         binder::ValueKind<V>(MemberKind::Field), &binder::ValueSignature<V>});
    }
    template <auto G>
    ClassDecl& Property(std::string name, std::string doc = {}) {
        using V = binder::GetterType<G>;
        return AddField({std::move(name), std::move(doc), &binder::PropertyGet<T, G>, nullptr, nullptr, false,
                         binder::ValueKind<V>(MemberKind::Property), &binder::ValueSignature<V>});
    }
    template <auto G, auto S>
    ClassDecl& Property(std::string name, std::string doc = {}) {
        using V = binder::GetterType<G>;
        // The loader is null even with a setter: a property is reachable from scripts but is not
        // filled from template data.
        AddField({std::move(name), std::move(doc), &binder::PropertyGet<T, G>, &binder::PropertySet<T, S>, nullptr,
                  false, binder::ValueKind<V>(MemberKind::Property), &binder::ValueSignature<V>});
        // Bare is needed because a getter may return a const reference to its std::function.
        // Clearing goes through the setter, as the stored value itself is not reachable from here.
        if constexpr (IsStdFunction<Bare<V>>::value) m_info.fields.back().clear = &binder::SetterClear<T, S>;
        return *this;
    }
    // A property whose value is an event object (Add/Remove, and Clear for Util.ClearEvents).
    template <auto G>
    ClassDecl& Event(std::string name, std::string doc = {}) {
        AddField({std::move(name), std::move(doc), &binder::PropertyGet<T, G>, nullptr, nullptr, false,
                  MemberKind::Event, &binder::ValueSignature<binder::GetterType<G>>});
        // Event types without a Clear method are accepted too; they simply have no clear function.
        if constexpr (requires(binder::GetterType<G> e) { e->Clear(); })
            m_info.fields.back().clear = &binder::EventClear<T, G>;
        return *this;
    }
    template <auto P>
    ClassDecl& StaticField(std::string name, std::string doc = {}) {
        using V = std::remove_cv_t<std::remove_reference_t<decltype(*P)>>;
        // P is the address of a variable, not a member pointer. The `true` marks the entry as
        // static, so its accessors expect no object on the stack.
        AddField({std::move(name), std::move(doc), &binder::StaticFieldGet<P>, &binder::StaticFieldSet<P>, nullptr,
                  true, binder::ValueKind<V>(MemberKind::Field), &binder::ValueSignature<V>});
        if constexpr (IsStdFunction<V>::value) m_info.fields.back().clear = &binder::StaticFieldClear<P>;
        return *this;
    }
    template <auto P>
    ClassDecl& StaticConst(std::string name, std::string doc = {}) {
        using V = std::remove_cv_t<std::remove_reference_t<decltype(*P)>>;
        return AddField({std::move(name), std::move(doc), &binder::StaticFieldGet<P>, nullptr, nullptr, true,
                         binder::ValueKind<V>(MemberKind::Field), &binder::ValueSignature<V>});
    }
    template <auto G>
    ClassDecl& StaticProperty(std::string name, std::string doc = {}) {
        using V = binder::GetterType<G>;
        return AddField({std::move(name), std::move(doc), &binder::StaticPropertyGet<G>, nullptr, nullptr, true,
                         binder::ValueKind<V>(MemberKind::Property), &binder::ValueSignature<V>});
    }
    template <auto G, auto S>
    ClassDecl& StaticProperty(std::string name, std::string doc = {}) {
        using V = binder::GetterType<G>;
        AddField({std::move(name), std::move(doc), &binder::StaticPropertyGet<G>, &binder::StaticThunk<S>, nullptr, true,
                  binder::ValueKind<V>(MemberKind::Property), &binder::ValueSignature<V>});
        if constexpr (IsStdFunction<Bare<V>>::value) m_info.fields.back().clear = &binder::StaticSetterClear<S>;
        return *this;
    }
    template <auto F>
    ClassDecl& Method(std::string name, std::string doc = {}) {
        // The signature is stored as a function and computed when asked for; the empty braces
        // stand where Raw puts a signature written out by hand.
        m_info.methods.push_back({std::move(name), &binder::MethodThunk<T, F>, false, std::move(doc),
                                  &binder::MethodSignature<F>, {}});
        return *this;
    }
    template <auto F>
    ClassDecl& Static(std::string name, std::string doc = {}) {
        m_info.methods.push_back({std::move(name), &binder::StaticThunk<F>, true, std::move(doc),
                                  &binder::StaticSignature<F>, {}});
        return *this;
    }
    // A hand-written Lua function (overloads, variable arguments): its Lua-side
    // argument types (an optional one ends in "?") and result type ("" for none).
    ClassDecl& Raw(std::string name, LuaCFunction fn, bool isStatic, std::string doc = {},
                   std::vector<std::string> args = {}, std::string result = {}) {
        // `fn` is registered as it is, without Guarded, so it has to turn its own C++ exceptions
        // into Lua errors. The null takes the place of the signature function, because nothing can
        // be deduced from a bare Lua function.
        m_info.methods.push_back(
            {std::move(name), fn, isStatic, std::move(doc), nullptr, {std::move(args), std::move(result)}});
        return *this;
    }
    ClassDecl& Enum(std::string name, std::vector<std::pair<std::string, long long>> values, std::string doc = {}) {
        m_info.enums.push_back({std::move(name), std::move(values), std::move(doc)});
        return *this;
    }

    // Gives write access because Declare moves the finished description out; the ClassDecl is of
    // no further use after that.
    ClassInfo& Info() { return m_info; }

private:
    ClassDecl& AddField(FieldInfo f) {
        m_info.fields.push_back(std::move(f));
        return *this;
    }

    ClassInfo m_info;
};

// Declares T once in the global registry; later calls return the first declaration.
template <class T, class Body>
const ClassInfo& Declare(std::string name, std::string doc, Body&& body) {
    // A repeated call changes nothing: its name and description are dropped and its body is not
    // run.
    if (g_classOf<T>) return *g_classOf<T>;
    ClassDecl<T> decl(std::move(name));
    decl.Doc(std::move(doc));
    body(decl);
    ClassInfo& info = ClassRegistry::Global().Add(std::move(decl.Info()));
    // Set after the body has run, so inside the body g_classOf<T> is still null. It keeps the
    // address of the registry's entry, which must therefore stay in place for as long as classes
    // are looked up.
    g_classOf<T> = &info;
    return info;
}
// The same without a description (the reference check then names the class).
template <class T, class Body>
const ClassInfo& Declare(std::string name, Body&& body) {
    return Declare<T>(std::move(name), std::string(), std::forward<Body>(body));
}

}  // namespace lumo::engine
