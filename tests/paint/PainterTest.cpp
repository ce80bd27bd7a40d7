// The sprite and UI painter: stamps, strokes, the eraser's material writes, the
// colour cycle and the collider path, pixel by pixel.
#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/physics/Physics.h"
#include "tests/paint/PaintTestSupport.h"
#include "toolkit/paint/LumoPainter.h"
#include "toolkit/paint/PaintStroke.h"

namespace lumo::test {
namespace {

using PaintType = LumoPainter::PaintType;

// Holds a painter with an 8-pixel pen and both materials, but does not call Init: paint type,
// brush, colours and eraser state are chosen by each test first, and Init acts on them.
class PainterTest : public ::testing::Test {
protected:
    PainterTest() {
        object = w.world.CreateObject("painter");
        painter = object->AddComponent<LumoPainter>();
        penMat.SetMainTexture(pen.get());
        painter->penMat = &penMat;
        painter->canvasMat = &canvasMat;
    }
    // Canvas pixel (x, y from the top) of the painter's render texture.
    Rgba Canvas(int x, int y) { return At(*painter->GetRenderTexture(), x, 255 - y); }

    PaintWorld w;
    SceneObject* object = nullptr;
    LumoPainter* painter = nullptr;
    std::unique_ptr<Texture2D> pen = Solid(8, 8, Color{1, 1, 1, 1});
    Material penMat{"pen", "Lumo/Paint"};
    Material canvasMat{"canvas", "Lumo/Canvas"};
};

TEST_F(PainterTest, AStampLandsOnItsPixelsAndTheUnitSquareClips) {
    painter->paintType = PaintType::DrawLine;
    painter->Init();
    RenderTexture& rt = *painter->GetRenderTexture();
    // At 100 pixels a unit the stamp's centre is column 128 - 50 = 78 and row 128 + 50 = 178 from
    // the bottom. The 8-pixel pen reaches 4 to each side, so it fills 74 to 81 and 174 to 181.
    painter->ClickDraw(glm::vec3(-0.5f, 0.5f, 0), nullptr, nullptr, 1.0f, nullptr, nullptr, true);
    for (int row = 0; row < 256; ++row)
        for (int x = 0; x < 256; ++x) {
            const bool in = x >= 74 && x <= 81 && row >= 174 && row <= 181;
            ASSERT_EQ(At(rt, x, row)[3], in ? 255 : 0) << x << "," << row;
        }
    painter->ResetCanvas();
    painter->ClickDraw(glm::vec3(-1.28f, 0, 0), nullptr, nullptr, 1.0f, nullptr, nullptr, true);  // u = 0
    EXPECT_EQ(Count(rt, {255, 255, 255, 255}), 4 * 8);  // columns 0..3 only
    painter->ResetCanvas();
    // The square is half open: a centre at u = 0 still paints the half of the stamp that lies
    // inside, but one at u = 1 paints nothing, although half of it would overlap too.
    painter->ClickDraw(glm::vec3(1.28f, 0, 0), nullptr, nullptr, 1.0f, nullptr, nullptr, true);  // u = 1
    EXPECT_EQ(Count(rt, {0, 0, 0, 0}), 256 * 256);
}

TEST_F(PainterTest, TheEraserSetterWritesThePenPerMode) {
    struct Case {
        PaintType type;
        float offSrc, offDst, offFactor;  // -1: not written
    };
    const Case cases[] = {
        {PaintType::Scribble, 5, 1, -1},
        {PaintType::DrawLine, 5, 10, 1},
        {PaintType::DrawColorfulLine, 5, 10, 1},
        {PaintType::None, 5, 5, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        // New materials for each case, so that a property written in one mode cannot be read as
        // written in the next. The default of -1 in the reads below shows a property that was
        // never set.
        Material mat("pen", "Lumo/Paint"), canvas("canvas", "Lumo/Canvas");
        auto* p = w.world.CreateObject("p")->AddComponent<LumoPainter>();
        p->paintType = c.type;
        p->penMat = &mat;
        p->canvasMat = &canvas;
        p->SetIsErase(true);  // before Init: stored only
        EXPECT_FALSE(mat.HasProperty("_BlendSrc"));
        p->Init();  // applies the stored value (eraser on)
        EXPECT_EQ(mat.GetFloat("_BlendSrc"), 0.0f);
        EXPECT_EQ(mat.GetFloat("_BlendDst"), 10.0f);
        EXPECT_EQ(mat.GetFloat("_Cutoff", -1), 0.0f);
        EXPECT_EQ(mat.GetFloat("_FactorA", -1), c.offFactor < 0 ? -1.0f : 0.0f);
        // A marker value: had the second call with true written again, it would be back at 10.
        mat.SetFloat("_BlendDst", 77);
        p->SetIsErase(true);  // the same value writes nothing
        EXPECT_EQ(mat.GetFloat("_BlendDst"), 77.0f);
        p->SetIsErase(false);
        EXPECT_EQ(mat.GetFloat("_BlendSrc"), c.offSrc);
        EXPECT_EQ(mat.GetFloat("_BlendDst"), c.offDst);
        EXPECT_EQ(mat.GetFloat("_FactorA", -1), c.offFactor < 0 ? -1.0f : c.offFactor);
    }
}

TEST_F(PainterTest, InitNeedsItsMaterials) {
    engine::LogCapture log;
    painter->canvasMat = nullptr;
    painter->Init();
    EXPECT_FALSE(painter->IsInited());
    EXPECT_TRUE(log.Contains("Pen And CanvasMat is Null."));
    painter->Drawing(glm::vec3(0), nullptr, nullptr, false, true);  // harmless

    auto* overlay = w.world.CreateObject("o")->AddComponent<LumoPainter>();
    overlay->paintType = PaintType::ScribbleOverlay;
    overlay->penMat = &penMat;
    overlay->canvasMat = &canvasMat;
    // The overlay type lacks its second canvas material here. That is logged, but unlike a missing
    // canvasMat it does not stop Init; the painter just has no render texture.
    overlay->Init();
    EXPECT_TRUE(overlay->IsInited());
    EXPECT_EQ(overlay->GetRenderTexture(), nullptr);
    EXPECT_TRUE(log.Contains("canvasMat2 is Null."));
}

TEST_F(PainterTest, StampCountsFollowSinglePrecisionSteps) {
    struct Case {
        float d, spacing;
        int want;
    };
    // Stamps stand at t = 0, spacing, 2 x spacing and so on while t is below d. So 8 / 8 gives one
    // stamp, as t = 8 is not below 8, while 8.0001 leaves room for a second.
    const Case cases[] = {
        {10, 0.16f, 63},  // 62.5 spacings: t = 0 .. 9.92
        {8, 8, 1},        // at least the stamp at t = 0
        {8.0001f, 8, 2},
        {0, 1, 0},        // a touch that does not move
        {5, 0, 0},        // no spacing: nothing, not an endless loop
        {5, -1, 0},
    };
    RenderTexture rt(64, 64);
    for (const Case& c : cases) {
        int n = 0;
        paint::InPixelProjection(&rt, 64, 64, [&] {
            n = paint::StampSegment(glm::vec3(10, 10, 0), glm::vec3(10 + c.d, 10, 0), pen.get(), 4, 4, c.spacing, &penMat,
                                    false, Rect{});
        });
        EXPECT_EQ(n, c.want) << c.d << " / " << c.spacing;
    }
}

TEST_F(PainterTest, AVectorStrokeStaysWithinItsCapsule) {
    painter->paintType = PaintType::DrawLine;
    painter->brushScale = 2;  // r = 2 * 8 * 0.5 = 8 canvas pixels
    painter->Init();
    const glm::vec2 a(60, 100), b(190, 150);
    // Turns a canvas pixel, y down, into the painter's units, y up from the centre: (60, 100)
    // becomes (-0.68, 0.28).
    auto local = [](glm::vec2 c) { return glm::vec3((c.x - 128) / 100, (128 - c.y) / 100, 0); };
    painter->Drawing(local(a), nullptr, painter->GetRenderTexture(), false, true);
    painter->Drawing(local(b), nullptr, painter->GetRenderTexture(), false, true);
    const float r = 8;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const glm::vec2 p(x + 0.5f, y + 0.5f);
            const glm::vec2 ab = b - a;
            // Clamping t to 0..1 takes the nearest point of the segment, not of the endless line,
            // which gives the capsule its round ends. Pixels within 1 of the edge are left
            // unchecked, since their alpha may be partial.
            const float t = std::clamp(glm::dot(p - a, ab) / glm::dot(ab, ab), 0.0f, 1.0f);
            const float dist = glm::distance(p, a + ab * t);
            const int alpha = Canvas(x, y)[3];
            if (dist > r + 1) {
                ASSERT_EQ(alpha, 0) << x << "," << y;
            }
            if (dist < r - 1) {
                ASSERT_EQ(alpha, 255) << x << "," << y;
            }
        }
}

TEST_F(PainterTest, TheColourCycleMovesTowardEachColourInTurn) {
    painter->paintType = PaintType::DrawColorfulLine;
    painter->paintColorful = {Color{1, 0, 0, 1}, Color{0, 1, 0, 1}, Color{0, 0, 1, 1}};
    painter->Init();
    RenderTexture* rt = painter->GetRenderTexture();
    EXPECT_EQ(painter->ColorfulIndex(), 1);  // toward green first
    int frames = 0;
    auto drawFor = [&](int n) {
        // The frame counter runs on across calls, so every touch is 0.001 units further than the
        // last one. Step comes first to advance the time that the cycle uses.
        for (int i = 0; i < n; ++i, ++frames) {
            w.world.Step();
            painter->Drawing(glm::vec3(0.001f * frames, 0, 0), nullptr, rt, false, true);
        }
    };
    drawFor(60);  // one second: not yet past one whole step
    EXPECT_EQ(painter->ColorfulIndex(), 1);
    EXPECT_GT(painter->PenColor().g, 0.6f);
    drawFor(2);
    EXPECT_EQ(painter->ColorfulIndex(), 2);  // blue's turn, a little after a second
    drawFor(62);
    EXPECT_EQ(painter->ColorfulIndex(), 0);  // after blue comes red

    Color pen{0.3f, 0.3f, 0.3f, 1};
    int index = 5;
    float time = 0;
    paint::StepColorCycle(pen, {}, index, time, 0.5f, 1);  // empty: the colour stays
    EXPECT_EQ(pen, (Color{0.3f, 0.3f, 0.3f, 1}));
    // The index 5 left from above lies outside this list; 5 modulo 1 is 0, so it is brought into
    // range instead of reading past the end.
    paint::StepColorCycle(pen, {Color{1, 1, 1, 1}}, index, time, 0.5f, 1);  // index modulo the list
    EXPECT_EQ(index, 0);
}

TEST_F(PainterTest, TheColliderPathEndsOrKeepsTheStroke) {
    auto quad = Quad(2.56f, 2.56f);
    object->AddComponent<MeshFilter>()->mesh = quad.get();
    auto* listed = object->AddComponent<MeshCollider>();
    SceneObject* other = w.world.CreateObject("other");
    // At x = 3 this quad spans 2.5 to 3.5, clear of the painter's quad, which ends at 1.28. A ray
    // therefore hits one of them or neither.
    other->GetTransform()->localPosition = glm::vec3(3, 0, -1);
    auto otherQuad = Quad(1, 1);
    other->AddComponent<MeshFilter>()->mesh = otherQuad.get();
    other->AddComponent<MeshCollider>();
    painter->m_colliders = {listed};
    painter->paintType = PaintType::DrawLine;
    painter->Init();
    RenderTexture* rt = painter->GetRenderTexture();

    // The last argument is false in this test, so points are screen points sent through the
    // colliders; the other tests pass true and local points. x = -1 lands on canvas column 128 -
    // 100 = 28.
    painter->Drawing(w.Screen(-1, 0), w.camera, rt, false, false);
    EXPECT_TRUE(painter->IsDrawing());
    painter->Drawing(w.Screen(3, 0), w.camera, rt, false, false);  // an unlisted collider: nothing, stroke kept
    EXPECT_TRUE(painter->IsDrawing());
    EXPECT_NEAR(painter->PrevPoint().x, 28, 1e-3);
    painter->Drawing(w.Screen(0, 4), w.camera, rt, false, false);  // empty space ends it
    EXPECT_FALSE(painter->IsDrawing());
    EXPECT_EQ(Count(*rt, {0, 0, 0, 0}), 256 * 256);
    // Had the stroke survived the gap, a line from 28 to 228 would show. A first touch paints
    // nothing, so the canvas stays empty and only the previous point is set.
    painter->Drawing(w.Screen(1, 0), w.camera, rt, false, false);  // a new stroke, no line across the gap
    EXPECT_EQ(Count(*rt, {0, 0, 0, 0}), 256 * 256);
    EXPECT_NEAR(painter->PrevPoint().x, 228, 1e-3);
}

TEST_F(PainterTest, EraserCanvasesAndCopies) {
    canvasMat.SetColor("_Color", Color{0.2f, 0.4f, 0.6f, 1});
    // The eraser must be on before Init, which then fills the canvas with the material's colour:
    // 0.2, 0.4 and 0.6 of 255 are 51, 102 and 153. Completing the scribble takes only the alpha to
    // 0.
    painter->SetIsErase(true);
    painter->Init();
    RenderTexture* rt = painter->GetRenderTexture();
    EXPECT_EQ(Count(*rt, {51, 102, 153, 255}), 256 * 256);  // covered, the eraser uncovers
    painter->ShowScribbleComplete();
    EXPECT_EQ(Count(*rt, {51, 102, 153, 0}), 256 * 256);
    EXPECT_EQ(Graphics::Active(), rt);  // left active
    // The active target is shared state, so the painter's texture is released here before the copy
    // is tested.
    Graphics::SetActive(nullptr);

    // Twice the painter's texture on each side, so the copy has to stretch to fill it. The source
    // is one flat colour, so scaling cannot change a pixel.
    RenderTexture big(512, 512);
    Material copy("copy", "Any");
    copy.SetFloat("_BlendSrc", 1);
    copy.SetFloat("_BlendDst", 0);
    engine::test::Fill(*rt, {9, 8, 7, 255});
    painter->DrawRT2OtherRT(rt, &big, &copy);
    EXPECT_EQ(Count(big, {9, 8, 7, 255}), 512 * 512);
}

}  // namespace
}  // namespace lumo::test
