// The UI pass: every screen-space canvas drawn over the world in its order into
// the screen's RGBA8 pixels (rows bottom-up): images (colour alone or a sprite,
// simple or filled), raw images, and text glyphs, each with the alpha of its
// canvas groups, blended over what lies beneath. World-space canvases are not
// drawn. Main thread only.
#pragma once

namespace lumo::engine {

class World;
class RenderTexture;

// Draws the UI of `world` over the pixels already in `screen`.
void DrawUi(World& world, RenderTexture& screen);
// Adds DrawUi to the scene renderer's overlay passes, once per process.
void InstallUiPass();

}  // namespace lumo::engine
