// Rows of the plain program (see Raster.cpp) sixteen pixels a step with 512-bit
// vectors, one pixel a lane. Every lane does the scalar path's float operations
// in the same order, so the bytes written are the same; the rasteriser uses these
// only where the CPU has the instructions (WideAvailable).
#pragma once

#include <cstdint>

#include "engine/render/Texture.h"

namespace lumo::engine {

// The plain program's constants for one draw.
struct WidePlain {
    float color[4] = {1.0f, 1.0f, 1.0f, 1.0f};  // "_Color" or the vertex colour
    float factorA = 1.0f, alpha = 1.0f, cutoff = 0.0f;
    int blendSrc = 5, blendDst = 10;  // each 0, 1, 5 or 10
};

// The CPU runs the wide rows, and they are switched on (tests switch them off to
// compare with the scalar path).
bool WideAvailable();
void SetWidePathEnabled(bool enabled);

// `n` pixels from `dst`, the texel of each read at the same index of `texels`.
void WideAlignedRow(const WidePlain& k, const uint8_t* texels, ChannelOrder order, uint8_t* dst, int n);
// `n` pixels from `dst` shaded with a white texel (no base texture).
void WideWhiteRow(const WidePlain& k, uint8_t* dst, int n);
// Pixels i0 .. i0 + n - 1 of a row whose first pixel is at `dst`, each sampling
// `t` bilinearly at u = u0 + ux * px + uy * py, v = v0 + vx * px + vy * py with
// px = i + 0.5 - ax. False (nothing drawn) when the texture is too large for
// 32-bit texel indices or filters by the nearest texel.
bool WideSampledRow(const WidePlain& k, const TexelView& t, float u0, float ux, float uy, float v0, float vx, float vy,
                    float ax, float py, int i0, int n, uint8_t* dst);

}  // namespace lumo::engine
