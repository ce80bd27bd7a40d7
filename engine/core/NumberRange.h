// Numbers from scripts and content into C++ integers: a double converts only when
// it is finite and, truncated toward zero, inside the target's range. Anything
// else would be undefined behaviour, so callers refuse it with a clear error.
#pragma once

#include <cmath>
#include <limits>
#include <type_traits>

namespace lumo::engine {

template <class U>
bool FitsInteger(double d) {
    using I = typename std::conditional_t<std::is_enum_v<U>, std::underlying_type<U>, std::type_identity<U>>::type;
    using L = std::numeric_limits<I>;
    const double t = std::trunc(d);  // NaN stays NaN and fails both tests
    const double upper = std::ldexp(1.0, L::digits);  // 2^digits: the first value past the range
    return t < upper && t >= (L::is_signed ? -upper : 0.0);
}

// Whether a double is finite and converts to a float without overflow.
inline bool FitsFloat(double d) {
    return std::isfinite(d) && std::fabs(d) <= static_cast<double>(std::numeric_limits<float>::max());
}

}  // namespace lumo::engine
