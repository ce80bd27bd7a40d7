// NativeValue: one typed value crossing the native-call interface: boolean, int
// (32-bit), long (64-bit), float, String (which may be null) or an object
// reference (which may be null). Int and long never convert into each other.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "engine/native/NativeObject.h"

namespace lumo::engine {

enum class NativeType { Void, Boolean, Int, Long, Float, String, Object };

// "void", "boolean", "int", "long", "float", "String", "Object".
std::string_view NativeTypeName(NativeType type);

class NativeValue {
public:
    // The void value (a method without result).
    NativeValue() = default;
    static NativeValue Boolean(bool v);
    static NativeValue Int(int32_t v);
    static NativeValue Long(int64_t v);
    static NativeValue Float(float v);
    // Nullopt is the null String.
    static NativeValue String(std::optional<std::string> v);
    // A possibly null object; `className` (dots) names its type when it is null.
    static NativeValue Object(std::shared_ptr<NativeObject> v, std::string className = {});

    NativeType Type() const { return m_type; }
    bool IsVoid() const { return m_type == NativeType::Void; }
    // A null String or a null object.
    bool IsNull() const;

    // Typed reads: throw NativeError when the value holds another type.
    bool AsBoolean() const;
    int32_t AsInt() const;
    int64_t AsLong() const;
    float AsFloat() const;
    const std::optional<std::string>& AsString() const;
    const std::shared_ptr<NativeObject>& AsObject() const;
    // The object's class name (dots); empty for other types.
    const std::string& ObjectClass() const { return m_className; }

    // The type descriptor of the native signature: "Z", "I", "J", "F", "V",
    // "Ljava/lang/String;" or "L<class with slashes>;".
    std::string Descriptor() const;

    bool operator==(const NativeValue& other) const;

private:
    NativeType m_type = NativeType::Void;
    std::variant<std::monostate, bool, int32_t, int64_t, float, std::optional<std::string>, std::shared_ptr<NativeObject>>
        m_value;
    std::string m_className;
};

}  // namespace lumo::engine
