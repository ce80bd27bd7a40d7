// The order in which canvases are drawn and hit: root canvases bottom first
// (Canvas::RootsInOrder), and inside each, depth first with parents before
// children and siblings in order, so later graphics lie on top.
#pragma once

#include <vector>

#include <glm/glm.hpp>

namespace lumo::engine {

class World;
class Graphic;
class Canvas;

// Active, enabled graphics of every screen-space canvas, bottom first.
std::vector<Graphic*> GraphicsInDrawOrder(World& world);
// The graphics of one canvas's tree, bottom first.
std::vector<Graphic*> GraphicsOf(Canvas& root);

// Whether a screen point (pixels from the bottom-left) lies on the graphic's rectangle.
bool Covers(Graphic& graphic, glm::vec2 screen);
// Raycast targets under the screen point, topmost first: graphics with
// raycastTarget set, on a root canvas with an enabled GraphicRaycaster, whose
// canvas groups all block raycasts.
std::vector<Graphic*> RaycastAll(World& world, glm::vec2 screen);

}  // namespace lumo::engine
