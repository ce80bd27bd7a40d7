/*
 * Converts a texture to tightly packed RGBA rows, top row first, and has stb_image_write encode
 * them into a string. Writing a file encodes in memory first, so a texture without pixels fails
 * before the path is touched.
 */
#include "engine/render/Png.h"

#include <vector>

#include <stb_image_write.h>

#include "engine/files/FileUtil.h"
#include "engine/render/Texture.h"

namespace lumo::engine {
namespace {
// The encoder may hand over its output in several pieces, so each is added to the end.
void Append(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<size_t>(size));
}
}  // namespace

bool EncodePng(const Texture& texture, std::string& out) {
    const TexelView v = texture.View();
    if (v.Empty()) return false;
    const size_t row = static_cast<size_t>(v.width) * 4;
    std::vector<uint8_t> rgba(row * static_cast<size_t>(v.height));
    for (int y = 0; y < v.height; ++y) {
        const uint8_t* s = v.data + static_cast<size_t>(y) * row;
        // Rows are flipped here: with a height of 4, source row 0 goes to row 3.
        uint8_t* d = rgba.data() + static_cast<size_t>(v.height - 1 - y) * row;
        for (int x = 0; x < v.width; ++x, s += 4, d += 4)
            d[0] = s[v.order.r], d[1] = s[v.order.g], d[2] = s[v.order.b], d[3] = s[v.order.a];
    }
    // Emptied only once there is something to encode; an empty texture leaves the caller's string
    // alone.
    out.clear();
    return stbi_write_png_to_func(Append, &out, v.width, v.height, 4, rgba.data(), static_cast<int>(row)) != 0;
}

bool WritePng(const Texture& texture, const std::string& path, std::string* error) {
    std::string bytes;
    if (!EncodePng(texture, bytes)) {
        if (error) *error = "nothing to write: the texture has no pixels";
        return false;
    }
    return WriteFileAtomic(path, bytes, error);
}

}  // namespace lumo::engine
