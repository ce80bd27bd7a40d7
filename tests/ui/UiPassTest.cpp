// The UI pass on real canvases: pixels of filled bars, draw order, group alpha,
// sprites and glyphs, on a 540 x 960 screen whose canvases scale 1080 x 1920 by half.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/render/RenderTexture.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiPass.h"

namespace lumo::engine {
namespace {

constexpr int kW = 540, kH = 960;

struct UiPassTest : ::testing::Test {
    World world;
    RenderTexture screen{kW, kH};
    UiPassTest() {
        world.GetDevice().screenWidth = kW;
        world.GetDevice().screenHeight = kH;
    }
    Canvas* MakeCanvas(const std::string& name, int order = 0) {
        SceneObject* o = world.CreateObject(name);
        auto* c = o->AddComponent<Canvas>();
        c->sortingOrder = order;
        auto* s = o->AddComponent<CanvasScaler>();
        s->uiScaleMode = CanvasScaler::ScaleMode::ScaleWithScreenSize;
        s->referenceResolution = {1080, 1920};
        return c;
    }
    template <class G = Image>
    G* Make(Component* parent, const std::string& name, glm::vec2 size, glm::vec2 pos = {}, Color color = {1, 1, 1, 1}) {
        SceneObject* o = world.CreateObject(name, parent->GetTransform());
        auto* r = o->AddComponent<RectTransform>();
        r->sizeDelta = size;
        r->anchoredPosition = pos;
        G* g = o->AddComponent<G>();
        g->color = color;
        return g;
    }
    void Draw() {
        const uint8_t black[4] = {0, 0, 0, 255};
        screen.Clear(false, true, black);
        DrawUi(world, screen);
    }
    const uint8_t* At(int x, int y) { return screen.Data() + (static_cast<size_t>(y) * kW + x) * 4; }
    // Pixels of row y whose channel c is above half.
    int Span(int y, int c) {
        int n = 0;
        for (int x = 0; x < kW; ++x) n += At(x, y)[c] > 127;
        return n;
    }
};

TEST_F(UiPassTest, AFilledBarCoversFillTimesItsWidth) {
    Canvas* canvas = MakeCanvas("Launch");
    Image* bar = Make(canvas, "Bar", {880, 40}, {0, -600}, {1, 0, 0, 1});
    bar->type = Image::Type::Filled;
    bar->fillMethod = Image::FillMethod::Horizontal;
    const int y = kH / 2 - 300;  // the bar's middle row: 600 units down at half scale
    for (float fill : {0.0f, 0.2f, 0.25f, 0.6f, 0.8f, 1.0f}) {
        bar->SetFillAmount(fill);
        Draw();
        EXPECT_NEAR(Span(y, 0), fill * 440.0f, 1.0f) << fill;
        // From the left edge: (540 - 440) / 2.
        if (fill > 0) EXPECT_GT(At(50, y)[0], 127) << fill;
        EXPECT_EQ(At(49, y)[0], 0) << fill;
    }
    bar->fillOrigin = static_cast<int>(Image::OriginHorizontal::Right);
    bar->SetFillAmount(0.5f);
    Draw();
    EXPECT_EQ(At(489, y)[0], 255);
    EXPECT_EQ(At(51, y)[0], 0);
}

TEST_F(UiPassTest, LaterGraphicsAndHigherCanvasesLieOnTopAndGroupsFade) {
    Canvas* low = MakeCanvas("Low", 0);
    Canvas* high = MakeCanvas("High", 5);
    Make(high, "Blue", {200, 200}, {100, 0}, {0, 0, 1, 1});
    Make(low, "Red", {200, 200}, {0, 0}, {1, 0, 0, 1});
    Image* green = Make(low, "Green", {200, 200}, {-100, 0}, {0, 1, 0, 1});
    Draw();
    const int y = kH / 2;
    EXPECT_EQ(At(kW / 2 + 40, y)[2], 255);  // blue over red: the higher canvas
    EXPECT_EQ(At(kW / 2 + 40, y)[0], 0);
    EXPECT_EQ(At(kW / 2 - 10, y)[1], 255);  // green after red in the same canvas
    EXPECT_EQ(At(kW / 2 - 10, y)[0], 0);

    auto* group = green->Object()->AddComponent<CanvasGroup>();
    group->alpha = 0.5f;
    green->color.a = 0.5f;
    Draw();
    EXPECT_NEAR(At(kW / 2 - 10, y)[1], 64, 1);  // a quarter of green over red
    EXPECT_NEAR(At(kW / 2 - 10, y)[0], 191, 1);
    EXPECT_NEAR(At(kW / 2 - 60, y)[1], 64, 1);  // a quarter of green over black
    group->alpha = 0.0f;
    Draw();
    EXPECT_EQ(At(kW / 2 - 60, y)[1], 0);
}

TEST_F(UiPassTest, ASpriteIsSampledAndAFilledOneShowsItsOwnPart) {
    // Two texels, red then blue, bottom row first.
    auto tex = std::make_unique<Texture2D>("t", 2, 1, std::vector<uint8_t>{255, 0, 0, 255, 0, 0, 255, 255});
    tex->filterMode = FilterMode::Point;
    Sprite sprite("s", tex.get(), SpriteRect{0, 0, 2, 1}, {0.5f, 0.5f}, 100.0f);
    Canvas* canvas = MakeCanvas("C");
    Image* image = Make(canvas, "I", {400, 100});
    image->sprite = &sprite;
    Draw();
    const int y = kH / 2;
    EXPECT_EQ(At(kW / 2 - 50, y)[0], 255);
    EXPECT_EQ(At(kW / 2 + 50, y)[2], 255);
    image->type = Image::Type::Filled;
    image->fillMethod = Image::FillMethod::Horizontal;
    image->SetFillAmount(0.5f);
    Draw();
    EXPECT_EQ(At(kW / 2 - 50, y)[0], 255);  // the left half keeps its red, not the whole squeezed
    EXPECT_EQ(At(kW / 2 - 5, y)[2], 0);
    EXPECT_EQ(At(kW / 2 + 50, y)[2], 0);
}

TEST_F(UiPassTest, GlyphsLandInsideTheirTextAndWorldCanvasesAreNotDrawn) {
    Canvas* canvas = MakeCanvas("C");
    Text* text = Make<Text>(canvas, "T", {600, 120}, {0, 0}, {1, 1, 1, 1});
    text->text = "Hello <color=#00FF00>世界</color>";
    text->fontSize = 60;
    text->alignment = TextAnchor::MiddleCenter;
    Canvas* world3d = MakeCanvas("World");
    world3d->renderMode = RenderMode::WorldSpace;
    Make(world3d, "Hidden", {2000, 4000}, {}, {1, 0, 0, 1});
    Draw();
    int lit = 0, green = 0, outside = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const uint8_t* p = At(x, y);
            const bool inside = x >= kW / 2 - 150 && x < kW / 2 + 150 && y >= kH / 2 - 30 && y < kH / 2 + 30;
            if (p[0] > 0 && p[0] == p[1]) lit += inside, outside += !inside;
            if (p[1] > 127 && p[0] == 0) green += inside, outside += !inside;
            if (p[0] > 0 && p[1] == 0) ++outside;  // the world canvas's red
        }
    EXPECT_GT(lit, 200);    // Latin glyphs in white
    EXPECT_GT(green, 100);  // the CJK pair from the fallback face, in its colour
    EXPECT_EQ(outside, 0);
}

}  // namespace
}  // namespace lumo::engine
