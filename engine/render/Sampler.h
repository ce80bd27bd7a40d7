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

// RGBA at (u, v): v = 0 is the bottom edge; clamped at the edges. An empty view
// reads transparent black.
inline void Sample(const TexelView& t, float u, float v, float out[4]) {
    if (t.Empty() || !std::isfinite(u) || !std::isfinite(v)) {
        out[0] = out[1] = out[2] = out[3] = 0.0f;
        return;
    }
    const float fxPos = u * static_cast<float>(t.width) - 0.5f;
    const float fyPos = v * static_cast<float>(t.height) - 0.5f;
    auto clampi = [](int i, int n) { return i < 0 ? 0 : (i >= n ? n - 1 : i); };
    if (t.filter == FilterMode::Point) {
        Texel(t, clampi(static_cast<int>(std::floor(fxPos + 0.5f)), t.width),
              clampi(static_cast<int>(std::floor(fyPos + 0.5f)), t.height), out);
        return;
    }
    // Positions far outside only clamp; keep the integer conversion in range.
    const float limit = 1.0e8f;
    float x = fxPos < -limit ? -limit : (fxPos > limit ? limit : fxPos);
    float y = fyPos < -limit ? -limit : (fyPos > limit ? limit : fyPos);
    float x0f = std::floor(x), y0f = std::floor(y);
    float fx = x - x0f, fy = y - y0f;
    if (fx < kCentreSnap) fx = 0.0f;
    else if (fx > 1.0f - kCentreSnap) fx = 0.0f, x0f += 1.0f;
    if (fy < kCentreSnap) fy = 0.0f;
    else if (fy > 1.0f - kCentreSnap) fy = 0.0f, y0f += 1.0f;
    const int x0 = clampi(static_cast<int>(x0f), t.width), x1 = clampi(static_cast<int>(x0f) + 1, t.width);
    const int y0 = clampi(static_cast<int>(y0f), t.height), y1 = clampi(static_cast<int>(y0f) + 1, t.height);
    float a[4];
    Texel(t, x0, y0, a);
    if (fx == 0.0f && fy == 0.0f) {
        for (int i = 0; i < 4; ++i) out[i] = a[i];
        return;
    }
    float b[4], c[4], d[4];
    Texel(t, x1, y0, b);
    Texel(t, x0, y1, c);
    Texel(t, x1, y1, d);
    for (int i = 0; i < 4; ++i) {
        const float bottom = a[i] + (b[i] - a[i]) * fx;
        const float top = c[i] + (d[i] - c[i]) * fx;
        out[i] = bottom + (top - bottom) * fy;
    }
}

}  // namespace lumo::engine
