/*
 * Builds, reads and compares the typed values passed to and from native calls. Each factory sets
 * the type tag together with the matching variant alternative, and the typed reads rely on that
 * pairing: they check the tag, then fetch the alternative. Descriptor turns the same tag into the
 * text from which signatures are put together.
 */
#include "engine/native/NativeValue.h"

#include <algorithm>

#include "engine/native/NativeError.h"

namespace lumo::engine {

std::string_view NativeTypeName(NativeType type) {
    switch (type) {
        case NativeType::Void: return "void";
        case NativeType::Boolean: return "boolean";
        case NativeType::Int: return "int";
        case NativeType::Long: return "long";
        case NativeType::Float: return "float";
        case NativeType::String: return "String";
        case NativeType::Object: return "Object";
    }
    // Reached only by a value outside the enumerators, such as one made by a cast.
    return "?";
}

NativeValue NativeValue::Boolean(bool v) {
    NativeValue n;
    n.m_type = NativeType::Boolean;
    n.m_value = v;
    return n;
}

NativeValue NativeValue::Int(int32_t v) {
    NativeValue n;
    n.m_type = NativeType::Int;
    n.m_value = v;
    return n;
}

NativeValue NativeValue::Long(int64_t v) {
    NativeValue n;
    n.m_type = NativeType::Long;
    n.m_value = v;
    return n;
}

NativeValue NativeValue::Float(float v) {
    NativeValue n;
    n.m_type = NativeType::Float;
    n.m_value = v;
    return n;
}

NativeValue NativeValue::String(std::optional<std::string> v) {
    NativeValue n;
    n.m_type = NativeType::String;
    // Stores the optional itself even when it is empty, so a null String still differs from void,
    // which holds monostate.
    n.m_value = std::move(v);
    return n;
}

NativeValue NativeValue::Object(std::shared_ptr<NativeObject> v, std::string className) {
    NativeValue n;
    n.m_type = NativeType::Object;
    // A live object's own class name overrides the argument. It has to be read before v is moved
    // into the variant below.
    if (v) className = v->ClassName();
    // A null object given no class name still needs one for its descriptor, hence the general
    // fallback.
    n.m_className = className.empty() ? "java.lang.Object" : std::move(className);
    n.m_value = std::move(v);
    return n;
}

bool NativeValue::IsNull() const {
    if (m_type == NativeType::String) return !std::get<std::optional<std::string>>(m_value).has_value();
    if (m_type == NativeType::Object) return std::get<std::shared_ptr<NativeObject>>(m_value) == nullptr;
    return false;
}

namespace {
// Shared by the typed reads; AsInt on a long throws "native result is long, not int".
[[noreturn]] void Mismatch(NativeType want, NativeType have) {
    throw NativeError("native result is " + std::string(NativeTypeName(have)) + ", not " + std::string(NativeTypeName(want)));
}
}  // namespace

bool NativeValue::AsBoolean() const {
    // Checking the tag first gives callers a NativeError with a readable message; std::get alone
    // would throw std::bad_variant_access.
    if (m_type != NativeType::Boolean) Mismatch(NativeType::Boolean, m_type);
    return std::get<bool>(m_value);
}

int32_t NativeValue::AsInt() const {
    if (m_type != NativeType::Int) Mismatch(NativeType::Int, m_type);
    return std::get<int32_t>(m_value);
}

int64_t NativeValue::AsLong() const {
    if (m_type != NativeType::Long) Mismatch(NativeType::Long, m_type);
    return std::get<int64_t>(m_value);
}

float NativeValue::AsFloat() const {
    if (m_type != NativeType::Float) Mismatch(NativeType::Float, m_type);
    return std::get<float>(m_value);
}

// The reference points into this value, so it must not outlive it.
const std::optional<std::string>& NativeValue::AsString() const {
    if (m_type != NativeType::String) Mismatch(NativeType::String, m_type);
    return std::get<std::optional<std::string>>(m_value);
}

const std::shared_ptr<NativeObject>& NativeValue::AsObject() const {
    if (m_type != NativeType::Object) Mismatch(NativeType::Object, m_type);
    return std::get<std::shared_ptr<NativeObject>>(m_value);
}

std::string NativeValue::Descriptor() const {
    switch (m_type) {
        case NativeType::Void: return "V";
        case NativeType::Boolean: return "Z";
        case NativeType::Int: return "I";
        case NativeType::Long: return "J";
        case NativeType::Float: return "F";
        case NativeType::String: return "Ljava/lang/String;";
        case NativeType::Object: {
            std::string slashed = m_className;
            // Class names are kept with dots but descriptors use slashes: "java.util.HashMap"
            // becomes "Ljava/util/HashMap;".
            std::replace(slashed.begin(), slashed.end(), '.', '/');
            return "L" + slashed + ";";
        }
    }
    return "V";
}

// Objects are equal only when they are the same instance, and two null objects differ if their
// class names do. A float NaN is unequal even to itself.
bool NativeValue::operator==(const NativeValue& other) const {
    return m_type == other.m_type && m_value == other.m_value && m_className == other.m_className;
}

}  // namespace lumo::engine
