// Texture2D: an RGBA8 picture decoded from a PNG or JPEG payload. Rows run from the
// top of the picture down, four bytes per pixel.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/bundles/Asset.h"

namespace lumo::engine {

class Texture2D : public Asset {
public:
    Texture2D(std::string name, int width, int height, std::vector<uint8_t> pixels);

    // Decodes a PNG or JPEG file. Null, with the decoder's reason, when it cannot.
    static std::unique_ptr<Texture2D> Decode(std::string name, std::string_view payload, std::string& reason);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // width * height * 4 bytes.
    const std::vector<uint8_t>& Pixels() const { return m_pixels; }

private:
    int m_width;
    int m_height;
    std::vector<uint8_t> m_pixels;
};

}  // namespace lumo::engine
