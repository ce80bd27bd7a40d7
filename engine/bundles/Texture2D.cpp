#include "engine/bundles/Texture2D.h"

#include <climits>
#include <string>

#include <stb_image.h>

namespace lumo::engine {
namespace {
constexpr int kMaxSide = 16384;
}  // namespace

Texture2D::Texture2D(std::string name, int width, int height, std::vector<uint8_t> pixels)
    : Asset(std::move(name), AssetType::Texture), m_width(width), m_height(height), m_pixels(std::move(pixels)) {}

std::unique_ptr<Texture2D> Texture2D::Decode(std::string name, std::string_view payload, std::string& reason) {
    if (payload.empty() || payload.size() > static_cast<size_t>(INT_MAX)) {
        reason = payload.empty() ? "empty picture" : "picture too large";
        return nullptr;
    }
    const auto* data = reinterpret_cast<const stbi_uc*>(payload.data());
    const int length = static_cast<int>(payload.size());
    // Only PNG and JPEG are pictures here. stb would also take formats without a
    // signature (TGA), which lets any bytes pass as a picture.
    const bool png = payload.starts_with(std::string_view("\x89PNG\r\n\x1a\n", 8));
    const bool jpeg = payload.starts_with(std::string_view("\xff\xd8\xff", 3));
    if (!png && !jpeg) {
        reason = "not a PNG or JPEG picture";
        return nullptr;
    }
    int width = 0, height = 0, channels = 0;
    if (!stbi_info_from_memory(data, length, &width, &height, &channels)) {
        reason = std::string("picture does not decode: ") + stbi_failure_reason();
        return nullptr;
    }
    // A damaged header can claim a huge picture; refuse it before anything is allocated.
    if (width > kMaxSide || height > kMaxSide) {
        reason = "picture larger than " + std::to_string(kMaxSide) + " pixels a side";
        return nullptr;
    }
    stbi_uc* pixels = stbi_load_from_memory(data, length, &width, &height, &channels, 4);
    if (!pixels) {
        reason = std::string("picture does not decode: ") + stbi_failure_reason();
        return nullptr;
    }
    std::vector<uint8_t> rgba(pixels, pixels + static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    stbi_image_free(pixels);
    return std::make_unique<Texture2D>(std::move(name), width, height, std::move(rgba));
}

}  // namespace lumo::engine
