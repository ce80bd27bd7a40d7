// Helpers for the bundle tests: small real pictures and sounds, and a fixture that
// leaves the engine's store of loaded objects empty after each test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <stb_image_write.h>

#include "engine/bundles/AssetStore.h"

namespace lumo::engine::test {

inline void AppendBytes(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<size_t>(size));
}

// A PNG of these RGBA pixels (rows from the top).
inline std::string MakePng(int width, int height, const std::vector<uint8_t>& rgba) {
    std::string out;
    stbi_write_png_to_func(AppendBytes, &out, width, height, 4, rgba.data(), width * 4);
    return out;
}

// A JPEG filled with one RGB colour.
inline std::string MakeJpeg(int width, int height, uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> rgb;
    for (int i = 0; i < width * height; ++i) rgb.insert(rgb.end(), {r, g, b});
    std::string out;
    stbi_write_jpg_to_func(AppendBytes, &out, width, height, 3, rgb.data(), 95);
    return out;
}

// A gray JPEG filled with one level.
inline std::string MakeGrayJpeg(int width, int height, uint8_t level) {
    std::vector<uint8_t> gray(static_cast<size_t>(width) * height, level);
    std::string out;
    stbi_write_jpg_to_func(AppendBytes, &out, width, height, 1, gray.data(), 95);
    return out;
}

// A short mono 8-bit WAV file.
inline std::string MakeWav() {
    const std::string samples(16, '\x80');
    auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    return "RIFF" + u32(36 + uint32_t(samples.size())) + "WAVE" + "fmt " + u32(16) + u16(1) + u16(1) + u32(8000) +
           u32(8000) + u16(1) + u16(8) + "data" + u32(uint32_t(samples.size())) + samples;
}

class BundleTest : public ::testing::Test {
protected:
    void TearDown() override { AssetStore::Shared().DestroyAll(); }
};

}  // namespace lumo::engine::test
