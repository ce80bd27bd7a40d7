// Small helpers of the rendering tests: canvases, solid textures, pixel reads.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/bundles/Material.h"
#include "engine/bundles/Texture2D.h"
#include "engine/render/Graphics.h"
#include "engine/render/RenderTexture.h"

namespace lumo::engine::test {

using Rgba = std::array<int, 4>;

// Storage pixel (x, row from the bottom) of a render texture.
inline Rgba At(RenderTexture& t, int x, int row) {
    const uint8_t* p = t.Data() + (static_cast<size_t>(row) * t.Width() + x) * 4;
    return Rgba{p[0], p[1], p[2], p[3]};
}

inline std::unique_ptr<Texture2D> Solid(int w, int h, Color c, std::string name = "solid") {
    auto t = std::make_unique<Texture2D>(std::move(name), w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) t->SetPixel(x, y, c);
    return t;
}

inline void Fill(RenderTexture& t, Rgba c) {
    const uint8_t b[4] = {static_cast<uint8_t>(c[0]), static_cast<uint8_t>(c[1]), static_cast<uint8_t>(c[2]),
                          static_cast<uint8_t>(c[3])};
    t.Clear(false, true, b);
}

// Canvas pixel space of `t`: origin top-left, y down.
inline void PixelSpace(RenderTexture& t) {
    Graphics::SetActive(&t);
    Graphics::LoadPixelMatrix(0, static_cast<float>(t.Width()), static_cast<float>(t.Height()), 0);
}

// Counts the storage pixels equal to `c`.
inline int Count(RenderTexture& t, Rgba c) {
    int n = 0;
    for (int y = 0; y < t.Height(); ++y)
        for (int x = 0; x < t.Width(); ++x) n += At(t, x, y) == c;
    return n;
}

}  // namespace lumo::engine::test
