// The order in which canvases are drawn and hit: sorting canvases bottom first
// (Canvas::SortingCanvasesInOrder: roots, and nested canvases that override
// sorting), and inside each, depth first with parents before children and
// siblings in order, so later graphics lie on top.
//
// Screen points are pixels from the bottom-left. A screen-space canvas (overlay,
// or shown through a camera) puts its elements in screen pixels, so a screen
// point meets an element's plane straight along z whatever camera is named; a
// world-space canvas is met by the ray of its camera (the one given, else the
// canvas's worldCamera, else the main camera) through the point.
#pragma once

#include <vector>

#include <glm/glm.hpp>

#include "engine/core/EngineObject.h"

namespace lumo::engine {

class World;
class Graphic;
class Canvas;
class Camera;
class GraphicRaycaster;
class RectTransform;
class SceneObject;

// Active, enabled graphics of every screen-space canvas, bottom first.
std::vector<Graphic*> GraphicsInDrawOrder(World& world);
// The graphics of one canvas's tree, bottom first.
std::vector<Graphic*> GraphicsOf(Canvas& root);
// What a sorting canvas draws: its tree without the subtrees of nested canvases
// that override sorting, bottom first.
std::vector<Graphic*> GraphicsDrawnBy(Canvas& sortingCanvas);

// The world point on the rectangle's plane under the screen point; false when
// the plane is edge-on or behind the camera.
bool ScreenPointToWorldPointInRectangle(RectTransform& rect, glm::vec2 screen, const Camera* camera, glm::vec3& world);
// The same point in the rectangle's own space (the pivot at the origin).
bool ScreenPointToLocalPointInRectangle(RectTransform& rect, glm::vec2 screen, const Camera* camera, glm::vec2& local);

// Whether a screen point lies on the graphic's rectangle.
bool Covers(Graphic& graphic, glm::vec2 screen);

struct RaycastResult {
    Handle<Graphic> graphic;
    Handle<SceneObject> object;
    Handle<GraphicRaycaster> module;  // the ray caster that found it
    glm::vec3 worldPosition{0.0f};
    int sortingIndex = 0;  // place of its sorting canvas, bottom first
    int depth = 0;         // place in that canvas's drawing, bottom first
};

// Raycast targets under the screen point, topmost first: graphics with
// raycastTarget set, whose nearest canvas has an enabled GraphicRaycaster and
// whose canvas groups all block raycasts. Topmost is the later sorting canvas,
// then the later in its drawing. The world keeps the graphics' lists between
// casts and checks them against the tree at each cast, so a cast costs a pass
// over the kept values while nothing moved, and works out again only what did.
std::vector<RaycastResult> RaycastAllResults(World& world, glm::vec2 screen);
std::vector<Graphic*> RaycastAll(World& world, glm::vec2 screen);
// What one canvas's ray caster finds, topmost first.
std::vector<RaycastResult> Raycast(GraphicRaycaster& raycaster, glm::vec2 screen);

// The same two casts worked out afresh from the tree, graphic by graphic,
// without the kept lists: slow, and the reference the kept lists must agree with.
std::vector<RaycastResult> RaycastAllResultsAfresh(World& world, glm::vec2 screen);
std::vector<RaycastResult> RaycastAfresh(GraphicRaycaster& raycaster, glm::vec2 screen);

}  // namespace lumo::engine
