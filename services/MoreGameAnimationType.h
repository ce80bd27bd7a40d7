// MoreGameAnimationType: how the native more-games page appears.
#pragma once

#include <cstdint>

namespace lumo {

enum class MoreGameAnimationType : int32_t { MGAT_NORMAL = 0, MGAT_BOUNCE = 1, MGAT_EXPAND = 2 };

}  // namespace lumo
