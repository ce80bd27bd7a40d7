/*
 * Paints the UI graphics one after another into the pixel memory of a render texture. DrawUi walks
 * them in draw order and hands each, by its type, to the image, raw image or text function. The
 * image functions turn a rectangle and its texture coordinates into a quad for the rasterizer,
 * while text skips the rasterizer and blends glyph bytes itself. Each graphic blends over what the
 * earlier ones left in the same pixels, so the order of the loop decides what covers what.
 */
#include "engine/ui/UiPass.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Transform.h"
#include "engine/render/Raster.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/SceneRenderer.h"
#include "engine/ui/Font.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiTree.h"

namespace lumo::engine {
namespace {

// The group's alpha scales the colour's own: 0.8 under a group at 0.5 gives 0.4.
glm::vec4 ToVec(Color c, float alpha) { return {c.r, c.g, c.b, c.a * alpha}; }

// A rectangle of the element's own space, its corners through the element's
// matrix (screen pixels), with uv0 at its lower-left and uv1 at its upper-right.
void DrawRect(const RasterTarget& t, const Program& p, const glm::mat4& m, const Rect& r, glm::vec2 uv0, glm::vec2 uv1,
              glm::vec4 color) {
    auto corner = [&](float x, float y, float u, float v) {
        const glm::vec4 w = m * glm::vec4(x, y, 0.0f, 1.0f);
        RasterVertex rv;
        // Undoes the viewport mapping, from pixels to the -1 to 1 clip range: in a target 200
        // wide, x = 150 becomes 2 * 150 / 200 - 1 = 0.5. With w at 1 there is no perspective.
        rv.clip = {2.0f * w.x / static_cast<float>(t.width) - 1.0f, 2.0f * w.y / static_cast<float>(t.height) - 1.0f, 0.0f,
                   1.0f};
        rv.uv = {u, v};
        rv.color = color;
        return rv;
    };
    DrawQuad(t, p, RasterState{}, corner(r.x, r.y, uv0.x, uv0.y), corner(r.xMax(), r.y, uv1.x, uv0.y),
             corner(r.xMax(), r.yMax(), uv1.x, uv1.y), corner(r.x, r.yMax(), uv0.x, uv1.y));
}

void DrawImage(const RasterTarget& t, Image& image, float alpha) {
    RectTransform* rt = image.GetRectTransform();
    if (!rt) return;
    const Rect full = rt->GetRect();
    const Rect drawn = image.FilledRect();
    // Written as a negated test so that a NaN size is turned away along with empty and negative
    // ones.
    if (!(drawn.width > 0.0f && drawn.height > 0.0f)) return;
    const Sprite* sprite = image.sprite.Get();
    const Texture2D* tex = sprite ? sprite->Texture() : nullptr;
    glm::vec2 uv0{0.0f}, uv1{1.0f};
    if (tex && tex->Width() > 0 && tex->Height() > 0) {
        const SpriteRect& sr = sprite->Rect();
        const glm::vec2 size(static_cast<float>(tex->Width()), static_cast<float>(tex->Height()));
        const glm::vec2 a = glm::vec2(sr.x, sr.y) / size, b = glm::vec2(sr.x + sr.width, sr.y + sr.height) / size;
        // A filled image shows the same part of its sprite, not the whole squeezed.
        const glm::vec2 f0((drawn.x - full.x) / full.width, (drawn.y - full.y) / full.height);
        // The drawn part as fractions of the full rectangle, then mapped into the sprite's own
        // range. For a sprite spanning u 0.25 to 0.5 with only its left half drawn, f1.x is 0.5
        // and uv1.x becomes 0.25 + 0.25 * 0.5 = 0.375.
        const glm::vec2 f1((drawn.xMax() - full.x) / full.width, (drawn.yMax() - full.y) / full.height);
        uv0 = a + (b - a) * f0;
        uv1 = a + (b - a) * f1;
    } else {
        // A texture without pixels counts as none, which also keeps the divisions by its size
        // above from meeting zero.
        tex = nullptr;
    }
    DrawRect(t, Program::From(nullptr, tex, true), image.GetTransform()->WorldMatrix(), drawn, uv0, uv1,
             ToVec(image.color, alpha));
}

void DrawRawImage(const RasterTarget& t, RawImage& image, float alpha) {
    RectTransform* rt = image.GetRectTransform();
    if (!rt) return;
    const Texture* tex = image.texture.Get();
    const Rect& uv = image.uvRect;
    DrawRect(t, Program::From(nullptr, tex, true), image.GetTransform()->WorldMatrix(), rt->GetRect(), {uv.x, uv.y},
             {uv.xMax(), uv.yMax()}, ToVec(image.color, alpha));
}

// Glyph coverage blended straight into the pixels: text is laid out upright, so
// each bitmap lands axis-aligned at the pen's screen place, at the element's scale.
void DrawText(const RasterTarget& t, Text& text, float alpha) {
    const TextLayout& layout = text.Layout();
    if (layout.glyphs.empty()) return;
    const glm::mat4 m = text.GetTransform()->WorldMatrix();
    // The length of the matrix's y column is the vertical scale, whatever the rotation. Font size
    // 20 at scale 1.5 asks for glyphs of size 30, so bitmaps are fetched at their final size and
    // never resampled here.
    const float scale = glm::length(glm::vec3(m[1]));
    const float size = layout.fontSize * scale;
    if (!(size > 0.0f) || !std::isfinite(size)) return;
    FontLibrary& fonts = FontLibrary::Default();
    for (const PlacedGlyph& g : layout.glyphs) {
        const Glyph& glyph = fonts.GlyphFor(g.cp, size, true);
        if (!glyph.found || glyph.width <= 0 || glyph.height <= 0) continue;
        const glm::vec4 pen = m * glm::vec4(g.x, g.baseline, 0.0f, 1.0f);
        // Must come before the rounding below: a NaN, infinite or huge position would not fit the
        // int conversion.
        if (!std::isfinite(pen.x) || !std::isfinite(pen.y) || std::fabs(pen.x) > 1e7f || std::fabs(pen.y) > 1e7f) continue;
        const int x0 = static_cast<int>(std::lround(pen.x)) + glyph.left;
        const int top = static_cast<int>(std::lround(pen.y)) + glyph.top;  // the row above the bitmap's first
        const float ga = std::clamp(g.color.a * alpha, 0.0f, 1.0f);
        if (ga <= 0.0f) continue;
        const float src[3] = {std::clamp(g.color.r, 0.0f, 1.0f) * 255.0f, std::clamp(g.color.g, 0.0f, 1.0f) * 255.0f,
                              std::clamp(g.color.b, 0.0f, 1.0f) * 255.0f};
        // Clips the bitmap's columns to the target. A glyph 10 wide at x0 = -3 starts at column 3;
        // at x0 = 795 in a target 800 wide it stops before column 5. Wholly outside, cx0 reaches
        // cx1 and the rows are skipped.
        const int cx0 = std::max(0, -x0), cx1 = std::min(glyph.width, t.width - x0);
        for (int row = 0; row < glyph.height; ++row) {
            // Bitmap rows run downwards while the target's run upwards, so with top at 50 row 0
            // lands on y = 49 and row 1 on y = 48.
            const int y = top - 1 - row;
            if (y < 0 || y >= t.height || cx0 >= cx1) continue;
            const uint8_t* cov = glyph.coverage.data() + static_cast<size_t>(row) * static_cast<size_t>(glyph.width);
            uint8_t* px = t.color + (static_cast<size_t>(y) * static_cast<size_t>(t.width) + static_cast<size_t>(x0)) * 4;
            for (int c = cx0; c < cx1; ++c) {
                if (!cov[c]) continue;
                const float a = ga * static_cast<float>(cov[c]) / 255.0f;
                uint8_t* p = px + static_cast<size_t>(c) * 4;
                // Adding 0.5 makes the cast round to nearest instead of down: 255 over 0 at a =
                // 0.5 gives 127.5 + 0.5, stored as 128.
                for (int k = 0; k < 3; ++k) p[k] = static_cast<uint8_t>(src[k] * a + static_cast<float>(p[k]) * (1.0f - a) + 0.5f);
                p[3] = static_cast<uint8_t>(255.0f * a * a + static_cast<float>(p[3]) * (1.0f - a) + 0.5f);
            }
        }
    }
}

}  // namespace

void DrawUi(World& world, RenderTexture& screen) {
    RasterTarget t;
    t.color = screen.Data();
    t.width = screen.Width();
    t.height = screen.Height();
    for (Graphic* g : GraphicsInDrawOrder(world)) {
        const float alpha = g->GroupAlpha();
        // A fully faded group costs no layout or drawing work in this pass.
        if (alpha <= 0.0f) continue;
        if (auto* text = dynamic_cast<Text*>(g)) DrawText(t, *text, alpha);
        else if (auto* image = dynamic_cast<Image*>(g)) DrawImage(t, *image, alpha);
        else if (auto* raw = dynamic_cast<RawImage*>(g)) DrawRawImage(t, *raw, alpha);
    }
}

void InstallUiPass() {
    // The static's initializer runs on the first call alone, so calling this again does not add a
    // second pass that would blend the UI twice.
    static const int id = SceneRenderer::AddOverlayPass([](World& world, RenderTexture& screen) { DrawUi(world, screen); });
    (void)id;
}

}  // namespace lumo::engine
