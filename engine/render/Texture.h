// Texture: what a material can sample and a renderer can show. Pixels are stored
// with row 0 at the bottom (v = 0), four bytes a pixel; the format tag says the
// byte order of those four (RGBA32: R, G, B, A; ARGB32: A, R, G, B).
#pragma once

#include <cstdint>
#include <string>

#include "engine/bundles/Asset.h"

namespace lumo::engine {

enum class TextureFormat { RGBA32 = 4, ARGB32 = 5 };
// Point reads the nearest texel; Bilinear and Trilinear both sample mip 0 bilinearly.
enum class FilterMode { Point = 0, Bilinear = 1, Trilinear = 2 };

// Byte offsets of the channels inside one pixel.
struct ChannelOrder {
    uint8_t r, g, b, a;
};
constexpr ChannelOrder OrderOf(TextureFormat f) {
    return f == TextureFormat::ARGB32 ? ChannelOrder{1, 2, 3, 0} : ChannelOrder{0, 1, 2, 3};
}

// A read-only look at a texture's pixels for sampling; valid until the texture changes size.
struct TexelView {
    const uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    ChannelOrder order{0, 1, 2, 3};
    FilterMode filter = FilterMode::Bilinear;
    bool Empty() const { return !data || width <= 0 || height <= 0; }
};

class Texture : public Asset {
public:
    Texture(std::string name, int width, int height) : Asset(std::move(name), AssetType::Texture), m_width(width), m_height(height) {}

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    FilterMode filterMode = FilterMode::Bilinear;

    virtual TexelView View() const = 0;

protected:
    int m_width;
    int m_height;
};

}  // namespace lumo::engine
