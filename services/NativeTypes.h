// Result descriptors of the native signatures the adapters use.
#pragma once

namespace lumo::native {

inline constexpr const char* kVoid = "V";
inline constexpr const char* kBoolean = "Z";
inline constexpr const char* kInt = "I";
inline constexpr const char* kLong = "J";
inline constexpr const char* kFloat = "F";
inline constexpr const char* kString = "Ljava/lang/String;";

}  // namespace lumo::native
