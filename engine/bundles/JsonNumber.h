// A JSON number as a float: clamped, since converting an out-of-range double is undefined.
#pragma once

#include <algorithm>
#include <limits>

#include <nlohmann/json.hpp>

namespace lumo::engine {

inline float JsonFloat(const nlohmann::json& v) {
    constexpr double kMax = std::numeric_limits<float>::max();
    return static_cast<float>(std::clamp(v.get<double>(), -kMax, kMax));
}

}  // namespace lumo::engine
