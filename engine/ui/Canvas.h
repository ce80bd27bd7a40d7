// Canvas: the root of a UI tree and how it meets the screen. A screen-space
// canvas (overlay, or through a world camera) covers the whole screen: its
// RectTransform is sized to the screen divided by the scale factor and its
// Transform is placed and scaled so that world units are screen pixels from the
// bottom-left. Overlay canvases are drawn over camera canvases; within each kind
// a higher sorting order is drawn later, ties in creation order. A canvas below
// another canvas is part of that canvas's tree, unless it overrides sorting: then
// it draws (and is hit) in its own place among the root canvases, by its own
// sorting layer and order.
#pragma once

#include <string>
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
    // A nested canvas that overrides sorting takes its own sorting layer and order.
    bool overrideSorting = false;
    std::string sortingLayerName = "Default";

    // No canvas above this one.
    bool IsRootCanvas() const;
    Canvas* RootCanvas();
    // The canvas whose place this one is drawn in: itself when it is a root or
    // overrides sorting, else the nearest such canvas above.
    Canvas* SortingCanvas();
    bool IsSortingRoot() const { return overrideSorting || IsRootCanvas(); }
    // The sorting layer's place in the order of sorting layers.
    int SortingLayerIndex() const;
    // The canvas scaler's factor on this object, 1 without one.
    float ScaleFactor() const;
    // Sizes and places the canvas's own rectangle (root screen-space canvases only).
    void ApplyScreen(RectTransform& rect) const;
    // Root canvases of the world, in drawing order (bottom first).
    static std::vector<Canvas*> RootsInOrder(World& world);
    // Root canvases and the nested ones that override sorting, bottom first:
    // camera and world canvases (by camera depth) before overlays, then by
    // sorting layer, sorting order and place in the hierarchy.
    static std::vector<Canvas*> SortingCanvasesInOrder(World& world);

protected:
    void OnCreated() override;
};

// Makes a canvas catch pointer events: it hits the graphics whose nearest canvas
// is its own; graphics of a canvas without an enabled raycaster are drawn but
// never hit (a nested canvas needs its own).
class GraphicRaycaster : public Component {};

}  // namespace lumo::engine
