// ClassInfo: the one declaration of a class, read by the Lua binder, the
// template loader and the generated Lua reference: its name, base, fields and
// properties (Lua get/set, template load), methods, statics, enumerations, the
// one-line descriptions of the class and each member, and how to add it as a
// component.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include <nlohmann/json_fwd.hpp>

struct lua_State;

namespace lumo::engine {

class Component;
class EngineObject;
class SceneObject;
class TemplateRefs;

using LuaCFunction = int (*)(lua_State*);

// Lua-side types of a member, as the reference shows them ("string",
// "integer", "Vector3", "Transform", "string[]", "function(string)", ...).
// Worked out when asked, so classes declared later are named too.
struct LuaSignature {
    std::vector<std::string> args;  // methods only
    std::string result;             // a method's result ("" when none), a field's type
};
using SignatureFn = LuaSignature (*)();

// How a value member reads to scripts: a data field, a property (getter and
// optional setter), an event (an object with Add/Remove) or a callback (a
// function the script assigns).
enum class MemberKind { Field, Property, Event, Callback };

struct FieldInfo {
    std::string name;
    std::string doc;  // one line for the reference
    LuaCFunction get = nullptr;  // instance: (self) -> value; static: () -> value
    LuaCFunction set = nullptr;  // instance: (self, value); static: (value); null when read-only
    // Template loading of an instance field; null when templates cannot set it.
    bool (*load)(void* self, const nlohmann::json& value, TemplateRefs& refs, std::string& error) = nullptr;
    bool isStatic = false;
    MemberKind kind = MemberKind::Field;
    SignatureFn signature = nullptr;
    // Events and callbacks: removes every handler (a callback then reads nil).
    // `self` as for `load`; ignored for statics.
    void (*clear)(void* self) = nullptr;
    // Copies the field from one instance to another (copies of scene objects); null when it cannot.
    void (*copy)(void* to, const void* from) = nullptr;
};

struct MethodInfo {
    std::string name;
    LuaCFunction fn = nullptr;
    bool isStatic = false;
    std::string doc;
    SignatureFn signature = nullptr;  // null for hand-written functions: see `rawSignature`
    LuaSignature rawSignature;
};

struct EnumInfo {
    std::string name;
    std::vector<std::pair<std::string, long long>> values;
    std::string doc;
};

struct ClassInfo {
    std::string name;
    std::string outer;          // set for a nested type: reached as Outer.Name
    std::string doc;            // one line for the reference
    const ClassInfo* base = nullptr;
    bool exposed = true;        // visible to scripts; templates see every class
    bool isObject = false;      // an EngineObject: userdata holds a handle
    bool isComponent = false;
    std::type_index type = typeid(void);
    std::vector<FieldInfo> fields;
    std::vector<MethodInfo> methods;
    std::vector<EnumInfo> enums;
    Component* (*addComponent)(SceneObject*) = nullptr;
    // Casts a pointer of this class to EngineObject (objects) or returns it (records).
    EngineObject* (*toObject)(void*) = nullptr;
    void* (*fromObject)(EngineObject*) = nullptr;

    bool IsA(const ClassInfo* other) const {
        for (const ClassInfo* c = this; c; c = c->base)
            if (c == other) return true;
        return false;
    }
    const FieldInfo* FindField(const std::string& n) const;
    // The events and callbacks of this class and its bases, by name.
    const FieldInfo* FindEvent(const std::string& n) const;
    std::string FullName() const { return outer.empty() ? name : outer + "." + name; }
};

// All declared classes, by name and by C++ type. Declarations are made once, by
// the modules' Declare functions, before any state is bound.
class ClassRegistry {
public:
    static ClassRegistry& Global();

    ClassInfo& Add(ClassInfo info);
    const ClassInfo* Find(const std::string& fullName) const;
    const ClassInfo* Find(std::type_index type) const;
    // The most derived declared class of an engine object (falls back to `fallback`).
    const ClassInfo* Dynamic(const EngineObject* object, const ClassInfo* fallback) const;
    const std::vector<ClassInfo*>& All() const { return m_order; }
    bool Has(std::type_index type) const { return m_byType.count(type) != 0; }

private:
    std::map<std::string, ClassInfo*> m_byName;
    std::map<std::type_index, ClassInfo*> m_byType;
    std::vector<ClassInfo*> m_order;
    std::vector<std::unique_ptr<ClassInfo>> m_storage;
};

}  // namespace lumo::engine
