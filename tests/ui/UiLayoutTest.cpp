// Layout, scaling, hit testing and taps of the UI layer, on real objects.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiInput.h"
#include "engine/ui/UiTree.h"

namespace lumo::engine {
namespace {

// Builds small element trees in a real world and checks where rectangles land, which object a tap
// reaches and how group alpha combines. The fixture sets the screen to 1080 x 1920, so an unscaled
// canvas has one unit per pixel and its centre at 540, 960, with y growing upwards. Tests create a
// canvas, hang graphics below it and change their fields directly; later queries must reflect
// those changes. Creation order matters where graphics overlap, because it decides which lies on
// top.
struct UiFixture : ::testing::Test {
    World world;
    UiFixture() {
        world.GetDevice().screenWidth = 1080;
        world.GetDevice().screenHeight = 1920;
    }
    // Without a raycaster the canvas is still drawn but takes no taps, which the tap test uses for
    // its covering canvas.
    Canvas* MakeCanvas(const std::string& name, int order = 0, bool raycaster = true) {
        SceneObject* o = world.CreateObject(name);
        auto* c = o->AddComponent<Canvas>();
        c->sortingOrder = order;
        if (raycaster) o->AddComponent<GraphicRaycaster>();
        return c;
    }
    // Size and position are set as plain fields and no layout is asked for, so the Transform is
    // still at its initial position on return. The test that moves a Transform before the first
    // layout depends on this. The anchors keep their defaults until a test changes them.
    template <class G = Image>
    G* MakeGraphic(Component* parent, const std::string& name, glm::vec2 size, glm::vec2 pos = {}) {
        SceneObject* o = world.CreateObject(name, parent->GetTransform());
        auto* r = o->AddComponent<RectTransform>();
        r->sizeDelta = size;
        r->anchoredPosition = pos;
        return o->AddComponent<G>();
    }
};

TEST(CanvasScalerTest, FactorByScreenSize) {
    // Width and height each give a ratio to the reference, and match blends them geometrically.
    // For 1080 x 2160 against 720 x 1280 the ratios are 1.5 and 1.6875: match 1 takes 1.6875, and
    // match 0.5 takes the square root of their product, about 1.591.
    struct Case {
        int w, h;
        glm::vec2 ref;
        float match;
        float want;
    } cases[] = {
        {1080, 1920, {720, 1280}, 0.0f, 1.5f},
        {1080, 1920, {720, 1280}, 1.0f, 1.5f},
        {1080, 2160, {720, 1280}, 1.0f, 2160.0f / 1280.0f},
        {1080, 2160, {720, 1280}, 0.5f, std::sqrt(1.5f * 2160.0f / 1280.0f)},
        {540, 960, {1080, 1920}, 0.0f, 0.5f},
        {1080, 1920, {0, 1280}, 0.0f, 1.0f},  // a broken reference keeps 1
    };
    for (const Case& c : cases) {
        // The scaler belongs to no object here; FactorFor gets the screen size as arguments, so no
        // world is needed.
        CanvasScaler s;
        s.uiScaleMode = CanvasScaler::ScaleMode::ScaleWithScreenSize;
        s.referenceResolution = c.ref;
        s.matchWidthOrHeight = c.match;
        EXPECT_NEAR(s.FactorFor(c.w, c.h), c.want, 1e-4f) << c.w << "x" << c.h << " match " << c.match;
    }
}

TEST_F(UiFixture, RootCanvasCoversTheScreenInItsOwnUnits) {
    Canvas* canvas = MakeCanvas("Canvas");
    auto* scaler = canvas->Object()->AddComponent<CanvasScaler>();
    scaler->uiScaleMode = CanvasScaler::ScaleMode::ScaleWithScreenSize;
    scaler->referenceResolution = {720, 1280};
    // The factor is 1080 / 720 = 1.5. The rectangle is measured in canvas units and stays 720 x
    // 1280, while the world corners are pixels and reach 1080 x 1920.
    Rect r = RectOf(canvas)->GetRect();
    EXPECT_FLOAT_EQ(r.width, 720.0f);
    EXPECT_FLOAT_EQ(r.height, 1280.0f);
    auto corners = RectOf(canvas)->WorldCorners();
    // Corner 0 is the bottom left and corner 2 the top right.
    EXPECT_NEAR(corners[0].x, 0.0f, 1e-3f);
    EXPECT_NEAR(corners[2].x, 1080.0f, 1e-3f);
    EXPECT_NEAR(corners[2].y, 1920.0f, 1e-3f);
}

TEST_F(UiFixture, AnchorsPivotAndOffsetsPlaceTheElement) {
    Canvas* canvas = MakeCanvas("Canvas");  // 1080 x 1920 units, scale 1
    // The size is added to the span between the anchors, and the position moves the pivot from the
    // anchor point. For the top edge row the anchor is at 540, 1920, so the pivot lies at y 1910
    // and the element covers 1810 to 1910. For the stretched row 1080 - 20 = 1060 and 1920 - 40 =
    // 1880 remain, centred, which gives 10 to 1070 and 20 to 1900.
    struct Case {
        const char* what;
        glm::vec2 aMin, aMax, pivot, size, pos;
        glm::vec2 wantLo, wantHi;  // world corners (screen pixels)
    } cases[] = {
        {"centred", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, 50}, {0, 0}, {490, 935}, {590, 985}},
        {"bottom-left corner", {0, 0}, {0, 0}, {0, 0}, {100, 50}, {10, 20}, {10, 20}, {110, 70}},
        {"top edge, pivot on top", {0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {200, 100}, {0, -10}, {440, 1810}, {640, 1910}},
        {"stretched with insets", {0, 0}, {1, 1}, {0.5f, 0.5f}, {-20, -40}, {0, 0}, {10, 20}, {1070, 1900}},
        {"bottom strip", {0, 0}, {1, 0}, {0.5f, 0}, {0, 150}, {0, 0}, {0, 0}, {1080, 150}},
    };
    for (const Case& c : cases) {
        // Elements of earlier rows stay on the canvas; siblings do not affect each other's
        // placement.
        Image* img = MakeGraphic(canvas, c.what, c.size, c.pos);
        RectTransform* r = img->GetRectTransform();
        r->anchorMin = c.aMin;
        r->anchorMax = c.aMax;
        r->pivot = c.pivot;
        auto w = r->WorldCorners();
        EXPECT_NEAR(w[0].x, c.wantLo.x, 1e-3f) << c.what;
        EXPECT_NEAR(w[0].y, c.wantLo.y, 1e-3f) << c.what;
        EXPECT_NEAR(w[2].x, c.wantHi.x, 1e-3f) << c.what;
        EXPECT_NEAR(w[2].y, c.wantHi.y, 1e-3f) << c.what;
    }
}

TEST_F(UiFixture, OffsetsStretchAChildOverItsParent) {
    Canvas* canvas = MakeCanvas("Canvas");
    Image* panel = MakeGraphic(canvas, "Panel", {300, 200}, {100, 0});
    // The size and position given here must both be overwritten: offsets of zero mean the child's
    // corners coincide with its parent's.
    Image* child = MakeGraphic(panel, "Child", {30, 30}, {7, 9});
    RectTransform* r = child->GetRectTransform();
    r->anchorMin = {0, 0};
    r->anchorMax = {1, 1};
    r->SetOffsetMin({0, 0});
    r->SetOffsetMax({0, 0});
    EXPECT_EQ(r->sizeDelta, glm::vec2(0, 0));
    EXPECT_EQ(r->AnchoredPosition(), glm::vec2(0, 0));
    Rect rect = r->GetRect();
    EXPECT_FLOAT_EQ(rect.width, 300.0f);
    EXPECT_FLOAT_EQ(rect.height, 200.0f);
    auto w = r->WorldCorners();
    // The panel's centre is at 540 + 100 and half its width is 150, so the left edge is at 490.
    EXPECT_NEAR(w[0].x, 540 + 100 - 150, 1e-3f);
}

TEST_F(UiFixture, MovingTheTransformMovesTheAnchoredPosition) {
    Canvas* canvas = MakeCanvas("Canvas");
    Image* img = MakeGraphic(canvas, "Ball", {20, 20}, {5, 0});
    RectTransform* r = img->GetRectTransform();
    // Anchored to the middle of the left edge, which is 540 units left of the canvas centre where
    // localPosition has its origin.
    r->anchorMin = r->anchorMax = {0, 0.5f};
    r->Layout();
    EXPECT_FLOAT_EQ(img->GetTransform()->localPosition.x, -540.0f + 5.0f);
    img->GetTransform()->localPosition.x = -26.0f;  // as a tween or a helper writes it
    // Measured from the left edge: -26 + 540 = 514.
    EXPECT_FLOAT_EQ(r->AnchoredPosition().x, 514.0f);
    // The screen grows: the anchored position holds, the Transform follows.
    world.GetDevice().screenWidth = 1280;
    r->Layout();
    // The left edge is now 640 from the centre, so the same 514 puts the Transform at -126.
    EXPECT_FLOAT_EQ(img->GetTransform()->localPosition.x, -640.0f + 514.0f);
    // The setter writes through to the Transform at once; no Layout call follows.
    r->SetAnchoredPosition({0, 3});
    EXPECT_FLOAT_EQ(img->GetTransform()->localPosition.x, -640.0f);
    EXPECT_FLOAT_EQ(img->GetTransform()->localPosition.y, 3.0f);
}

TEST_F(UiFixture, ATransformMovedBeforeTheFirstLayoutWins) {
    Canvas* canvas = MakeCanvas("Canvas");
    Image* moved = MakeGraphic(canvas, "Ball", {20, 20}, {-246, 0});
    Image* kept = MakeGraphic(canvas, "Other", {20, 20}, {-246, 0});
    // The Transform's new value must win over the -246 set on the rectangle, although no layout
    // had placed the element yet.
    moved->GetTransform()->localPosition.x = -26.0f;  // a tween ran before anything asked for the rectangle
    EXPECT_FLOAT_EQ(moved->GetRectTransform()->AnchoredPosition().x, -26.0f);
    EXPECT_FLOAT_EQ(moved->GetTransform()->localPosition.x, -26.0f);
    // Has to be read before the anchored position: asking for that runs the layout, which then
    // moves the untouched Transform from 0 to -246.
    EXPECT_FLOAT_EQ(kept->GetTransform()->localPosition.x, 0.0f);
    EXPECT_FLOAT_EQ(kept->GetRectTransform()->AnchoredPosition().x, -246.0f);
    EXPECT_FLOAT_EQ(kept->GetTransform()->localPosition.x, -246.0f);
}

TEST_F(UiFixture, HorizontalFillKeepsItsShareFromTheOrigin) {
    Canvas* canvas = MakeCanvas("Canvas");
    Image* bar = MakeGraphic(canvas, "Bar", {440, 20});
    bar->type = Image::Type::Filled;
    bar->fillMethod = Image::FillMethod::Horizontal;
    // The bar spans -220 to 220. Origin 0 keeps the left part and origin 1 the right, so half a
    // fill from the right starts at 0. Amounts are clamped to 0 to 1: 1.7 gives the full 440, and
    // -1 from the right gives an empty rectangle at the right edge, 220.
    struct Case {
        float fill;
        int origin;
        float x, w;
    } cases[] = {{0.5f, 0, -220, 220}, {0.5f, 1, 0, 220}, {0.0f, 0, -220, 0}, {1.7f, 0, -220, 440}, {-1.0f, 1, 220, 0}};
    for (const Case& c : cases) {
        bar->SetFillAmount(c.fill);
        bar->fillOrigin = c.origin;
        Rect r = bar->FilledRect();
        EXPECT_FLOAT_EQ(r.x, c.x) << c.fill << "/" << c.origin;
        EXPECT_FLOAT_EQ(r.width, c.w) << c.fill << "/" << c.origin;
    }
    // The last fill amount was clamped to 0, yet a simple image covers its full width, because the
    // amount counts only for the filled type.
    bar->type = Image::Type::Simple;
    EXPECT_FLOAT_EQ(bar->FilledRect().width, 440.0f);
}

// Logs the name of the object that holds the handler, which need not be the graphic that was hit.
// The log is not owned and must be set before the first tap.
struct ClickRecorder : Component, PointerClickHandler {
    std::vector<std::string>* log = nullptr;
    void OnPointerClick(const PointerEvent& e) override { log->push_back(Object()->Name()); }
};

TEST_F(UiFixture, TapsGoToTheTopmostRaycastTarget) {
    std::vector<std::string> taps;
    Canvas* low = MakeCanvas("Low", 0);
    Canvas* high = MakeCanvas("High", 5);
    Canvas* deaf = MakeCanvas("Deaf", 10, /*raycaster=*/false);
    Image* back = MakeGraphic(low, "Back", {1080, 1920});
    Image* button = MakeGraphic(back, "Button", {200, 100});  // later in the tree: on top
    // Its centre is at y 960 - 910 = 50, so it covers the lowest 100 pixels.
    Image* bar = MakeGraphic(high, "Bar", {1080, 100}, {0, -910});  // bottom strip of the high canvas
    MakeGraphic(deaf, "Cover", {1080, 1920});  // drawn over all, catches nothing
    for (Component* c : std::initializer_list<Component*>{back, button, bar})
        c->Object()->AddComponent<ClickRecorder>()->log = &taps;

    struct Case {
        glm::vec2 at;
        const char* want;  // "" for nothing
    } cases[] = {{{540, 960}, "Button"}, {{100, 1800}, "Back"}, {{540, 50}, "Bar"}, {{540, 2000}, ""}};
    for (const Case& c : cases) {
        taps.clear();
        SceneObject* got = SendTap(world, c.at);
        // A null result means that no handler was found, as for the point at y 2000, above the
        // screen.
        EXPECT_EQ(got ? got->Name() : "", c.want) << c.at.x << "," << c.at.y;
        EXPECT_EQ(taps.size(), std::string(c.want).empty() ? 0u : 1u);
    }

    // A group that lets rays through, a graphic that is no target, an inactive one.
    auto* group = button->Object()->AddComponent<CanvasGroup>();
    // Each switch is set back before the next one is tried, so every expectation depends on a
    // single change.
    group->blocksRaycasts = false;
    EXPECT_EQ(SendTap(world, {540, 960})->Name(), "Back");
    group->blocksRaycasts = true;
    button->raycastTarget = false;
    EXPECT_EQ(SendTap(world, {540, 960})->Name(), "Back");
    button->raycastTarget = true;
    bar->Object()->SetActive(false);
    EXPECT_EQ(SendTap(world, {540, 50})->Name(), "Back");
    // A higher order on the low canvas puts it over the other one.
    bar->Object()->SetActive(true);
    // 6 against the 5 of the high canvas. Back covers the whole screen and now hides the bar,
    // though nothing in either tree has changed.
    low->sortingOrder = 6;
    EXPECT_EQ(SendTap(world, {540, 50})->Name(), "Back");
}

TEST_F(UiFixture, TapsClimbToTheNearestHandler) {
    std::vector<std::string> taps;
    Canvas* canvas = MakeCanvas("Canvas");
    Image* panel = MakeGraphic(canvas, "Panel", {400, 400});
    Image* icon = MakeGraphic(panel, "Icon", {50, 50});
    panel->Object()->AddComponent<ClickRecorder>()->log = &taps;
    // The icon lies on top at this point but has no handler, so the tap climbs to the panel;
    // SendTap returns the object that handled it, not the one that was hit.
    EXPECT_EQ(SendTap(world, {540, 960})->Name(), "Panel");
    EXPECT_EQ(taps, std::vector<std::string>{"Panel"});
    (void)icon;
}

TEST_F(UiFixture, GroupAlphaMultipliesDownTheTree) {
    Canvas* canvas = MakeCanvas("Canvas");
    Image* panel = MakeGraphic(canvas, "Panel", {400, 400});
    Image* icon = MakeGraphic(panel, "Icon", {50, 50});
    panel->Object()->AddComponent<CanvasGroup>()->alpha = 0.5f;
    auto* own = icon->Object()->AddComponent<CanvasGroup>();
    own->alpha = 0.5f;
    // 0.5 from the panel times 0.5 of its own; ignoring parent groups leaves the icon's own 0.5.
    EXPECT_FLOAT_EQ(icon->GroupAlpha(), 0.25f);
    own->ignoreParentGroups = true;
    EXPECT_FLOAT_EQ(icon->GroupAlpha(), 0.5f);
    auto order = GraphicsInDrawOrder(world);
    // Asserted because the next lines index the list. Parents come before children, so a child is
    // drawn over its parent.
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(order[0], panel);
    EXPECT_EQ(order[1], icon);
}

}  // namespace
}  // namespace lumo::engine
