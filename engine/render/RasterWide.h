// Rows of the plain program (see Raster.cpp) sixteen pixels a step with 512-bit
// vectors, one pixel a lane. Every lane does the scalar path's float operations
// in the same order, so the bytes written are the same; the rasteriser uses these
// only where the CPU has the instructions (WideAvailable).
#pragma once

#include <cstdint>
#include <vector>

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
// The byte tables (CPUs with AVX-512 VBMI) on or off: off, the wide rows shade
// every pixel (what CPUs without the instructions run; tests compare both).
void SetByteTablesEnabled(bool enabled);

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

// The texel columns and weights of a row's pixels when u does not change along
// a column (no rotation): worked out once for a draw, read by every row.
struct WideColumns {
    std::vector<int32_t> x0, x1;
    std::vector<float> fx;
    std::vector<uint16_t> finite;  // a group of 16 pixels: which have a finite u
    // How a group of 16 reads its texels: its columns run one to one from `first`
    // (Straight), lie within 32 columns from `first` (Near), or anywhere (Gather).
    enum Kind : uint8_t { Straight, Near, Gather };
    std::vector<int32_t> first;
    std::vector<Kind> kind;
    int n = 0;
    int xlo = 0, xhi = -1;  // the texel columns read
    // Set by WidePrepareTexels: the channels (r, g, b, a) whose texels in the rows
    // read all hold one byte, that byte's value, and whether every texel read is
    // one pixel (`source`, as stored) with every coordinate finite.
    bool uniform[4] = {false, false, false, false};
    float value[4] = {0, 0, 0, 0};
    bool constant = false;
    uint32_t source = 0;
    size_t pixels = 0;  // the draw's
    uint64_t serial = 0;  // tells one draw's texel rows from another's
};
// False (nothing prepared) where WideSampledRow would refuse the texture.
bool WidePrepareColumns(const TexelView& t, float u0, float ux, float ax, int i0, int n, WideColumns& out);
// What WidePrepareTexels found in a block of texels, kept for the next draw of a
// batch (the texture cannot change within one): the stamps of a pen read the same block.
struct WideTexelLook {
    const uint8_t* data = nullptr;
    int width = 0, xlo = 0, xhi = -1, ylo = 0, yhi = -1;
    uint64_t differ = 0;
};
// Looks at the texels of rows ylo..yhi for uniform channels; false (none found)
// when the block holds far more texels than the draw's `pixels` read. `last`
// (may be null): the look of the draw before in the same batch, updated.
bool WidePrepareTexels(const TexelView& t, int ylo, int yhi, size_t pixels, WideColumns& c, WideTexelLook* last);
// One row of n pixels from `dst` reading texel rows y0 and y1 with weight fy between them.
void WideSampledColumnsRow(const WidePlain& k, const TexelView& t, const WideColumns& c, int y0, int y1, float fy,
                           uint8_t* dst);

}  // namespace lumo::engine
