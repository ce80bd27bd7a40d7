// AnalyticsType: bit flags of the analytics providers a session starts; combined
// as an int32_t.
#pragma once

#include <cstdint>

namespace lumo {

enum class AnalyticsType : int32_t {
    AT_UNKNOWN = 0,
    AT_FLURRY = 1,
    AT_NATIVE = 2,
    AT_GOOGLE = 4,
    AT_QUANTCAST = 8,
};

}  // namespace lumo
