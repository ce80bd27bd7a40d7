// CanvasScaler: the scale factor of its canvas. ScaleWithScreenSize compares the
// screen with a reference resolution and blends the width and height ratios in
// log space by `matchWidthOrHeight` (0 width, 1 height).
#pragma once

#include <glm/glm.hpp>

#include "engine/core/Component.h"

namespace lumo::engine {

class CanvasScaler : public Component {
public:
    enum class ScaleMode { ConstantPixelSize = 0, ScaleWithScreenSize = 1 };
    enum class ScreenMatchMode { MatchWidthOrHeight = 0, Expand = 1, Shrink = 2 };

    ScaleMode uiScaleMode = ScaleMode::ConstantPixelSize;
    float scaleFactor = 1.0f;  // ConstantPixelSize
    glm::vec2 referenceResolution{800.0f, 600.0f};
    ScreenMatchMode screenMatchMode = ScreenMatchMode::MatchWidthOrHeight;
    float matchWidthOrHeight = 0.0f;

    // The factor for a screen of w x h pixels; never 0 or negative.
    float FactorFor(int w, int h) const;
};

}  // namespace lumo::engine
