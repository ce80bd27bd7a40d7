// RenderTexture: a drawing target. RGBA8, rows from the bottom up, with an
// optional depth buffer. It starts transparent black; changing its size
// reallocates it cleared; Release frees the pixels until it is drawn to again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/render/Texture.h"

namespace lumo::engine {

class RenderTexture : public Texture {
public:
    // `depthBits` 0 means no depth buffer. Sizes below 1 count as 1.
    RenderTexture(int width, int height, int depthBits = 0, TextureFormat format = TextureFormat::ARGB32);

    void SetWidth(int width);
    void SetHeight(int height);
    void SetSize(int width, int height);
    int DepthBits() const { return m_depthBits; }
    // The format the pixels were asked for; storage is always R, G, B, A bytes.
    TextureFormat Format() const { return m_format; }
    bool useMipMap = false;  // kept; only mip 0 exists

    bool IsCreated() const { return !m_pixels.empty(); }
    // Allocates cleared storage when it has none (drawing does this by itself).
    void Create();
    void Release();

    // R, G, B, A bytes, bottom row first; allocates when released.
    uint8_t* Data();
    const std::vector<uint8_t>& Pixels() const { return m_pixels; }
    // Depth values (0 near .. 1 far), one a pixel; empty without a depth buffer.
    std::vector<float>& Depth();

    void Clear(bool clearDepth, bool clearColor, const uint8_t rgba[4], float depth = 1.0f);

    TexelView View() const override;

private:
    void Reallocate();

    int m_depthBits;
    TextureFormat m_format;
    std::vector<uint8_t> m_pixels;
    std::vector<float> m_depth;
};

}  // namespace lumo::engine
