// Texture2D: a picture in main memory, RGBA8 with rows from the bottom up
// (row 0 is v = 0). Decoded pictures are RGBA32; textures made at run time may be
// ARGB32, which only changes the byte order of their raw data.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Color.h"
#include "engine/render/Texture.h"

namespace lumo::engine {

// How sampling treats coordinates outside 0..1.
enum class TextureWrapMode { Repeat = 0, Clamp = 1 };

class Texture2D : public Texture {
public:
    // `pixels` holds width * height * 4 bytes in `format`, bottom row first; a
    // buffer of another size is replaced by transparent black.
    Texture2D(std::string name, int width, int height, std::vector<uint8_t> pixels,
              TextureFormat format = TextureFormat::RGBA32);
    // Transparent black.
    Texture2D(std::string name, int width, int height, TextureFormat format = TextureFormat::RGBA32);

    // Decodes a PNG or JPEG file into RGBA32, bottom row first. Null, with the
    // decoder's reason, when it cannot.
    static std::unique_ptr<Texture2D> Decode(std::string name, std::string_view payload, std::string& reason);
    // Turns decoder output (top row first) into the texture's row order, in place.
    static void FlipRows(std::vector<uint8_t>& pixels, int width, int height);

    TextureFormat Format() const { return m_format; }
    // The raw bytes: width * height * 4 in Format() order, bottom row first.
    const std::vector<uint8_t>& Pixels() const { return m_pixels; }
    std::vector<uint8_t>& MutablePixels() { return m_pixels; }

    // Pixel (x, y) from the bottom-left; coordinates outside are clamped to the edge.
    Color GetPixel(int x, int y) const;
    // Writes one pixel (rounded to 8 bits); outside the texture it does nothing.
    void SetPixel(int x, int y, Color c);
    // The colour at (u, v) with the texture's filter, clamped at the edges.
    Color GetPixelBilinear(float u, float v) const;
    // Marks the pixels as uploaded; pixels are drawn from main memory, so this only counts.
    void Apply() { ++m_applyCount; }
    int ApplyCount() const { return m_applyCount; }
    // A new texture with the same pixels, format and filter.
    std::unique_ptr<Texture2D> Clone(std::string name) const;

    TexelView View() const override;

    TextureWrapMode WrapMode() const { return m_wrapMode; }
    void SetWrapMode(TextureWrapMode mode) { m_wrapMode = mode; }
    // Whether scripts and readers may take its pixels; drawing always can.
    bool IsReadable() const { return m_readable; }
    void SetReadable(bool readable) { m_readable = readable; }
    // The pixels for a reader; throws std::runtime_error when the texture is not readable.
    const std::vector<uint8_t>& ReadPixels() const;

private:
    TextureWrapMode m_wrapMode = TextureWrapMode::Repeat;
    bool m_readable = true;
    TextureFormat m_format;
    std::vector<uint8_t> m_pixels;
    int m_applyCount = 0;
};

}  // namespace lumo::engine
