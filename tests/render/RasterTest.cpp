// The raster rules and the built-in program, pixel by pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/render/Png.h"
#include "engine/render/Raster.h"
#include "engine/render/RasterWide.h"
#include "engine/render/RowBands.h"
#include "engine/render/Shader.h"
#include "tests/render/RenderTestSupport.h"

namespace lumo::engine::test {
namespace {

// Draws into small render textures through Graphics and compares the stored bytes with values
// worked out by hand, or with what another drawing path writes for the same input. A typical test
// fills a canvas, sets up pixel coordinates with y pointing down, draws with a Material, and reads
// back with rows counted from the bottom. The active target and the switches for the rectangle
// path, wide path, byte tables and threads are shared by all tests, so they are reset around each
// one. The last tests cover textures, PNG files and materials on their own.
class RasterTest : public ::testing::Test {
protected:
    void SetUp() override { Graphics::Reset(); }
    // Tests below switch paths off and change the thread count, and a failed ASSERT can leave them
    // halfway. Restoring everything here keeps the next test from running on a path it did not
    // choose.
    void TearDown() override {
        Graphics::Reset();
        SetRectPathEnabled(true);
        SetWidePathEnabled(true);
        SetByteTablesEnabled(true);
        SetRenderThreads(3);
    }
};

TEST_F(RasterTest, AStampFillsExactlyItsPixelsInCanvasSpace) {
    RenderTexture canvas(256, 256);
    auto pen = Solid(8, 8, Color{1, 1, 1, 1});
    Material mat("pen", "Paint/Brush");
    PixelSpace(canvas);
    // The rectangle runs from 74 to 82, and a pixel is drawn when its centre lies inside: 74.5 is
    // the first and 81.5 the last, which makes 8 pixels a side.
    Graphics::DrawTexture(Rect{74, 74, 8, 8}, pen.get(), &mat);
    // Canvas rows 74..81 from the top are storage rows 174..181 from the bottom.
    for (int row = 0; row < 256; ++row)
        for (int x = 0; x < 256; ++x) {
            const bool in = x >= 74 && x <= 81 && row >= 174 && row <= 181;
            // Looks at the whole canvas, so a row or column too many fails just like a missing
            // one.
            ASSERT_EQ(At(canvas, x, row), in ? (Rgba{255, 255, 255, 255}) : (Rgba{0, 0, 0, 0})) << x << "," << row;
        }
}

TEST_F(RasterTest, EachBlendCodePairGivesTheFormula) {
    // Source (1, 0.4, 0, 0.6) over destination (200, 100, 50, 128).
    struct Case {
        int src, dst;
        Rgba want;
    };
    // Each factor weighs all four channels, alpha included. For 5/10 the source counts 0.6 and the
    // destination 0.4: red 255 * 0.6 + 200 * 0.4 = 233, green 102 * 0.6 + 100 * 0.4 = 101, alpha
    // 153 * 0.6 + 128 * 0.4 = 143. Sums above 255 are clamped, as red in 1/1, where 255 + 200
    // gives 255.
    const Case cases[] = {
        {0, 0, {0, 0, 0, 0}},         {0, 1, {200, 100, 50, 128}},  {0, 5, {120, 60, 30, 77}},
        {0, 10, {80, 40, 20, 51}},    {1, 0, {255, 102, 0, 153}},   {1, 1, {255, 202, 50, 255}},
        {1, 5, {255, 162, 30, 230}},  {1, 10, {255, 142, 20, 204}}, {5, 0, {153, 61, 0, 92}},
        {5, 1, {255, 161, 50, 220}},  {5, 5, {255, 121, 30, 169}},  {5, 10, {233, 101, 20, 143}},
        {10, 0, {102, 41, 0, 61}},    {10, 1, {255, 141, 50, 189}}, {10, 5, {222, 101, 30, 138}},
        {10, 10, {182, 81, 20, 112}},
    };
    // A plain white texture samples as white everywhere, so the source is exactly the material's
    // colour.
    auto white = Solid(2, 2, Color{1, 1, 1, 1});
    for (const Case& c : cases) {
        RenderTexture canvas(4, 4);
        Fill(canvas, {200, 100, 50, 128});
        Material mat("m", "Any");
        mat.SetColor("_Color", Color{1, 0.4f, 0, 0.6f});
        mat.SetFloat("_BlendSrc", static_cast<float>(c.src));
        mat.SetFloat("_BlendDst", static_cast<float>(c.dst));
        PixelSpace(canvas);
        Graphics::DrawTexture(Rect{0, 0, 4, 4}, white.get(), &mat);
        EXPECT_EQ(At(canvas, 1, 2), c.want) << c.src << "/" << c.dst;
        // The line above shows the value found at one pixel; this one makes sure all 16 agree.
        EXPECT_EQ(Count(canvas, c.want), 16) << c.src << "/" << c.dst;
    }
}

TEST_F(RasterTest, TheProgramReadsItsProperties) {
    auto white = Solid(2, 2, Color{1, 1, 1, 1});
    // Stored as the bytes 51, 102, 153 and 128, since 0.5 * 255 = 127.5 is rounded up. The
    // expected values of the mask and source cases come from these.
    auto half = Solid(2, 2, Color{0.2f, 0.4f, 0.6f, 0.5f});
    struct Case {
        const char* what;
        // A plain function pointer, so the setups cannot capture anything; the second texture is
        // handed in as a parameter.
        void (*setup)(Material&, Texture*);
        Rgba want;
    };
    // One pixel of (0, 0, 0, 0) under a white stamp with One, Zero unless a case says otherwise.
    const Case cases[] = {
        {"colour multiplies", [](Material& m, Texture*) { m.SetColor("_Color", Color{0.5f, 1, 0, 1}); }, {128, 255, 0, 255}},
        {"alpha scales alpha", [](Material& m, Texture*) { m.SetFloat("_Alpha", 0.2f); }, {255, 255, 255, 51}},
        {"factor scales rgb", [](Material& m, Texture*) { m.SetFloat("_FactorA", 0.0f); }, {0, 0, 0, 255}},
        {"below the cutoff discards", [](Material& m, Texture*) {
             // Alpha 0.3 is under 0.31, so the pixel keeps its fill of 9. Writing a transparent
             // result instead would leave zeros, because the destination factor is Zero.
             m.SetFloat("_Alpha", 0.3f);
             m.SetFloat("_Cutoff", 0.31f);
         }, {9, 9, 9, 9}},
        {"at the cutoff draws", [](Material& m, Texture*) {
             // Alpha equal to the cutoff still draws: the test for discarding is strictly less
             // than.
             m.SetFloat("_Alpha", 0.5f);
             m.SetFloat("_Cutoff", 0.5f);
         }, {255, 255, 255, 128}},
        {"mask alpha", [](Material& m, Texture* t) { m.SetTexture("_MaskTex", t); }, {255, 255, 255, 128}},
        {"source times render alpha", [](Material& m, Texture* t) {
             // The same texture serves as both. Colour comes from the source, 51, 102, 153, and
             // the alphas multiply: 0.5 * 0.5 gives 64.
             m.SetTexture("_SourceTex", t);
             m.SetTexture("_RenderTex", t);
         }, {51, 102, 153, 64}},
        {"hardness, uv and mouse change nothing", [](Material& m, Texture*) {
             m.SetFloat("_Hardness", 1);
             m.SetVector("_UV", glm::vec4(0.3f));
             m.SetFloat("_Mouse", 1);
         }, {255, 255, 255, 255}},
    };
    for (const Case& c : cases) {
        RenderTexture canvas(2, 2);
        Fill(canvas, {9, 9, 9, 9});
        Material mat("m", "Any");
        // With One, Zero the canvas receives the program's output unblended. Setup runs
        // afterwards, so a case may override these.
        mat.SetFloat("_BlendSrc", 1);
        mat.SetFloat("_BlendDst", 0);
        c.setup(mat, half.get());
        PixelSpace(canvas);
        Graphics::DrawTexture(Rect{0, 0, 2, 2}, white.get(), &mat);
        EXPECT_EQ(At(canvas, 0, 0), c.want) << c.what;
    }
}

TEST_F(RasterTest, AVertexColourReplacesTheMaterialColour) {
    RenderTexture canvas(4, 4);
    Material mat("m", "Any");
    mat.SetColor("_Color", Color{0, 0, 1, 1});
    mat.SetFloat("_BlendSrc", 1);
    mat.SetFloat("_BlendDst", 0);
    PixelSpace(canvas);
    Graphics::SetPass(&mat);
    Graphics::Begin(Primitive::Quads);
    // Set between Begin and End, it holds for this batch only; the next Begin starts without a
    // vertex colour.
    Graphics::Color(Color{1, 0, 0, 1});
    for (glm::vec3 p : {glm::vec3(0, 0, 0), glm::vec3(4, 0, 0), glm::vec3(4, 2, 0), glm::vec3(0, 2, 0)}) Graphics::Vertex(p);
    Graphics::End();
    Graphics::Begin(Primitive::Quads);  // no colour of its own: "_Color"
    for (glm::vec3 p : {glm::vec3(0, 2, 0), glm::vec3(4, 2, 0), glm::vec3(4, 4, 0), glm::vec3(0, 4, 0)}) Graphics::Vertex(p);
    Graphics::End();
    // Canvas y points down and storage rows go up, so the first quad, y from 0 to 2, is found in
    // rows 2 and 3, and the second in rows 0 and 1.
    EXPECT_EQ(At(canvas, 0, 3), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(At(canvas, 0, 0), (Rgba{0, 0, 255, 255}));
}

TEST_F(RasterTest, TrianglesSharingAnEdgeCoverEachPixelOnce) {
    // Additive blending of 1/255 shows any pixel drawn twice. Random fans around a
    // centre (star-shaped, never folded), corners snapped to quarter pixels so
    // that edges often pass exactly through pixel centres.
    std::mt19937 rng(16);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    // Rounds to a multiple of 0.25: 8.3 * 4 = 33.2 becomes 33, giving 8.25. Pixel centres, at .5,
    // lie on this grid.
    auto snap = [](float v) { return std::round(v * 4.0f) / 4.0f; };
    for (int round = 0; round < 40; ++round) {
        RenderTexture canvas(32, 32);
        Material mat("m", "Any");
        // With One, One each cover adds exactly 1 to red on a canvas that starts at 0, so the red
        // byte counts how often a pixel was drawn.
        mat.SetColor("_Color", Color{1.0f / 255.0f, 0, 0, 1});
        mat.SetFloat("_BlendSrc", 1);
        mat.SetFloat("_BlendDst", 1);
        PixelSpace(canvas);
        Graphics::SetPass(&mat);
        // Between 8 and 24 on both axes, so the centre is on the canvas while the ring, up to 24
        // away, may reach past its border.
        const glm::vec3 centre(snap(8 + 16 * unit(rng)), snap(8 + 16 * unit(rng)), 0);
        std::vector<glm::vec3> ring;
        const int n = 8;
        for (int k = 0; k < n; ++k) {
            // Each corner stays in the first 0.8 of its own eighth of a turn. Neighbouring angles
            // therefore rise by 0.2 to 1.8 eighths, at most 81 degrees, which keeps the triangles
            // from overlapping before the corners are snapped.
            const float a = (k + 0.8f * unit(rng)) * 6.2831853f / n, r = 4 + 20 * unit(rng);
            ring.emplace_back(snap(centre.x + r * std::cos(a)), snap(centre.y + r * std::sin(a)), 0);
        }
        Graphics::Begin(Primitive::Triangles);
        for (int k = 0; k < n; ++k) {
            Graphics::Vertex(centre);
            Graphics::Vertex(ring[k]);
            // The remainder joins the last corner to the first, closing the fan.
            Graphics::Vertex(ring[(k + 1) % n]);
        }
        Graphics::End();
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const float px = x + 0.5f, py = 32 - (y + 0.5f);  // canvas space, y down
                bool inside = false;
                for (int k = 0; k < n; ++k) {
                    const glm::vec3 a = centre, b = ring[k], c = ring[(k + 1) % n];
                    // Positive on one side of the line from p to q, negative on the other and zero
                    // on it. With corners and centres on the quarter grid these floats are exact.
                    auto e = [&](glm::vec3 p, glm::vec3 q) { return (q.x - p.x) * (py - p.y) - (q.y - p.y) * (px - p.x); };
                    const float e0 = e(a, b), e1 = e(b, c), e2 = e(c, a);
                    // All positive or all negative, so either winding counts. A centre exactly on
                    // an edge gives zero and is not called inside, so for it only the limit of one
                    // cover is checked.
                    inside = inside || (e0 > 0 && e1 > 0 && e2 > 0) || (e0 < 0 && e1 < 0 && e2 < 0);
                }
                const int got = At(canvas, x, y)[0];
                // Holds for each pixel: a 2 means that two triangles both claimed a shared edge.
                ASSERT_LE(got, 1) << round << ": " << x << "," << y;
                if (inside) {
                    // A strictly inner pixel must be drawn, so leaving out all edges of a triangle
                    // is allowed by this check but a gap within it is not.
                    ASSERT_EQ(got, 1) << round << ": " << x << "," << y;
                }
            }
    }
}

TEST_F(RasterTest, ASplitQuadMatchesTheRectanglePath) {
    std::mt19937 rng(7);
    // Positions from -3 to 20 and sizes from 0 on a 16 pixel canvas give rectangles that are cut
    // off, wholly outside or empty.
    std::uniform_real_distribution<float> pos(-3.0f, 20.0f), size(0.0f, 14.0f);
    auto tex = std::make_unique<Texture2D>("grad", 5, 3);
    // The texture differs in each direction and has alpha from 0 to (4 + 2) / 6 = 1, so a swapped
    // or shifted coordinate changes the result.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) tex->SetPixel(x, y, Color{x / 4.0f, y / 2.0f, 0.5f, (x + y) / 6.0f});
    for (int round = 0; round < 60; ++round) {
        // Snapped to half pixels, so that edges often run exactly through pixel centres, where the
        // two paths must choose the same side.
        Rect r{std::round(pos(rng) * 2) / 2, std::round(pos(rng) * 2) / 2, std::round(size(rng) * 2) / 2, std::round(size(rng) * 2) / 2};
        RenderTexture fast(16, 16), slow(16, 16);
        Fill(fast, {10, 20, 30, 200});
        Fill(slow, {10, 20, 30, 200});
        Material mat("m", "Any");
        SetRectPathEnabled(true);
        PixelSpace(fast);
        Graphics::DrawTexture(r, tex.get(), &mat);
        // The same draw now goes through the general path for quads instead of the one for
        // rectangles.
        SetRectPathEnabled(false);
        PixelSpace(slow);
        Graphics::DrawTexture(r, tex.get(), &mat);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                Rgba a = At(fast, x, y), b = At(slow, x, y);
                // Colours may differ by one step, as the two paths interpolate separately and can
                // round differently.
                for (int i = 0; i < 4; ++i) ASSERT_NEAR(a[i], b[i], 1) << round << ": " << x << "," << y;
                // Coverage has no such tolerance. A pixel with the fill's red 10 and alpha 200
                // counts as untouched, and both canvases must agree on that.
                ASSERT_EQ(a[3] == 200 && a[0] == 10, b[3] == 200 && b[0] == 10) << "coverage differs at " << x << "," << y;
            }
    }
}

// The wide rows and the row bands must write exactly the bytes of the one-pixel
// path, whatever the texture, mapping, colour and blend codes.
TEST_F(RasterTest, WideRowsAndBandsWriteTheBytesOfThePixelPath) {
    std::mt19937 rng(16);
    // Gives the offset of the first byte that differs, or the size when there is none. Divided by
    // four it is the pixel's index.
    auto firstDifference = [](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
        return std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin();
    };
    auto randomBytes = [&](std::vector<uint8_t>& bytes) {
        // Every byte value appears, the rest at random.
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = i < 256 ? static_cast<uint8_t>(i) : static_cast<uint8_t>(rng());
        std::shuffle(bytes.begin(), bytes.end(), rng);
    };
    // The last two sets leave the range 0 to 1 or hold a NaN. Comparisons with NaN are false, so
    // the result of a clamp depends on the order of its operands, and both paths have to agree
    // even there.
    const float colours[][4] = {{1, 1, 1, 1}, {1, 0.2f, 0.2f, 0.7f}, {1.5f, -0.25f, 0.5f, 2}, {NAN, 0.5f, 0.5f, 1}};
    const int codes[] = {0, 1, 5, 10};
    enum Kind { Aligned, Scaled, Fractional, Rotated, White };
    for (int round = 0; round < 120; ++round) {
        // Each kind gets 24 of the 120 rounds.
        const Kind kind = static_cast<Kind>(round % 5);
        // Widths from 20 to 79 include many that are no multiple of a wide step, so the leftover
        // pixels at the end of a row are tested too.
        const int cw = 20 + static_cast<int>(rng() % 60), ch = 10 + static_cast<int>(rng() % 30);
        // An aligned texture has the canvas's size, one texel to a pixel; the others differ, so
        // they are scaled or cut off.
        const int tw = kind == Aligned ? cw : 3 + static_cast<int>(rng() % 40), th = kind == Aligned ? ch : 2 + static_cast<int>(rng() % 30);
        Texture2D tex("t", tw, th, rng() % 2 ? TextureFormat::RGBA32 : TextureFormat::ARGB32);
        randomBytes(tex.MutablePixels());
        // Besides random texels: a pen (one colour, alpha varying) and a solid texture.
        std::vector<uint8_t>& texels = tex.MutablePixels();
        // 0 keeps random texels, 1 makes one colour with varying alpha, 2 a solid texture. As 3
        // and 5 share no factor, each content meets each kind, 8 times in 120 rounds.
        const int content = round % 3;
        const uint8_t one[4] = {static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()),
                                static_cast<uint8_t>(rng())};
        // Alpha is the first byte of a texel in ARGB32 and the last in RGBA32.
        const int alphaAt = tex.Format() == TextureFormat::ARGB32 ? 0 : 3;
        for (size_t i = 0; i < texels.size() && content; ++i)
            if (content == 2 || static_cast<int>(i % 4) != alphaAt) texels[i] = one[i % 4];
        if (round % 11 == 3) tex.filterMode = FilterMode::Point;
        Material mat("m", "Any");
        const float* c = colours[rng() % 4];
        mat.SetColor("_Color", Color{c[0], c[1], c[2], c[3]});
        mat.SetFloat("_FactorA", rng() % 3 ? 1.0f : 0.6f);
        mat.SetFloat("_Alpha", rng() % 3 ? 1.0f : 0.8f);
        mat.SetFloat("_Cutoff", rng() % 4 ? 0.0f : 0.3f);
        mat.SetFloat("_BlendSrc", static_cast<float>(codes[rng() % 4]));
        mat.SetFloat("_BlendDst", static_cast<float>(codes[rng() % 4]));
        std::uniform_real_distribution<float> place(-8.0f, 8.0f);
        // Only Scaled changes the size. The others keep the texture's size at a fractional place,
        // so bilinear weights come into play.
        const Rect r = kind == Scaled ? Rect{place(rng), place(rng), cw * 0.8f + place(rng), ch * 1.3f}
                                      : Rect{place(rng) + 0.25f, place(rng) + 0.5f, static_cast<float>(tw), static_cast<float>(th)};
        // Both draws start from this same random background, so blending is compared over many
        // destination values.
        std::vector<uint8_t> start(static_cast<size_t>(cw) * ch * 4);
        randomBytes(start);
        // Makes a new canvas for each run and returns a copy of its bytes; only the path may
        // differ between two calls.
        auto draw = [&](bool wide) {
            SetWidePathEnabled(wide);
            RenderTexture canvas(cw, ch);
            std::copy(start.begin(), start.end(), canvas.Data());
            if (kind == Aligned) {
                Graphics::Blit(&tex, &canvas, &mat);
            } else {
                PixelSpace(canvas);
                if (kind == Rotated) {
                    // Texture coordinates turned a quarter: u runs down the rectangle.
                    Graphics::SetPass(&mat);
                    mat.SetMainTexture(&tex);
                    Graphics::Begin(Primitive::Quads);
                    // Matches the corners in xy one by one. Along a pixel row v changes while u
                    // stays, so a single row reads from many texture rows.
                    const float uv[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
                    const float xy[4][2] = {{r.x, r.y}, {r.xMax(), r.y}, {r.xMax(), r.yMax()}, {r.x, r.yMax()}};
                    for (int k = 0; k < 4; ++k) {
                        Graphics::TexCoord(uv[k][0], uv[k][1]);
                        Graphics::Vertex(glm::vec3(xy[k][0], xy[k][1], 0));
                    }
                    Graphics::End();
                } else {
                    Graphics::DrawTexture(r, kind == White ? nullptr : &tex, &mat);
                }
                // The canvas is local, so it must stop being the active target before it is
                // destroyed.
                Graphics::SetActive(nullptr);
            }
            return std::vector<uint8_t>(canvas.Pixels());
        };
        // The one-pixel path runs first and is the reference. Ending with the wide path also
        // leaves that switch on.
        const std::vector<uint8_t> want = draw(false), got = draw(true);
        // Compares with == so that a failure prints the first differing offset and not two whole
        // buffers.
        ASSERT_TRUE(got == want) << "round " << round << " kind " << kind << " canvas " << cw << "x" << ch
                                 << ": byte " << firstDifference(got, want);
    }
    // A stroke's stamps in one call, overlapping, against one call a stamp on the
    // one-pixel path: pens of each kind, at their size and magnified (whose edge
    // columns load near one another), many enough to be split in bands; and a turned
    // projection, where the stamps are no rectangles.
    for (int pen = 0; pen < 6; ++pen) {
        // From 24 to 64 pixels a side.
        const int size = 24 + pen * 8;
        Texture2D tex("pen", size, size, pen % 2 ? TextureFormat::ARGB32 : TextureFormat::RGBA32);
        randomBytes(tex.MutablePixels());
        std::vector<uint8_t>& texels = tex.MutablePixels();
        // The pen's number modulo 3 chooses its content: 0 keeps random texels, 1 fixes the colour
        // but not the alpha, 2 makes all four bytes constant: 7, 47, 87 and 127.
        const int alphaAt = tex.Format() == TextureFormat::ARGB32 ? 0 : 3;
        for (size_t i = 0; i < texels.size() && pen % 3; ++i)
            if (pen % 3 == 2 || static_cast<int>(i % 4) != alphaAt) texels[i] = static_cast<uint8_t>(40 * (i % 4) + 7);
        Material mat("m", "Any");
        mat.SetColor("_Color", Color{1, 0.2f, 0.6f, pen < 3 ? 1.0f : 0.9f});
        std::vector<Rect> stamps;
        // Pen 4 is 56 pixels wide and is drawn at 140.
        const float scale = pen == 4 ? 2.5f : 1.0f;
        // Each stamp moves 9.25 to the right, less than the smallest pen, so neighbours overlap.
        // The row starts at x = -20 and ends at 525.75, so stamps are cut off at both sides of the
        // 512 pixel canvas.
        for (int i = 0; i < 60; ++i)
            stamps.push_back(Rect{-20.0f + i * 9.25f, 300.0f - i * 5.5f + (i % 7) * 3.0f, size * scale, size * scale});
        std::vector<uint8_t> start(512u * 384u * 4u);
        randomBytes(start);
        for (bool turned : {false, true}) {
            // Changes everything at once: one call, wide rows and three threads against a call per
            // stamp, single pixels and no extra threads.
            auto draw = [&](bool together) {
                SetWidePathEnabled(together);
                SetRenderThreads(together ? 3 : 0);
                RenderTexture canvas(512, 384);
                std::copy(start.begin(), start.end(), canvas.Data());
                PixelSpace(canvas);
                // Applied after PixelSpace has set the pixel coordinates, it turns the stamps by
                // 0.3 radians, about 17 degrees.
                if (turned) Graphics::MultMatrix(glm::rotate(glm::mat4(1.0f), 0.3f, glm::vec3(0, 0, 1)));
                if (together) {
                    Graphics::DrawTextures(stamps, &tex, &mat);
                } else {
                    // Blended stamps overlap, so their order shows in the bytes: DrawTextures must
                    // give the result of drawing them in list order.
                    for (const Rect& r : stamps) Graphics::DrawTexture(r, &tex, &mat);
                }
                Graphics::SetActive(nullptr);
                return std::vector<uint8_t>(canvas.Pixels());
            };
            const std::vector<uint8_t> want = draw(false), got = draw(true);
            ASSERT_TRUE(got == want) << "pen " << pen << (turned ? " turned" : "") << ": byte " << firstDifference(got, want);
        }
    }
    // Draws large enough to be split in bands (a stamp at a fractional place and a
    // blit): the same bytes as on one thread.
    Texture2D big("big", 640, 400);
    randomBytes(big.MutablePixels());
    Material mat("m", "Any");
    mat.SetColor("_Color", Color{0.9f, 0.8f, 1, 0.75f});
    for (bool blit : {false, true}) {
        std::vector<uint8_t> results[2];
        // Threads 0 fills results[0], the reference, and threads 3 fills results[1]. The wide path
        // stays on for both, so the split into bands is the only difference.
        for (unsigned threads : {0u, 3u}) {
            SetRenderThreads(threads);
            RenderTexture canvas(640, 400);
            Fill(canvas, {10, 200, 30, 128});
            if (blit) {
                Graphics::Blit(&big, &canvas, &mat);
            } else {
                PixelSpace(canvas);
                // The quarter and half pixel offsets mix neighbouring texels, including those on
                // either side of a band's border.
                Graphics::DrawTexture(Rect{0.25f, 0.5f, 640, 400}, &big, &mat);
                Graphics::SetActive(nullptr);
            }
            results[threads ? 1 : 0] = canvas.Pixels();
        }
        EXPECT_TRUE(results[1] == results[0]) << (blit ? "blit" : "stamp") << ": byte " << firstDifference(results[1], results[0]);
    }
}

// Long runs of one source pixel (a paint layer's flat areas, a draw without a
// texture) take byte tables: the same bytes as the one-pixel path, for every
// blend code, colour, format and run, and whether the table is made anew or kept
// from the run before.
TEST_F(RasterTest, RunsOfOneSourcePixelWriteTheBytesOfThePixelPath) {
    std::mt19937 rng(61);
    const float colours[][4] = {{1, 1, 1, 1}, {1, 0.2f, 0.2f, 0.7f}, {1.5f, -0.25f, 0.5f, 2}, {NAN, 0.5f, 0.5f, 1}};
    // All bits clear, all bits set and three mixed patterns. They are written as whole words, so
    // which byte is the alpha depends on the texture's format.
    const uint32_t sources[] = {0u, 0xFFFFFFFFu, 0x80326480u, 0xFF0000FFu, 0x01FFFFFFu};
    const int codes[] = {0, 1, 5, 10};
    for (int round = 0; round < 48; ++round) {
        // From 260 to 759 pixels wide, so a row can hold a run of 256 or more and still have
        // others beside it.
        const int w = 260 + static_cast<int>(rng() % 500), h = 3;
        Texture2D tex("runs", w, h, round % 2 ? TextureFormat::RGBA32 : TextureFormat::ARGB32);
        // Each row: runs of one pixel, some long, some short, now and then a single odd pixel.
        uint32_t* px = reinterpret_cast<uint32_t*>(tex.MutablePixels().data());
        // Fills the buffer straight through, so a run may continue into the next row.
        for (int i = 0; i < w * h;) {
            // Two runs in three are 256 to 555 pixels long, the rest 1 to 40, so long and short
            // runs meet within a row.
            const int run = rng() % 3 ? 256 + static_cast<int>(rng() % 300) : 1 + static_cast<int>(rng() % 40);
            // Three in four take a value from the short list, so the same pixel comes back in
            // later runs, which is what a kept table needs.
            const uint32_t v = rng() % 4 ? sources[rng() % 5] : static_cast<uint32_t>(rng());
            for (int k = 0; k < run && i < w * h; ++k) px[i++] = v;
        }
        Material mat("m", "Any");
        const float* c = colours[rng() % 4];
        mat.SetColor("_Color", Color{c[0], c[1], c[2], c[3]});
        mat.SetFloat("_Alpha", rng() % 3 ? 1.0f : 0.8f);
        mat.SetFloat("_Cutoff", rng() % 4 ? 0.0f : 0.3f);
        mat.SetFloat("_BlendSrc", static_cast<float>(codes[rng() % 4]));
        mat.SetFloat("_BlendDst", static_cast<float>(codes[rng() % 4]));
        std::vector<uint8_t> start(static_cast<size_t>(w) * h * 4);
        for (uint8_t& b : start) b = static_cast<uint8_t>(rng());
        // Every third round draws without a texture, so each row is one run over its full width.
        const bool white = round % 3 == 2;
        auto draw = [&](bool wide) {
            SetWidePathEnabled(wide);
            RenderTexture canvas(w, h);
            std::copy(start.begin(), start.end(), canvas.Data());
            if (white) {
                PixelSpace(canvas);
                Graphics::DrawTexture(Rect{0, 0, static_cast<float>(w), static_cast<float>(h)}, nullptr, &mat);
                Graphics::SetActive(nullptr);
            } else {
                Graphics::Blit(&tex, &canvas, &mat);
            }
            return std::vector<uint8_t>(canvas.Pixels());
        };
        // Drawn once on the one-pixel path and used as the reference for all three passes.
        const std::vector<uint8_t> want = draw(false);
        // Twice: the second draw finds the tables of the first; then without tables.
        for (int pass = 0; pass < 3; ++pass) {
            // Off in the last pass only; the next round's first pass turns the tables on again.
            SetByteTablesEnabled(pass < 2);
            const std::vector<uint8_t> got = draw(true);
            ASSERT_TRUE(got == want) << "round " << round << " pass " << pass << ": byte "
                                     << std::mismatch(got.begin(), got.end(), want.begin()).first - got.begin();
        }
    }
}

TEST_F(RasterTest, BilinearSamplesAtTexelCentresAndClamps) {
    // A 2x1 texture of black and white stretched over 8 pixels: centres at 1/4 and 3/4.
    auto tex = std::make_unique<Texture2D>("bw", 2, 1);
    tex->SetPixel(0, 0, Color{0, 0, 0, 1});
    tex->SetPixel(1, 0, Color{1, 1, 1, 1});
    RenderTexture canvas(8, 1);
    Graphics::Blit(tex.get(), &canvas);
    // For x = 2 this gives 2.5 / 4 - 0.5 = 0.125, and 0.125 * 255 rounds to 32. For x = 0 it is
    // -0.375 and for x = 6 it is 1.125, both past the outer texel centres, so they take the edge
    // texel unmixed.
    const int want[8] = {0, 0, 32, 96, 159, 223, 255, 255};  // (x + 0.5) / 8 * 2 - 0.5, clamped
    for (int x = 0; x < 8; ++x) EXPECT_EQ(At(canvas, x, 0)[0], want[x]) << x;
    tex->filterMode = FilterMode::Point;
    Graphics::Blit(tex.get(), &canvas);
    // Point sampling takes the texel the centre falls in: 3.5 / 4 = 0.875 is still texel 0, while
    // 4.5 / 4 = 1.125 is texel 1.
    for (int x = 0; x < 8; ++x) EXPECT_EQ(At(canvas, x, 0)[0], x < 4 ? 0 : 255) << x;
}

TEST_F(RasterTest, APixelProjectionNeedNotBeTheTargetsSize) {
    RenderTexture canvas(256, 256);
    auto pen = Solid(4, 4, Color{1, 1, 1, 1});
    Graphics::SetActive(&canvas);
    Graphics::LoadPixelMatrix(0, 128, 128, 0);  // every unit is two pixels
    Graphics::DrawTexture(Rect{10, 10, 4, 4}, pen.get(), nullptr);
    // The rectangle from 10 to 14 covers pixels 20 to 27 on both axes, 8 * 8 = 64.
    EXPECT_EQ(Count(canvas, {255, 255, 255, 255}), 64);
    // Subtracting from 255 turns a row counted from the top into a storage row. Pixels 20 and 27
    // are the first and last drawn, and 28 is already outside.
    EXPECT_EQ(At(canvas, 20, 255 - 20), (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(At(canvas, 27, 255 - 27), (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(At(canvas, 28, 255 - 28), (Rgba{0, 0, 0, 0}));
}

TEST_F(RasterTest, RenderTexturesStartClearAndResizeCleared) {
    RenderTexture rt(4, 2);
    EXPECT_EQ(Count(rt, {0, 0, 0, 0}), 8);
    Fill(rt, {1, 2, 3, 4});
    rt.SetSize(4, 2);  // same size keeps the pixels
    EXPECT_EQ(At(rt, 3, 1), (Rgba{1, 2, 3, 4}));
    // A changed width clears all 5 * 2 pixels, including those that existed before.
    rt.SetWidth(5);
    EXPECT_EQ(rt.Width(), 5);
    EXPECT_EQ(Count(rt, {0, 0, 0, 0}), 10);
    Fill(rt, {1, 2, 3, 4});
    rt.Release();
    EXPECT_FALSE(rt.IsCreated());
    EXPECT_EQ(At(rt, 0, 0), (Rgba{0, 0, 0, 0}));  // drawn again: created cleared
    // A size of zero is raised to one, so a texture has at least one row.
    rt.SetHeight(0);
    EXPECT_EQ(rt.Height(), 1);
}

TEST_F(RasterTest, BlitsCopyOrBlendAndLeaveTheMaterialAsItWas) {
    RenderTexture small(256, 256), big(512, 512), other(2, 2);
    Fill(small, {10, 20, 30, 255});
    Graphics::Blit(&small, &big);
    EXPECT_EQ(Count(big, {10, 20, 30, 255}), 512 * 512);  // stretched over all of it

    Material mat("m", "Any");
    // Blit has to draw with small as the main texture, yet afterwards the material must hold this
    // one again.
    mat.SetMainTexture(&other);
    mat.SetColor("_Color", Color{1, 1, 1, 0.5f});
    Fill(big, {200, 200, 200, 255});
    RenderTexture* before = nullptr;
    Graphics::SetActive(before);
    Graphics::Blit(&small, &big, &mat);
    // Alpha 0.5 weighs both sides: 10 * 0.5 + 200 * 0.5 = 105. Alpha is blended the same way, 0.5
    // * 0.5 + 1 * 0.5 = 0.75, stored as 191.
    EXPECT_EQ(At(big, 100, 100), (Rgba{105, 110, 115, 191}));
    EXPECT_EQ(mat.MainTexture(), &other);
    // Blit puts back the active target it found, here none.
    EXPECT_EQ(Graphics::Active(), nullptr);

    // The source alpha is now 0.75 * 0.5 = 0.375. Colours blend with themselves and stay; alpha
    // becomes 0.375 * 0.375 + 0.75 * 0.625 = 0.61, stored as 155. Reading pixels already written
    // would give other values.
    Graphics::Blit(&big, &big, &mat);  // into itself reads what was there: alpha 0.75 over itself
    EXPECT_EQ(At(big, 0, 0), (Rgba{105, 110, 115, 155}));
}

TEST_F(RasterTest, ReadPixelsFollowsTheTexturesFormat) {
    RenderTexture rt(4, 4);
    Fill(rt, {0, 0, 0, 0});
    PixelSpace(rt);
    auto red = Solid(1, 1, Color{1, 0, 0, 1});
    Graphics::DrawTexture(Rect{0, 3, 1, 1}, red.get(), nullptr);  // bottom-left pixel
    Texture2D argb("read", 4, 4, TextureFormat::ARGB32), rgba("read", 4, 4);
    // ReadPixels takes its pixels from the active target, so without one it returns false, as the
    // last check shows.
    Graphics::SetActive(&rt);
    ASSERT_TRUE(Graphics::ReadPixels(argb, 0, 0, 4, 4, 0, 0));
    ASSERT_TRUE(Graphics::ReadPixels(rgba, 0, 0, 4, 4, 0, 0));
    // The same opaque red in two byte orders: alpha first gives 255, 255, 0, 0 and alpha last 255,
    // 0, 0, 255.
    EXPECT_EQ(std::vector<uint8_t>(argb.Pixels().begin(), argb.Pixels().begin() + 4), (std::vector<uint8_t>{255, 255, 0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(rgba.Pixels().begin(), rgba.Pixels().begin() + 4), (std::vector<uint8_t>{255, 0, 0, 255}));
    EXPECT_EQ(argb.GetPixel(0, 0), (Color{1, 0, 0, 1}));
    Graphics::SetActive(nullptr);
    EXPECT_FALSE(Graphics::ReadPixels(rgba, 0, 0, 4, 4, 0, 0));
}

TEST_F(RasterTest, PngRoundTripKeepsRowsAndBytes) {
    // Width and height differ and the two marked pixels sit in opposite corners, so flipped rows
    // or swapped axes would be noticed.
    Texture2D t("p", 3, 2, TextureFormat::ARGB32);
    t.SetPixel(0, 0, Color{1, 0, 0, 1});      // bottom-left
    t.SetPixel(2, 1, Color{0, 0, 1, 0.5f});   // top-right
    std::string png;
    ASSERT_TRUE(EncodePng(t, png));
    std::string why;
    auto back = Texture2D::Decode("back", png, why);
    ASSERT_NE(back, nullptr) << why;
    // Compared as colours rather than bytes, so the decoded texture need not share the ARGB32
    // order.
    EXPECT_EQ(back->GetPixel(0, 0), t.GetPixel(0, 0));
    EXPECT_EQ(back->GetPixel(2, 1), t.GetPixel(2, 1));
    EXPECT_EQ(back->GetPixel(1, 1), (Color{0, 0, 0, 0}));
}

TEST_F(RasterTest, TexturePixelsAreBottomUpInTheirFormat) {
    Texture2D t("t", 2, 2, TextureFormat::ARGB32);
    t.SetPixel(1, 0, Color{0.2f, 0.4f, 0.6f, 0.8f});
    // Pixel (1, 0) is the second in the bottom row, bytes 4 to 7. Alpha comes first: 0.8 * 255 =
    // 204, then 51, 102, 153.
    EXPECT_EQ(std::vector<uint8_t>(t.Pixels().begin() + 4, t.Pixels().begin() + 8), (std::vector<uint8_t>{204, 51, 102, 153}));
    EXPECT_EQ(t.GetPixel(5, -3), t.GetPixel(1, 0));  // clamped
    t.SetPixel(2, 0, Color{1, 1, 1, 1});             // outside: nothing
    auto copy = t.Clone("copy");
    EXPECT_EQ(copy->Pixels(), t.Pixels());
    EXPECT_EQ(copy->Format(), TextureFormat::ARGB32);
    t.Apply();
    EXPECT_EQ(t.ApplyCount(), 1);
    // Three bytes cannot fill 2 * 2 * 4 = 16, so the data is dropped and the texture starts with
    // 16 zeros.
    Texture2D wrongSize("w", 2, 2, std::vector<uint8_t>(3, 7));
    EXPECT_EQ(wrongSize.Pixels(), std::vector<uint8_t>(16, 0));
}

TEST_F(RasterTest, MaterialsKeepPropertiesByNameAndId) {
    Material m("m", "Paint/Brush");
    EXPECT_EQ(m.GetShader(), Shader::Find("Paint/Brush"));
    const int id = Shader::PropertyToID("_BlendSrc");
    EXPECT_EQ(id, Shader::PropertyToID("_BlendSrc"));
    EXPECT_FALSE(m.HasProperty(id));
    // Set by id and read by name below: both lead to the same property.
    m.SetFloat(id, 5);
    EXPECT_TRUE(m.HasProperty("_BlendSrc"));
    EXPECT_EQ(m.GetFloat("_BlendSrc"), 5.0f);
    m.SetColor("_Tint", Color{1, 0, 0, 1});
    EXPECT_EQ(m.GetVector("_Tint"), glm::vec4(1, 0, 0, 1));
    // The property exists as a colour, so reading it as a float returns the fallback passed in.
    EXPECT_EQ(m.GetFloat("_Tint", -1.0f), -1.0f);  // not a float
    {
        // Lives only to the end of this block, while the material lives on. The material does not
        // keep the texture alive, but it must notice that it is gone.
        auto t = Solid(1, 1, Color{});
        m.SetMainTexture(t.get());
        EXPECT_EQ(m.MainTexture(), t.get());
        auto copy = m.Clone("copy");
        EXPECT_EQ(copy->MainTexture(), t.get());
        EXPECT_EQ(copy->GetFloat(id), 5.0f);
    }
    EXPECT_EQ(m.MainTexture(), nullptr);  // destroyed textures read null
    // The property itself remains even though its texture now reads as null.
    EXPECT_TRUE(m.HasProperty("_MainTex"));
}

}  // namespace
}  // namespace lumo::engine::test
