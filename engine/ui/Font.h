// Fonts: the faces text is laid out and drawn with, through FreeType. A text
// uses the primary face, and for a code point the primary lacks, the fallback
// (the installed CJK font), so Chinese labels show whatever the primary is.
// Glyphs are loaded unhinted, so advances scale linearly with the size and a
// layout made in canvas units holds when drawn at the screen's scale.
// Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "engine/core/EngineObject.h"

namespace lumo::engine {

struct Glyph {
    float advance = 0.0f;  // pixels at the requested size
    int left = 0;          // bitmap offset from the pen, pixels right
    int top = 0;           // bitmap top above the baseline, pixels
    int width = 0, height = 0;
    std::vector<uint8_t> coverage;  // width * height, rows top-down
    bool found = false;             // false: no face has it (drawn as nothing)
};

struct LineMetrics {
    float ascender = 0.0f;  // above the baseline
    float descender = 0.0f; // below it (positive)
    float height = 0.0f;    // baseline to baseline
};

class FontLibrary {
public:
    // The library text uses, opened on first use from the configured paths.
    static FontLibrary& Default();
    // Where the primary and fallback faces come from (runner, tests). Reopens.
    static void Configure(std::string primary, std::string fallback, int fallbackIndex);
    // The installed defaults: DejaVu Sans and Noto Sans CJK (SC).
    static const char* kDefaultPrimary;
    static const char* kDefaultFallback;
    static constexpr int kDefaultFallbackIndex = 2;

    ~FontLibrary();
    bool HasFace() const;
    // The glyph of `cp` at `pixelSize`, from the primary face or the fallback; cached.
    const Glyph& GlyphFor(char32_t cp, float pixelSize, bool withBitmap);
    // Whether the primary face has the code point (false also without a primary).
    bool PrimaryHas(char32_t cp) const;
    LineMetrics Metrics(float pixelSize);

private:
    FontLibrary(std::string primary, std::string fallback, int fallbackIndex);
    struct Impl;
    std::unique_ptr<Impl> m;
};

}  // namespace lumo::engine

namespace lumo::engine {

// A font as an object scripts can hold: its name and the face file serving it.
class Font : public EngineObject {
public:
    Font(std::string name, std::string path) : m_name(std::move(name)), m_path(std::move(path)) {}
    const std::string& Name() const { return m_name; }
    const std::string& Path() const { return m_path; }
    // The engine's built-in "Arial.ttf", served from the configured primary face.
    static Font* Builtin();

private:
    std::string m_name;
    std::string m_path;
};

}  // namespace lumo::engine
