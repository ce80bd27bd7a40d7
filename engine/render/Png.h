// PNG out: pictures of the rendering core written as files, top row first as
// picture files are, whatever the texture's row order and format.
#pragma once

#include <cstdint>
#include <string>

namespace lumo::engine {

class RenderTexture;
class Texture;

// RGBA PNG bytes of the texture (Texture2D or RenderTexture). False for an empty one.
bool EncodePng(const Texture& texture, std::string& out);
// Writes the PNG atomically; false with a reason.
bool WritePng(const Texture& texture, const std::string& path, std::string* error = nullptr);

}  // namespace lumo::engine
