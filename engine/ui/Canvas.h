// Canvas: the root of a UI tree and how it meets the screen. A screen-space
// canvas (overlay, or through a world camera) covers the whole screen: its
// RectTransform is sized to the screen divided by the scale factor and its
// Transform is placed and scaled so that world units are screen pixels from the
// bottom-left. Overlay canvases are drawn over camera canvases; within each kind
// a higher sorting order is drawn later, ties in creation order. A canvas below
// another canvas is part of that canvas's tree.
#pragma once

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/EngineObject.h"

namespace lumo::engine {

class RectTransform;

enum class RenderMode { ScreenSpaceOverlay = 0, ScreenSpaceCamera = 1, WorldSpace = 2 };

class Canvas : public Component {
public:
    RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
    // The camera a ScreenSpaceCamera canvas is shown through (any camera component).
    Handle<Component> worldCamera;
    int sortingOrder = 0;

    // No canvas above this one.
    bool IsRootCanvas() const;
    Canvas* RootCanvas();
    // The canvas scaler's factor on this object, 1 without one.
    float ScaleFactor() const;
    // Sizes and places the canvas's own rectangle (root screen-space canvases only).
    void ApplyScreen(RectTransform& rect) const;
    // Root canvases of the world, in drawing order (bottom first).
    static std::vector<Canvas*> RootsInOrder(World& world);

protected:
    void OnCreated() override;
};

// Makes a canvas catch pointer events: graphics of a root canvas without an
// enabled raycaster are drawn but never hit.
class GraphicRaycaster : public Component {};

}  // namespace lumo::engine
