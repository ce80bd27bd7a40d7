/*
 * Turns native calls into the JSON of the call log. CallRecordJson lays out one record and sends
 * each argument, and the result when there is no error, through NativeValueJson, which puts a type
 * tag on the value. The ordered JSON type keeps keys as inserted, so the order of the assignments
 * is the order in the log.
 */
#include "platform/CallRecord.h"

#include "platform/StandInHashMap.h"

namespace lumo::platform {

using engine::NativeType;

nlohmann::ordered_json NativeValueJson(const engine::NativeValue& v) {
    using J = nlohmann::ordered_json;
    J j;
    switch (v.Type()) {
        case NativeType::Void: j["type"] = "void"; break;
        case NativeType::Boolean: j = {{"type", "boolean"}, {"value", v.AsBoolean()}}; break;
        case NativeType::Int: j = {{"type", "int"}, {"value", v.AsInt()}}; break;
        case NativeType::Long: j = {{"type", "long"}, {"value", v.AsLong()}}; break;
        case NativeType::Float: j = {{"type", "float"}, {"value", v.AsFloat()}}; break;
        case NativeType::String:
            // A null string becomes JSON null and an empty one becomes "", so the log keeps them
            // apart.
            j["type"] = "String";
            j["value"] = v.AsString() ? J(*v.AsString()) : J(nullptr);
            break;
        case NativeType::Object: {
            // The class comes from the value and not from the object, so a null object still shows
            // its type.
            j["type"] = v.ObjectClass();
            const auto& o = v.AsObject();
            if (!o) {
                j["value"] = nullptr;
            } else if (auto* map = dynamic_cast<const StandInHashMap*>(o.get())) {
                // Made an object explicitly, so a map without entries prints as {} and not as
                // null.
                J entries = J::object();
                for (auto& [k, val] : map->Entries()) entries[k] = val ? J(*val) : J(nullptr);
                j["value"] = std::move(entries);
            } else {
                j["value"] = o->ClassName();
            }
            break;
        }
    }
    return j;
}

nlohmann::ordered_json CallRecordJson(const CallRecord& r) {
    nlohmann::ordered_json j;
    j["frame"] = r.frame;
    j["kind"] = r.kind;
    j["class"] = r.className;
    j["method"] = r.method;
    j["signature"] = r.signature;
    // Likewise an explicit array: a call without arguments logs [].
    nlohmann::ordered_json args = nlohmann::ordered_json::array();
    for (auto& a : r.args) args.push_back(NativeValueJson(a));
    j["args"] = std::move(args);
    // Exactly one of "error" and "result" appears.
    if (r.error)
        j["error"] = *r.error;
    else
        j["result"] = NativeValueJson(r.result);
    return j;
}

}  // namespace lumo::platform
