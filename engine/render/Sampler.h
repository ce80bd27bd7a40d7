// Texel reads shared by the rasteriser and the textures: bytes to floats and back
// (round to nearest), and clamped bilinear sampling of mip 0.
#pragma once

#include <cmath>
#include <cstdint>

#include "engine/render/Texture.h"

namespace lumo::engine {

struct ByteTable {
    float v[256];
    constexpr ByteTable() : v() {
        for (int i = 0; i < 256; ++i) v[i] = static_cast<float>(i) / 255.0f;
    }
};
inline constexpr ByteTable kByteToFloat{};

// 0..1 to a byte, rounded to nearest; NaN and below 0 give 0.
inline uint8_t ToByte(float x) {
    if (!(x > 0.0f)) return 0;
    if (x >= 1.0f) return 255;
    return static_cast<uint8_t>(x * 255.0f + 0.5f);
}

// A sample position this close to a texel centre reads that texel alone, so a
// 1:1 copy is exact whatever rounding the interpolation left behind.
inline constexpr float kCentreSnap = 1.0f / 512.0f;

inline void Texel(const TexelView& t, int x, int y, float out[4]) {
    const uint8_t* p = t.data + (static_cast<size_t>(y) * static_cast<size_t>(t.width) + static_cast<size_t>(x)) * 4;
    out[0] = kByteToFloat.v[p[t.order.r]];
    out[1] = kByteToFloat.v[p[t.order.g]];
    out[2] = kByteToFloat.v[p[t.order.b]];
    out[3] = kByteToFloat.v[p[t.order.a]];
}

// floor for |x| below 2^31 without a library call.
inline float FastFloor(float x) {
    const float t = static_cast<float>(static_cast<int>(x));
    return t > x ? t - 1.0f : t;
}

// The four texels around (u, v) and the weights between them (0 at a texel
// centre, within kCentreSnap), clamped at the edges. Positions far outside only
// clamp; the integer conversions stay in range.
struct Taps {
    int x0, x1, y0, y1;
    float fx, fy;
};
inline Taps BilinearTaps(const TexelView& t, float u, float v) {
    const float limit = 1.0e8f;
    const float fxPos = u * static_cast<float>(t.width) - 0.5f, fyPos = v * static_cast<float>(t.height) - 0.5f;
    const float x = fxPos < -limit ? -limit : (fxPos > limit ? limit : fxPos);
    const float y = fyPos < -limit ? -limit : (fyPos > limit ? limit : fyPos);
    auto clampi = [](int i, int n) { return i < 0 ? 0 : (i >= n ? n - 1 : i); };
    float x0f = FastFloor(x), y0f = FastFloor(y);
    float fx = x - x0f, fy = y - y0f;
    if (fx < kCentreSnap) fx = 0.0f;
    else if (fx > 1.0f - kCentreSnap) fx = 0.0f, x0f += 1.0f;
    if (fy < kCentreSnap) fy = 0.0f;
    else if (fy > 1.0f - kCentreSnap) fy = 0.0f, y0f += 1.0f;
    if (t.filter == FilterMode::Point) {
        // The nearest texel: a weight of one half or more moves to the next.
        if (fx >= 0.5f) x0f += 1.0f;
        if (fy >= 0.5f) y0f += 1.0f;
        fx = fy = 0.0f;
    }
    const int ix = static_cast<int>(x0f), iy = static_cast<int>(y0f);
    return Taps{clampi(ix, t.width), clampi(ix + 1, t.width), clampi(iy, t.height), clampi(iy + 1, t.height), fx, fy};
}

// RGBA at (u, v): v = 0 is the bottom edge; clamped at the edges. An empty view
// reads transparent black.
inline void Sample(const TexelView& t, float u, float v, float out[4]) {
    if (t.Empty() || !std::isfinite(u) || !std::isfinite(v)) {
        out[0] = out[1] = out[2] = out[3] = 0.0f;
        return;
    }
    const Taps k = BilinearTaps(t, u, v);
    float a[4];
    Texel(t, k.x0, k.y0, a);
    if (k.fx == 0.0f && k.fy == 0.0f) {
        for (int i = 0; i < 4; ++i) out[i] = a[i];
        return;
    }
    float b[4], c[4], d[4];
    Texel(t, k.x1, k.y0, b);
    Texel(t, k.x0, k.y1, c);
    Texel(t, k.x1, k.y1, d);
    for (int i = 0; i < 4; ++i) {
        const float bottom = a[i] + (b[i] - a[i]) * k.fx;
        const float top = c[i] + (d[i] - c[i]) * k.fx;
        out[i] = bottom + (top - bottom) * k.fy;
    }
}

}  // namespace lumo::engine
