/*
 * Holds the declared classes and looks them up by name or C++ type, and fills a record's fields
 * from JSON through their declared loaders. Classes must be added before a lookup can find them.
 * Member searches climb the base chain.
 */
#include "engine/lua/ClassInfo.h"

#include <typeinfo>

#include "engine/core/EngineObject.h"
#include "engine/lua/FieldLoad.h"

namespace lumo::engine {

const FieldInfo* ClassInfo::FindField(const std::string& n) const {
    // The derived class is searched first, so its field hides a base field of the same name.
    for (const ClassInfo* c = this; c; c = c->base)
        for (const FieldInfo& f : c->fields)
            if (f.name == n) return &f;
    return nullptr;
}

const FieldInfo* ClassInfo::FindEvent(const std::string& n) const {
    for (const ClassInfo* c = this; c; c = c->base)
        for (const FieldInfo& f : c->fields)
            if (f.clear && f.name == n) return &f;
    return nullptr;
}

ClassRegistry& ClassRegistry::Global() {
    static ClassRegistry registry;
    return registry;
}

ClassInfo& ClassRegistry::Add(ClassInfo info) {
    // Heap storage keeps raw valid while the vectors grow.
    auto stored = std::make_unique<ClassInfo>(std::move(info));
    ClassInfo* raw = stored.get();
    m_storage.push_back(std::move(stored));
    m_byName[raw->FullName()] = raw;
    m_byType[raw->type] = raw;
    m_order.push_back(raw);
    return *raw;
}

const ClassInfo* ClassRegistry::Find(const std::string& fullName) const {
    auto it = m_byName.find(fullName);
    return it == m_byName.end() ? nullptr : it->second;
}

const ClassInfo* ClassRegistry::Find(std::type_index type) const {
    auto it = m_byType.find(type);
    return it == m_byType.end() ? nullptr : it->second;
}

const ClassInfo* ClassRegistry::Dynamic(const EngineObject* object, const ClassInfo* fallback) const {
    if (!object) return fallback;
    // An undeclared derived type gives the fallback; its bases are not tried.
    if (const ClassInfo* exact = Find(std::type_index(typeid(*object)))) return exact;
    return fallback;
}

bool LoadRecordFields(void* record, const ClassInfo* cls, const nlohmann::json& value, TemplateRefs& refs,
                      std::string& error) {
    if (!value.is_object()) {
        error = "expected an object for " + cls->name;
        return false;
    }
    for (auto& [key, v] : value.items()) {
        const FieldInfo* f = cls->FindField(key);
        if (!f || !f->load) continue;  // unknown keys are ignored, as in object templates
        if (!f->load(record, v, refs, error)) {
            // Fields loaded before the failure keep their new values.
            error = key + ": " + error;
            return false;
        }
    }
    return true;
}

}  // namespace lumo::engine
