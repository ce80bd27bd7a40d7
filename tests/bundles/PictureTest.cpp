// Pictures decoded by libpng and libjpeg-turbo: every stored kind to RGBA8 as the
// bytes say, and hostile bytes refused with a reason, never read past.
#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/bundles/Texture2D.h"
#include "tests/bundles/BundleTestSupport.h"

namespace lumo::engine::test {
namespace {

// A 2 x 1 PNG in libpng's `format` from `pixels`; `colormap` for palette kinds.
std::string WritePng(uint32_t format, const std::vector<uint8_t>& pixels, const std::vector<uint8_t>& colormap = {}) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = 2;
    image.height = 1;
    image.format = format;
    image.colormap_entries = static_cast<png_uint_32>(colormap.size() / 4);
    png_alloc_size_t size = 0;
    EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, colormap.data()));
    std::string out(size, '\0');
    EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, colormap.data()));
    out.resize(size);
    return out;
}

TEST(PictureDecode, EveryStoredKindBecomesRgba8AsStored) {
    const std::vector<uint8_t> palette = {10, 20, 30, 255, 200, 100, 50, 128};  // RGBA entries
    const std::vector<uint16_t> wide = {0x1234, 0xFF00, 0x0080, 0xFFFF, 0x8000, 0x4000};
    std::vector<uint8_t> wideBytes(reinterpret_cast<const uint8_t*>(wide.data()),
                                   reinterpret_cast<const uint8_t*>(wide.data()) + wide.size() * 2);
    struct Case {
        const char* name;
        std::string payload;
        std::vector<uint8_t> want;
    };
    const Case cases[] = {
        {"gray", WritePng(PNG_FORMAT_GRAY, {0, 200}), {0, 0, 0, 255, 200, 200, 200, 255}},
        {"gray and alpha", WritePng(PNG_FORMAT_GA, {7, 9, 250, 0}), {7, 7, 7, 9, 250, 250, 250, 0}},
        {"rgb", WritePng(PNG_FORMAT_RGB, {1, 2, 3, 4, 5, 6}), {1, 2, 3, 255, 4, 5, 6, 255}},
        {"rgba", WritePng(PNG_FORMAT_RGBA, {1, 2, 3, 4, 5, 6, 7, 8}), {1, 2, 3, 4, 5, 6, 7, 8}},
        {"palette with alpha", WritePng(PNG_FORMAT_RGBA_COLORMAP, {1, 0}, palette),
         {200, 100, 50, 128, 10, 20, 30, 255}},
        // 16 bits a channel: the high byte, as the file stores it, without gamma.
        {"16-bit rgb", WritePng(PNG_FORMAT_LINEAR_RGB, wideBytes), {0x12, 0xFF, 0x00, 255, 0xFF, 0x80, 0x40, 255}},
        {"gray jpeg", MakeGrayJpeg(2, 1, 90), {90, 90, 90, 255, 90, 90, 90, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string reason;
        auto texture = Texture2D::Decode(c.name, c.payload, reason);
        ASSERT_NE(texture, nullptr) << reason;
        EXPECT_EQ(texture->Width(), 2);
        EXPECT_EQ(texture->Height(), 1);
        ASSERT_EQ(texture->Pixels().size(), c.want.size());
        for (size_t i = 0; i < c.want.size(); ++i)
            EXPECT_NEAR(texture->Pixels()[i], c.want[i], c.payload[0] == '\xff' ? 2 : 0) << "byte " << i;
    }
}

// The inputs that broke the former decoder, and others of their kind: each is
// refused with a reason or decodes, and nothing is read or written out of bounds
// (the suite runs under the address and undefined-behaviour sanitizers).
TEST(PictureDecode, HostileBytesFailCleanly) {
    const std::string jpeg = MakeJpeg(16, 16, 10, 200, 30);
    const std::string png = MakePng(2, 1, {1, 2, 3, 4, 5, 6, 7, 8});
    auto without = [&](std::string bytes, unsigned char marker) {
        size_t at = bytes.find(std::string("\xff") + static_cast<char>(marker));
        if (at == std::string::npos) return bytes;
        size_t length = (static_cast<unsigned char>(bytes[at + 2]) << 8) | static_cast<unsigned char>(bytes[at + 3]);
        return bytes.erase(at, 2 + length);
    };
    std::string hugePng = png;
    hugePng[16] = 0x7f;  // width 0x7f000002 in the header (its checksum now wrong too)
    std::string hugeJpeg = jpeg;
    size_t sof = hugeJpeg.find("\xff\xc0");
    hugeJpeg[sof + 5] = hugeJpeg[sof + 6] = '\x7f';  // 32639 rows
    const std::pair<const char*, std::string> cases[] = {
        {"a short JPEG with only its table markers",
         std::string("\xff\xd8\xff\xc4\x00\x13\x00\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10", 20) + "\xff\xd9"},
        {"a JPEG without its quantisation tables", without(jpeg, 0xdb)},
        {"a JPEG without its Huffman tables", without(without(without(without(jpeg, 0xc4), 0xc4), 0xc4), 0xc4)},
        {"a JPEG cut after its header", jpeg.substr(0, jpeg.find("\xff\xda") + 4)},
        {"a JPEG header only", jpeg.substr(0, 3)},
        {"a JPEG that claims a huge size", hugeJpeg},
        {"a PNG that claims a huge size", hugePng},
        {"a PNG signature only", png.substr(0, 8)},
        {"a PNG cut in its data", png.substr(0, png.size() - 20)},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        std::string reason;
        auto texture = Texture2D::Decode(name, bytes, reason);
        if (!texture) {
            EXPECT_FALSE(reason.empty());
            continue;
        }
        EXPECT_EQ(texture->Pixels().size(), static_cast<size_t>(texture->Width()) * texture->Height() * 4);
    }
}

}  // namespace
}  // namespace lumo::engine::test
