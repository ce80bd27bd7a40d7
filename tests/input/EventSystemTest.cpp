// The UI event system on real canvases and touches fed through the world's input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiInput.h"
#include "engine/ui/UiTree.h"

namespace lumo::engine {
namespace {

using P = TouchPhase;

// Each handler appends "object name:moment" to a shared list, so one list shows both which object
// got a moment and in what order across objects. log must be set before the first event arrives,
// because Note dereferences it unchecked; MakeGraphic does that as it adds the component.
struct Recorder : Component,
                  PointerDownHandler,
                  PointerUpHandler,
                  PointerEnterHandler,
                  PointerExitHandler,
                  PointerClickHandler,
                  BeginDragHandler,
                  DragHandler,
                  EndDragHandler,
                  DropHandler {
    std::vector<std::string>* log = nullptr;
    // Set by a test between building the graphic and running the touches; it is read at the press.
    bool markDragging = false;
    void Note(const char* what) { log->push_back(Object()->Name() + ":" + what); }
    void OnPointerDown(PointerEvent& e) override {
        Note("down");
        // The event is changed inside the press handler, so the event system meets it already
        // dragging on the next move. The expected list then holds a drag after a 3 pixel move,
        // with no begin before it.
        if (markDragging) e.dragging = true;
    }
    void OnPointerUp(PointerEvent&) override { Note("up"); }
    void OnPointerEnter(PointerEvent&) override { Note("enter"); }
    void OnPointerExit(PointerEvent&) override { Note("exit"); }
    void OnPointerClick(const PointerEvent&) override { Note("click"); }
    void OnBeginDrag(PointerEvent&) override { Note("begin"); }
    void OnDrag(PointerEvent&) override { Note("drag"); }
    void OnEndDrag(PointerEvent&) override { Note("end"); }
    void OnDrop(PointerEvent&) override { Note("drop"); }
};

// One touch line. Frames count from 1 within a single Run call, and x and y are screen pixels.
struct Feed {
    int frame, finger;
    P phase;
    float x, y;
};

// Owns a world with one event system and the log the recorders share. With no parameters of its
// own, a test builds canvases, calls Run and compares the log.
struct EventFixture : ::testing::Test {
    World world;
    std::vector<std::string> log;
    EventSystem* events = nullptr;
    EventFixture() {
        // The screen size fixes the numbers used below: its centre is (540, 960), where a graphic
        // with no offset sits.
        world.GetDevice().screenWidth = 1080;
        world.GetDevice().screenHeight = 1920;
        events = world.CreateObject("EventSystem")->AddComponent<EventSystem>();
    }
    // Without a GraphicRaycaster the canvas still holds graphics, but a pointer does not find
    // them. A parent makes it a nested canvas.
    Canvas* MakeCanvas(const std::string& name, int order = 0, Transform* parent = nullptr, bool raycaster = true) {
        SceneObject* o = world.CreateObject(name, parent);
        auto* c = o->AddComponent<Canvas>();
        c->sortingOrder = order;
        if (raycaster) o->AddComponent<GraphicRaycaster>();
        return c;
    }
    // The offset counts from the parent's centre: an offset of -300 under a canvas puts the
    // graphic's centre at x 540 - 300 = 240. With record false the graphic can still be hit but
    // has no handlers, so its moments must go elsewhere or nowhere.
    Image* MakeGraphic(Component* parent, const std::string& name, glm::vec2 size, glm::vec2 pos = {}, bool record = true) {
        SceneObject* o = world.CreateObject(name, parent->GetTransform());
        auto* r = o->AddComponent<RectTransform>();
        r->sizeDelta = size;
        r->anchoredPosition = pos;
        auto* g = o->AddComponent<Image>();
        if (record) o->AddComponent<Recorder>()->log = &log;
        return g;
    }
    // Restarts its frame count at 1 on each call while the world goes on, so a finger left down by
    // one call is still down in the next.
    void Run(const std::vector<Feed>& feeds) {
        int last = 0;
        for (auto& f : feeds) last = std::max(last, f.frame);
        // Frames that no line names are stepped too; a press in frame 1 and a release in frame 20
        // give 18 frames of a still finger between them.
        for (int frame = 1; frame <= last; ++frame) {
            // Lines of one frame all go in before the step, so they are seen together, in list
            // order.
            for (auto& f : feeds)
                if (f.frame == frame) world.GetInput().Feed(f.finger, f.phase, {f.x, f.y});
            world.Step();
        }
    }
};

TEST_F(EventFixture, MomentsInOrder) {
    // In the long drag Button spans x 440 to 640. The move to 545 is too short to begin, 560
    // begins and drags at once, and 700 is outside, so exit and enter come before that frame's
    // drag. The release gives up, drop, end and no click. In the last row the release at y 1500
    // lies on Back, which spans 210 to 1710, yet Back gets no moment.
    struct Case {
        const char* name;
        bool markDragging;
        std::vector<Feed> feeds;
        std::vector<std::string> want;
    } cases[] = {
        {"a tap", false, {{1, 0, P::Began, 540, 960}, {2, 0, P::Ended, 540, 960}},
         {"Button:enter", "Button:down", "Button:up", "Button:click", "Button:exit"}},
        {"a drag onto another element", false,
         {{1, 0, P::Began, 540, 960}, {2, 0, P::Moved, 545, 960}, {3, 0, P::Moved, 560, 960}, {4, 0, P::Moved, 600, 960},
          {5, 0, P::Moved, 700, 960}, {6, 0, P::Ended, 700, 960}},
         {"Button:enter", "Button:down", "Button:begin", "Button:drag", "Button:drag", "Button:exit", "Back:enter",
          "Button:drag", "Button:up", "Back:drop", "Button:end", "Back:exit"}},
        {"a press that marks the event dragging needs no threshold", true,
         {{1, 0, P::Began, 540, 960}, {2, 0, P::Moved, 543, 960}, {3, 0, P::Ended, 543, 960}},
         {"Button:enter", "Button:down", "Button:drag", "Button:up", "Button:click", "Button:end", "Button:exit"}},
        {"a still finger drags nothing", false,
         {{1, 0, P::Began, 540, 960}, {20, 0, P::Ended, 540, 960}},
         {"Button:enter", "Button:down", "Button:up", "Button:click", "Button:exit"}},
        {"a press released outside clicks nothing", false,
         {{1, 0, P::Began, 540, 960}, {2, 0, P::Ended, 540, 1500}},
         {"Button:enter", "Button:down", "Button:up", "Button:exit"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared at the top, so whatever the previous case logged while its canvas was torn down
        // is not compared.
        log.clear();
        Canvas* canvas = MakeCanvas(std::string("Canvas-") + c.name);
        MakeGraphic(canvas, "Back", {1080, 1500});
        // Made after Back under the same canvas, so it lies in front and takes the press at the
        // centre.
        Image* button = MakeGraphic(canvas, "Button", {200, 100});
        button->Object()->GetComponent<Recorder>()->markDragging = c.markDragging;
        Run(c.feeds);
        EXPECT_EQ(log, c.want);
        // Each case puts a Back and a Button in the same place; left standing, the old pair would
        // compete for the next case's touches.
        world.Destroy(canvas->Object());
        world.Step();
    }
}

TEST_F(EventFixture, MomentsGoToTheNearestHandlerUpwards) {
    Canvas* canvas = MakeCanvas("Canvas");
    Image* panel = MakeGraphic(canvas, "Panel", {400, 400});
    // The icon is the front graphic at the centre but has no recorder, so the log can fill only if
    // the moments climb to its parent.
    MakeGraphic(panel, "Icon", {50, 50}, {}, /*record=*/false);
    Run({{1, 0, P::Began, 540, 960}, {2, 0, P::Ended, 540, 960}});
    EXPECT_EQ(log, (std::vector<std::string>{"Panel:enter", "Panel:down", "Panel:up", "Panel:click", "Panel:exit"}));
}

TEST_F(EventFixture, TwoFingersEachHaveTheirOwnPress) {
    Canvas* canvas = MakeCanvas("Canvas");
    MakeGraphic(canvas, "Left", {200, 200}, {-300, 0});
    MakeGraphic(canvas, "Right", {200, 200}, {300, 0});
    // Neither finger is lifted here; finger 0 stays down through the second Run, which does not
    // mention it.
    Run({{1, 0, P::Began, 240, 960}, {2, 1, P::Began, 840, 960}});
    EXPECT_TRUE(events->IsPointerOverGameObject(0));
    EXPECT_TRUE(events->IsPointerOverGameObject(1));
    EXPECT_FALSE(events->IsPointerOverGameObject());  // no mouse
    // Drops the enter and down moments of both presses, leaving the list to show that lifting
    // finger 1 touches Right alone.
    log.clear();
    Run({{1, 1, P::Ended, 840, 960}, {2, 2, P::Began, 540, 100}});
    EXPECT_EQ(log, (std::vector<std::string>{"Right:up", "Right:click", "Right:exit"}));
    EXPECT_TRUE(events->IsPointerOverGameObject(0));
    EXPECT_FALSE(events->IsPointerOverGameObject(1));
    EXPECT_FALSE(events->IsPointerOverGameObject(2));  // down, over nothing
}

TEST_F(EventFixture, NoEventsWithoutAnEnabledEventSystem) {
    Canvas* canvas = MakeCanvas("Canvas");
    MakeGraphic(canvas, "Button", {200, 100});
    // Disabling the sole event system also withdraws it as the current one, so a lookup gives null
    // and not a dormant object.
    events->SetEnabled(false);
    EXPECT_EQ(EventSystem::Current(), nullptr);
    Run({{1, 0, P::Began, 540, 960}, {2, 0, P::Ended, 540, 960}});
    EXPECT_TRUE(log.empty());
}

TEST_F(EventFixture, HitsUnderSortingGroupsAndTargetFlags) {
    Canvas* low = MakeCanvas("Low", 0);
    Canvas* high = MakeCanvas("High", 5);
    Image* back = MakeGraphic(low, "Back", {1080, 1920}, {}, false);
    Image* button = MakeGraphic(back, "Button", {400, 400}, {}, false);
    // The centre is at y 960 - 910 = 50, so the bar covers y 0 to 100 at the bottom of the screen.
    MakeGraphic(high, "Bar", {1080, 100}, {0, -910}, false);
    // A nested canvas overriding sorting draws, and is hit, in its own place.
    Canvas* lifted = MakeCanvas("Lifted", 10, button->GetTransform());
    // With its own order of 10 this canvas ranks above High at 5, although its parent chain
    // belongs to Low at 0.
    lifted->overrideSorting = true;
    Image* piece = MakeGraphic(lifted, "Piece", {100, 100}, {}, false);
    // A nested canvas without its own ray caster is drawn but never hit.
    Canvas* deaf = MakeCanvas("Deaf", 0, back->GetTransform(), /*raycaster=*/false);
    // Covers the whole screen, so it would show up in each list taken inside the screen if its
    // canvas were searched.
    MakeGraphic(deaf, "Unhit", {1080, 1920}, {}, false);

    // Joins the hit names front to back, so a comparison checks the order as well as the set.
    auto names = [&](glm::vec2 at) {
        std::string out;
        for (Graphic* g : RaycastAll(world, at)) out += (out.empty() ? "" : ",") + g->Object()->Name();
        return out;
    };
    // Button spans y 760 to 1160 and Piece 910 to 1010, so y 1100 meets Button but not Piece. The
    // points at y 1919 and x -5 probe just inside and just outside the screen.
    struct Case {
        glm::vec2 at;
        const char* want;
    } cases[] = {{{540, 960}, "Piece,Button,Back"}, {{540, 1100}, "Button,Back"}, {{540, 50}, "Bar,Back"},
                 {{540, 1919}, "Back"}, {{-5, 960}, ""}};
    for (auto& c : cases) EXPECT_EQ(names(c.at), c.want) << c.at.x << "," << c.at.y;

    lifted->overrideSorting = false;  // back into its root's drawing, under nothing else here
    EXPECT_EQ(names({540, 960}), "Piece,Button,Back");
    lifted->overrideSorting = true;
    // An order of -1 ranks under Low's 0, so a child can be hit after its own ancestors.
    lifted->sortingOrder = -1;  // below the root canvases now
    EXPECT_EQ(names({540, 960}), "Button,Back,Piece");
    lifted->sortingOrder = 10;
    // The group sits on Button but takes Piece out as well: a nested canvas that overrides sorting
    // still obeys a group above it.
    button->Object()->AddComponent<CanvasGroup>()->blocksRaycasts = false;
    EXPECT_EQ(names({540, 960}), "Back");
    button->Object()->GetComponent<CanvasGroup>()->blocksRaycasts = true;
    // This flag takes out just its own graphic, and the hit passes on to Button behind it.
    piece->raycastTarget = false;
    EXPECT_EQ(names({540, 960}), "Button,Back");
    low->sortingOrder = 6;  // over the high canvas
    EXPECT_EQ(names({540, 50}), "Back,Bar");
    (void)high;

    // One canvas's ray caster sees only its own graphics.
    auto mine = Raycast(*high->Object()->GetComponent<GraphicRaycaster>(), {540, 50});
    // Back now lies in front of Bar at this point, so its absence shows the search stays within
    // one canvas. The assert stops the test before an empty list is indexed.
    ASSERT_EQ(mine.size(), 1u);
    EXPECT_EQ(mine[0].object->Name(), "Bar");
}

TEST_F(EventFixture, ScreenPointsMeetTheRectanglePlane) {
    Canvas* canvas = MakeCanvas("Canvas");
    Image* g = MakeGraphic(canvas, "G", {200, 100}, {100, 50}, false);
    // Lifts the rectangle off the canvas plane, so the world point must take its depth from the
    // rectangle, not from zero.
    g->GetTransform()->localPosition.z = 30.0f;
    glm::vec3 world3;
    ASSERT_TRUE(ScreenPointToWorldPointInRectangle(*g->GetRectTransform(), {700, 1000}, nullptr, world3));
    EXPECT_EQ(world3, glm::vec3(700, 1000, 30));
    glm::vec2 local;
    ASSERT_TRUE(ScreenPointToLocalPointInRectangle(*g->GetRectTransform(), {700, 1000}, nullptr, local));
    // The rectangle's centre is (540 + 100, 960 + 50) = (640, 1010), and (700, 1000) minus that is
    // (60, -10).
    EXPECT_EQ(local, glm::vec2(60, -10));
}

}  // namespace
}  // namespace lumo::engine
