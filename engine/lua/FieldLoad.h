// Loading declared fields from template JSON: plain values, vectors, colours,
// arrays, nested records, and references resolved by the template being built.
#pragma once

#include <string>
#include <type_traits>
#include <vector>

#include <glm/glm.hpp>
#include <nlohmann/json.hpp>

#include "engine/core/Color.h"
#include "engine/core/EngineObject.h"
#include "engine/lua/ClassInfo.h"
#include "engine/lua/LuaStack.h"
#include "engine/core/NumberRange.h"

namespace lumo::engine {

// Answers object and asset references met while loading one template.
class TemplateRefs {
public:
    // Virtual, so an implementation can be destroyed through a pointer to this interface.
    virtual ~TemplateRefs() = default;
    // `value` is a reference ({"object": "path"} or {"asset": "bundle/name"}); the
    // answer is of class `want` or derived. Null for JSON null; null with `error` set on failure.
    virtual EngineObject* Resolve(const nlohmann::json& value, const ClassInfo* want, std::string& error) = 0;
};

// Declared ahead of LoadJson because the two work in turns: LoadJson hands a nested record to this
// function, which calls the loader of each field.
bool LoadRecordFields(void* record, const ClassInfo* cls, const nlohmann::json& value, TemplateRefs& refs,
                      std::string& error);

// Picks one conversion at compile time from the field's type. False means failure, with the reason
// in error. Callers must pass error in empty, since the reference branches take any text in it as
// a failed lookup.
template <class F>
bool LoadJson(F& out, const nlohmann::json& v, TemplateRefs& refs, std::string& error) {
    using U = std::remove_cv_t<F>;
    auto number = [&](double& d) {
        if (!v.is_number()) {
            error = "expected a number";
            return false;
        }
        d = v.get<double>();
        return true;
    };
    // Reads up to n floats from an array by position or from an object by key. Missing entries
    // keep fill and extra ones are ignored: for a vec3, {"x": 2} gives (2, 0, 0).
    auto floats = [&](float* dst, size_t n, const char* const* keys, float fill) {
        // Filling comes first, so even a failed load overwrites dst.
        for (size_t i = 0; i < n; ++i) dst[i] = fill;
        auto one = [&](const nlohmann::json& x, float& to) {
            if (!x.is_number()) return error = "expected numbers", false;
            // Tested while still a double, because narrowing a value beyond float's range, such as
            // 1e39, is undefined.
            if (!FitsFloat(x.get<double>())) return error = "a number out of range", false;
            to = static_cast<float>(x.get<double>());
            return true;
        };
        if (v.is_array()) {
            for (size_t i = 0; i < n && i < v.size(); ++i)
                if (!one(v[i], dst[i])) return false;
            return true;
        }
        if (v.is_object()) {
            for (size_t i = 0; i < n; ++i)
                if (auto it = v.find(keys[i]); it != v.end() && !one(*it, dst[i])) return false;
            return true;
        }
        error = "expected an array or an object of numbers";
        return false;
    };
    // bool must come before the integer branch, since it is an integral type too and would
    // otherwise be read as a number.
    if constexpr (std::is_same_v<U, bool>) {
        if (!v.is_boolean()) return error = "expected true or false", false;
        out = v.get<bool>();
        return true;
    } else if constexpr (std::is_enum_v<U> || std::is_integral_v<U>) {
        double d = 0;
        if (!number(d)) return false;
        // Must precede the casts: converting a double that does not fit the target, such as 300 to
        // an 8-bit unsigned type, is undefined.
        if (!FitsInteger<U>(d)) return error = "a whole number in range expected", false;
        if constexpr (std::is_enum_v<U>)
            out = static_cast<U>(static_cast<std::underlying_type_t<U>>(d));
        else
            out = static_cast<U>(d);
        return true;
    } else if constexpr (std::is_floating_point_v<U>) {
        double d = 0;
        if (!number(d)) return false;
        if (!(std::is_same_v<U, float> ? FitsFloat(d) : std::isfinite(d))) return error = "a number out of range", false;
        out = static_cast<U>(d);
        return true;
    } else if constexpr (std::is_same_v<U, std::string>) {
        if (!v.is_string()) return error = "expected a string", false;
        out = v.get<std::string>();
        return true;
    } else if constexpr (std::is_same_v<U, glm::vec2>) {
        static const char* const k[] = {"x", "y"};
        return floats(&out.x, 2, k, 0.0f);
    } else if constexpr (std::is_same_v<U, glm::vec3>) {
        static const char* const k[] = {"x", "y", "z"};
        return floats(&out.x, 3, k, 0.0f);
    } else if constexpr (std::is_same_v<U, Color>) {
        static const char* const k[] = {"r", "g", "b", "a"};
        // Read into a temporary, so a failure leaves the old colour in place. The fill of 1 makes
        // an omitted alpha opaque.
        float c[4];
        if (!floats(c, 4, k, 1.0f)) return false;
        out = Color{c[0], c[1], c[2], c[3]};
        return true;
    } else if constexpr (IsHandle<U>::value) {
        using O = std::remove_pointer_t<decltype(out.Get())>;
        EngineObject* e = refs.Resolve(v, g_classOf<O>, error);
        // Null without an error is a JSON null, which clears the reference. The cast below relies
        // on Resolve answering an object of the wanted class.
        if (!e && !error.empty()) return false;
        out = U(e ? static_cast<O*>(e) : nullptr);
        return true;
    } else if constexpr (std::is_pointer_v<U> && std::is_base_of_v<EngineObject, std::remove_pointer_t<U>>) {
        using O = std::remove_pointer_t<U>;
        EngineObject* e = refs.Resolve(v, g_classOf<O>, error);
        if (!e && !error.empty()) return false;
        out = e ? static_cast<O*>(e) : nullptr;
        return true;
    } else if constexpr (IsStdVector<U>::value) {
        if (v.is_null()) {
            out.clear();
            return true;
        }
        if (!v.is_array()) return error = "expected an array", false;
        // Built aside and moved in at the end, so a bad element leaves the old list untouched.
        U items;
        for (size_t i = 0; i < v.size(); ++i) {
            typename U::value_type item{};
            // The index goes in front of the inner message, building a path: "speed: expected a
            // number" from element 2 becomes "[2] speed: expected a number".
            if (!LoadJson(item, v[i], refs, error)) return error = "[" + std::to_string(i) + "] " + error, false;
            items.push_back(std::move(item));
        }
        out = std::move(items);
        return true;
    } else if constexpr (std::is_class_v<U>) {
        // The pointer is null for a class that has not been declared, and there are then no fields
        // to load by.
        if (!g_classOf<U>) return error = "type cannot be loaded", false;
        // Loads in place, so members absent from the JSON keep their present values.
        return LoadRecordFields(&out, g_classOf<U>, v, refs, error);
    } else {
        // The condition depends on U, so it fires only when an unsupported type is actually used.
        static_assert(sizeof(U) == 0, "no template conversion for this type");
    }
}

}  // namespace lumo::engine
