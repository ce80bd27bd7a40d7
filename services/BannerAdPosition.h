// BannerAdPosition: where the native ads manager lays the banner; passed as is.
#pragma once

#include <cstdint>

namespace lumo {

enum class BannerAdPosition : int32_t {
    kLayoutTopLeft = 160,
    kLayoutTopCenter = 161,
    kLayoutTopRight = 162,
    kLayoutCenterLeft = 163,
    kLayoutCenter = 164,
    kLayoutCenterRight = 165,
    kLayoutBottomLeft = 166,
    kLayoutBottomCenter = 167,
    kLayoutBottomRight = 168,
};

}  // namespace lumo
