/*
 * Turns a screen size in pixels into one UI scale factor, falling back to 1 when the result is not
 * a positive finite number.
 */
#include "engine/ui/CanvasScaler.h"

#include <algorithm>
#include <cmath>

namespace lumo::engine {

float CanvasScaler::FactorFor(int w, int h) const {
    float f = scaleFactor;
    if (uiScaleMode == ScaleMode::ScaleWithScreenSize && referenceResolution.x > 0 && referenceResolution.y > 0 &&
        w > 0 && h > 0) {
        float rw = static_cast<float>(w) / referenceResolution.x;
        float rh = static_cast<float>(h) / referenceResolution.y;
        switch (screenMatchMode) {
        case ScreenMatchMode::MatchWidthOrHeight: {
            float m = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
            // With rw 2, rh 8 and m 0.5 the exponent is 0.5 + 1.5 = 2, so f is 4.
            f = std::pow(2.0f, std::log2(rw) * (1.0f - m) + std::log2(rh) * m);
            break;
        }
        case ScreenMatchMode::Expand: f = std::min(rw, rh); break;
        case ScreenMatchMode::Shrink: f = std::max(rw, rh); break;
        }
    }
    return (f > 0.0f && std::isfinite(f)) ? f : 1.0f;
}

}  // namespace lumo::engine
