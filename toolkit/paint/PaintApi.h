// The painting toolkit as scripts see it.
#pragma once

namespace lumo {

// Declares LumoPainter, LumoRenderTexturePainter, LumoResizePainterQuad,
// LumoPaint3D, both checkers with their records, and EraseColor (once).
void DeclarePaintApi();

}  // namespace lumo
