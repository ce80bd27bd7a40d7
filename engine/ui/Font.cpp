/*
 * Opens up to two FreeType faces and serves glyphs and line metrics from them. One shared library
 * is built on first use from the configured paths and kept until Configure drops it. A glyph
 * request rounds its size to a quarter pixel, looks in the cache, and on a miss tries the primary
 * face and then the fallback. Without a usable face, glyphs come back as not found and metrics are
 * estimated from the size, so layout still gets numbers.
 */
#include "engine/ui/Font.h"

#include <cmath>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "engine/core/Log.h"

namespace lumo::engine {

const char* FontLibrary::kDefaultPrimary = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* FontLibrary::kDefaultFallback = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

namespace {

std::string g_primary = FontLibrary::kDefaultPrimary;
std::string g_fallback = FontLibrary::kDefaultFallback;
int g_fallbackIndex = FontLibrary::kDefaultFallbackIndex;
std::unique_ptr<FontLibrary>& Slot() {
    static std::unique_ptr<FontLibrary> lib;
    return lib;
}

// Sizes are kept to a sane range: a script's font size never reaches FreeType as 0 or huge.
float ClampSize(float s) { return std::isfinite(s) ? std::min(std::max(s, 1.0f), 1024.0f) : 1.0f; }
// Cache key size: quarter pixels.
int SizeKey(float s) { return static_cast<int>(std::lround(ClampSize(s) * 4.0f)); }

}  // namespace

// The cache key includes whether a bitmap was asked for, so a glyph loaded only for its advance is
// not returned for drawing.
struct FontLibrary::Impl {
    FT_Library ft = nullptr;
    FT_Face primary = nullptr;
    FT_Face fallback = nullptr;
    std::map<std::tuple<char32_t, int, bool>, Glyph> cache;

    FT_Face Open(const std::string& path, int index) {
        if (path.empty() || !ft) return nullptr;
        FT_Face f = nullptr;
        if (FT_New_Face(ft, path.c_str(), index, &f) != 0) {
            Log::Warning("font: cannot open " + path);
            return nullptr;
        }
        return f;
    }
    // A quarter pixel is 16 units of 1/64, and at 72 dpi a point equals a pixel. A size of 12.3
    // has key 49, which gives 784 units or 12.25 pixels.
    bool SetSize(FT_Face f, int key) {
        return FT_Set_Char_Size(f, 0, static_cast<FT_F26Dot6>(key) * 16, 72, 72) == 0;  // key/4 px in 26.6
    }
};

FontLibrary::FontLibrary(std::string primary, std::string fallback, int fallbackIndex) : m(std::make_unique<Impl>()) {
    if (FT_Init_FreeType(&m->ft) != 0) {
        m->ft = nullptr;
        Log::Warning("font: FreeType did not start; text is not drawn");
        return;
    }
    m->primary = m->Open(primary, 0);
    m->fallback = m->Open(fallback, fallbackIndex);
    // Keeps the rule that primary is set whenever any face opened; HasFace and Metrics look only
    // at primary.
    if (!m->primary && m->fallback) std::swap(m->primary, m->fallback);
    if (!m->primary) Log::Warning("font: no font face could be opened; text is not drawn");
}

// Faces belong to the FreeType library, so they are released before it.
FontLibrary::~FontLibrary() {
    if (m->primary) FT_Done_Face(m->primary);
    if (m->fallback) FT_Done_Face(m->fallback);
    if (m->ft) FT_Done_FreeType(m->ft);
}

FontLibrary& FontLibrary::Default() {
    auto& lib = Slot();
    if (!lib) lib.reset(new FontLibrary(g_primary, g_fallback, g_fallbackIndex));
    return *lib;
}

// Destroys the current library, so references to it or to its glyphs must not be kept across this
// call.
void FontLibrary::Configure(std::string primary, std::string fallback, int fallbackIndex) {
    g_primary = std::move(primary);
    g_fallback = std::move(fallback);
    g_fallbackIndex = fallbackIndex;
    Slot().reset();
}

bool FontLibrary::HasFace() const { return m->primary != nullptr; }

bool FontLibrary::PrimaryHas(char32_t cp) const { return m->primary && FT_Get_Char_Index(m->primary, cp) != 0; }

// The reference points into the cache. It survives later insertions, but not the clearing of a
// cache grown past 8192 entries.
const Glyph& FontLibrary::GlyphFor(char32_t cp, float pixelSize, bool withBitmap) {
    int key = SizeKey(pixelSize);
    auto k = std::make_tuple(cp, key, withBitmap);
    if (auto it = m->cache.find(k); it != m->cache.end()) return it->second;
    if (m->cache.size() > 8192) m->cache.clear();  // bounds memory for long runs of new sizes
    Glyph g;
    FT_Face face = nullptr;
    FT_UInt index = 0;
    for (FT_Face f : {m->primary, m->fallback}) {
        if (!f) continue;
        // Index 0 is FreeType's answer for a character the face lacks, so the search goes on to
        // the next face.
        if ((index = FT_Get_Char_Index(f, cp)) != 0) {
            face = f;
            break;
        }
    }
    if (face && m->SetSize(face, key)) {
        FT_Int32 flags = FT_LOAD_NO_HINTING | (withBitmap ? FT_LOAD_RENDER : FT_LOAD_DEFAULT);
        if (FT_Load_Glyph(face, index, flags) == 0) {
            FT_GlyphSlot slot = face->glyph;
            g.found = true;
            // The linear advance is in 16.16 fixed point, hence the division by 65536.
            g.advance = static_cast<float>(slot->linearHoriAdvance) / 65536.0f;
            if (withBitmap && slot->bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
                g.left = slot->bitmap_left;
                g.top = slot->bitmap_top;
                g.width = static_cast<int>(slot->bitmap.width);
                g.height = static_cast<int>(slot->bitmap.rows);
                g.coverage.resize(static_cast<size_t>(g.width) * g.height);
                // Source rows are pitch bytes apart, which can be more than the width, so the rows
                // are packed one by one.
                for (int y = 0; y < g.height; ++y)
                    for (int x = 0; x < g.width; ++x)
                        g.coverage[static_cast<size_t>(y) * g.width + x] = slot->bitmap.buffer[y * slot->bitmap.pitch + x];
            }
        }
    }
    // Glyphs that were not found are cached as well, so a missing character is not looked up again
    // on each request.
    return m->cache.emplace(k, std::move(g)).first->second;
}

LineMetrics FontLibrary::Metrics(float pixelSize) {
    LineMetrics lm;
    float s = ClampSize(pixelSize);
    FT_Face f = m->primary;
    // Without a primary face a size of 20 gives 16 above the baseline, 4 below it and a line
    // height of 24.
    if (!f || f->units_per_EM == 0) {
        lm.ascender = s * 0.8f;
        lm.descender = s * 0.2f;
        lm.height = s * 1.2f;
        return lm;
    }
    float k = s / static_cast<float>(f->units_per_EM);
    lm.ascender = static_cast<float>(f->ascender) * k;
    // FreeType stores the descender as negative below the baseline; the sign is turned to make it
    // a positive distance.
    lm.descender = -static_cast<float>(f->descender) * k;
    lm.height = static_cast<float>(f->height) * k;
    return lm;
}

}  // namespace lumo::engine

namespace lumo::engine {

Font* Font::Builtin() {
    static Font font("Arial.ttf", g_primary);
    // Refreshed on each call, so a Font pointer obtained earlier shows a newly configured path
    // only after the next call.
    font.m_path = g_primary;  // follows Configure
    return &font;
}

}  // namespace lumo::engine
