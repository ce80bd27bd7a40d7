// Sprite touch and layered input: timelines of fed touches on the virtual clock
// (60 frames a second), through an orthographic camera whose world units are pixels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/physics/Collider2D.h"
#include "engine/render/Camera.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "toolkit/drag/LumoInputUtil.h"
#include "toolkit/drag/Lumo_SpriteTouch.h"
#include "toolkit/drag/SpriteLayerInputManager.h"

namespace lumo {
namespace {

using namespace engine;
using P = TouchPhase;

// One touch report of a timeline: `finger` is in `phase` at (x, y), in screen pixels, on step
// `frame` of a Run call. Frames count from 1, because Run's loop starts there.
struct Feed {
    int frame, finger;
    P phase;
    float x, y;
};

// A portrait screen of 1080 x 1920 with the camera over its middle. The orthographic size is half
// the height, 960, so the view spans 1920 units for 1920 pixels and world point (200, 200) lies
// under pixel (200, 200). Tests can therefore use the same numbers for sprites and touches.
struct TouchScene {
    World world;
    std::vector<std::string> log;
    TouchScene() {
        world.GetDevice().screenWidth = 1080;
        world.GetDevice().screenHeight = 1920;
        world.CreateObject("EventSystem")->AddComponent<EventSystem>();
        SceneObject* cam = world.CreateObject("Main Camera");
        cam->GetTransform()->localPosition = {540, 960, -10};
        auto* c = cam->AddComponent<Camera>();
        c->orthographic = true;
        c->orthographicSize = 960;
        // The flag is static and outlives the scene, so it is cleared here and in the destructor;
        // a case that sets it would otherwise silence the cases after it.
        LumoInputUtil::isOnUI_SL = false;
    }
    ~TouchScene() { LumoInputUtil::isOnUI_SL = false; }
    // The box is 100 x 100 around `at`: a sprite at (200, 200) takes touches from 150 to 250 on
    // both axes.
    SceneObject* Sprite(const std::string& name, glm::vec2 at) {
        SceneObject* o = world.CreateObject(name);
        o->GetTransform()->localPosition = glm::vec3(at, 0.0f);
        o->AddComponent<BoxCollider2D>()->size = {100, 100};
        return o;
    }
    // Plays the feeds, then `extra` more frames without input. The length comes from the highest
    // frame number, so feeds need not be sorted; those sharing a frame are fed in list order.
    // Numbering starts at 1 again on every call, while the world keeps its state and time.
    void Run(const std::vector<Feed>& feeds, int extra = 1) {
        int last = 0;
        for (auto& f : feeds) last = std::max(last, f.frame);
        for (int frame = 1; frame <= last + extra; ++frame) {
            for (auto& f : feeds)
                if (f.frame == frame) world.GetInput().Feed(f.finger, f.phase, {f.x, f.y});
            // Stepping comes after feeding, so this frame's update already sees the touches meant
            // for it.
            world.Step();
        }
    }
};

// Frame distances decide the clicks: released on frame 38 after a press on frame 1, a touch has
// lasted 37/60, about 0.62 s, which is past the 0.5 s window, while 19 frames (0.32 s) still
// count. A click also needs the release to land on the pressed object, so going from A to B yields
// "Up:B" and no click.
TEST(SpriteLayerInputTest, Timelines) {
    struct Case {
        const char* name;
        std::vector<Feed> feeds;
        std::vector<std::string> want;  // events in order, moves folded into one "Move"
        // Copied into LumoInputUtil::isOnUI_SL before the timeline runs; when true, even the press
        // on A must leave the log empty.
        bool onUi = false;
    } cases[] = {
        {"a quick tap on an object", {{1, 0, P::Began, 200, 200}, {5, 0, P::Ended, 200, 200}},
         {"Down:A", "Move:A", "Click:A", "Up:A"}},
        {"a tap on nothing", {{1, 0, P::Began, 700, 700}, {20, 0, P::Ended, 700, 700}}, {"Move:-", "ClickNone:-", "Up:-"}},
        {"a tap past the 0.5 s window", {{1, 0, P::Began, 200, 200}, {38, 0, P::Ended, 200, 200}},
         {"Down:A", "Move:A", "Up:A"}},
        {"a press on an object released elsewhere", {{1, 0, P::Began, 200, 200}, {3, 0, P::Moved, 500, 200}, {5, 0, P::Ended, 500, 200}},
         {"Down:A", "Move:A", "Move:B", "Up:B"}},
        {"a press on an object released on nothing", {{1, 0, P::Began, 200, 200}, {5, 0, P::Ended, 800, 800}},
         {"Down:A", "Move:A", "Up:-"}},
        {"a second finger stops everything", {{1, 0, P::Began, 700, 700}, {2, 1, P::Began, 200, 200}, {3, 1, P::Ended, 200, 200}, {4, 0, P::Ended, 700, 700}},
         {"Move:-", "ClickNone:-", "Up:-"}},
        {"nothing while a script says the pointer is on UI", {{1, 0, P::Began, 200, 200}, {5, 0, P::Ended, 200, 200}}, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TouchScene s;
        s.Sprite("A", {200, 200});
        s.Sprite("B", {500, 200});
        auto* input = s.world.CreateObject("Input")->AddComponent<SpriteLayerInputManager>();
        // Makes a listener for one event. `what` is kept as a bare pointer, which holds because
        // the callers pass string literals; `s` is captured by reference and must outlive the
        // listeners' calls.
        auto note = [&s](const char* what) {
            return [&s, what](const SpriteLayerInputManager::EventPtr& e) {
                // Down names the object that was pressed, the other events the one under the
                // pointer at that moment. That is why a press on A can end in "Up:B".
                SceneObject* on = std::string(what) == "Down" ? e->pressObject.Get() : e->pointerOnObject.Get();
                std::string line = std::string(what) + ":" + (on ? on->Name() : "-");
                // A Move is dropped when it equals the last line, so holding still on A for
                // several frames leaves one "Move:A", and sliding to B adds "Move:B". Other events
                // are logged even when repeated, so a doubled click would show.
                if (s.log.empty() || s.log.back() != line || std::string(what) != "Move") s.log.push_back(line);
            };
        };
        input->OnDown.Add(note("Down"));
        input->OnMove.Add(note("Move"));
        input->OnUp.Add(note("Up"));
        input->OnClick.Add(note("Click"));
        input->OnClickNone.Add(note("ClickNone"));
        // Must follow the scene's constructor, which resets the flag.
        LumoInputUtil::isOnUI_SL = c.onUi;
        s.Run(c.feeds);
        EXPECT_EQ(s.log, c.want);
    }
}

// `downs` runs on through both timelines: it must still be 0 after the first, so the final 1 comes
// from the second press alone.
TEST(SpriteLayerInputTest, PressesOverUiAreIgnored) {
    TouchScene s;
    s.Sprite("A", {540, 960});
    SceneObject* co = s.world.CreateObject("Canvas");
    co->AddComponent<Canvas>();
    co->AddComponent<GraphicRaycaster>();
    SceneObject* panel = s.world.CreateObject("Panel", co->GetTransform());
    // Larger than A's 100 x 100 box, so the press that would hit A falls on the panel too, while
    // (10, 10) stays outside it.
    panel->AddComponent<RectTransform>()->sizeDelta = {300, 300};
    panel->AddComponent<Image>();
    auto* input = s.world.CreateObject("Input")->AddComponent<SpriteLayerInputManager>();
    int downs = 0;
    input->OnDown.Add([&](const SpriteLayerInputManager::EventPtr&) { ++downs; });
    s.Run({{1, 0, P::Began, 540, 960}, {2, 0, P::Ended, 540, 960}});
    EXPECT_EQ(downs, 0);
    EXPECT_TRUE(LumoInputUtil::IsPointerOverVessom_SL(co->GetComponent<Canvas>(), {540, 960}));
    EXPECT_FALSE(LumoInputUtil::IsPointerOverVessom_SL(co->GetComponent<Canvas>(), {10, 10}));
    co->GetComponent<GraphicRaycaster>()->SetEnabled(false);
    s.world.Destroy(co->GetComponent<GraphicRaycaster>());
    // Destruction is carried out at the end of a frame, so one step has to pass before the canvas
    // is checked without its ray caster.
    s.world.Step();
    EXPECT_FALSE(LumoInputUtil::IsPointerOverVessom_SL(co->GetComponent<Canvas>(), {540, 960}));  // no ray caster
    input->isCheckOnKGUI = false;
    s.Run({{1, 0, P::Began, 540, 960}, {2, 0, P::Ended, 540, 960}});
    EXPECT_EQ(downs, 1);
}

// The time limits, in frames: 13 frames are 0.22 s, past 0.15 s, so the press from frame 1 to 14
// gives no click. With multi-touch on, 24 frames (0.4 s) still click under the 0.5 s limit, and 59
// frames do not.
TEST(SpriteTouchTest, Timelines) {
    struct Case {
        const char* name;
        bool multiTouch, multiCol;
        std::vector<Feed> feeds;
        std::vector<std::string> want;
    } cases[] = {
        {"a quick tap", false, true, {{1, 0, P::Began, 200, 200}, {6, 0, P::Ended, 200, 200}}, {"A:down", "A:click", "A:up"}},
        {"past 0.15 s: no click, still up", false, true, {{1, 0, P::Began, 200, 200}, {14, 0, P::Ended, 200, 200}}, {"A:down", "A:up"}},
        {"the overlap with multiple colliders accepted", false, true, {{1, 0, P::Began, 240, 200}, {3, 0, P::Ended, 240, 200}},
         {"A:down", "Over:down", "A:click", "A:up", "Over:click", "Over:up"}},
        {"the overlap without: neither reacts", false, false, {{1, 0, P::Began, 240, 200}, {3, 0, P::Ended, 240, 200}}, {}},
        {"a second finger's quick tap clicks while the first rests elsewhere", true, true,
         {{1, 0, P::Began, 900, 900}, {10, 1, P::Began, 200, 200}, {20, 1, P::Ended, 200, 200}, {30, 0, P::Ended, 900, 900}},
         {"A:down", "A:click", "A:up"}},
        {"a followed finger may take 0.5 s", true, true, {{1, 0, P::Began, 200, 200}, {25, 0, P::Ended, 200, 200}},
         {"A:down", "A:click", "A:up"}},
        {"a finger not followed lifts nothing", true, true,
         {{1, 0, P::Began, 200, 200}, {2, 1, P::Began, 900, 900}, {3, 1, P::Ended, 900, 900}, {60, 0, P::Ended, 200, 200}},
         {"A:down", "A:up"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TouchScene s;
        // A covers x from 150 to 250 and Over from 230 to 330. A touch at x = 240 hits both, one
        // at 200 hits A alone.
        for (auto [name, at] : {std::pair<const char*, glm::vec2>{"A", {200, 200}}, {"Over", {280, 200}}}) {
            SceneObject* o = s.Sprite(name, at);
            auto* t = o->AddComponent<Lumo_SpriteTouch>();
            t->layerMask = 1;
            t->supportMultiTouch = c.multiTouch;
            t->supportCheckMultiCol = c.multiCol;
            // The callbacks run later, inside Run, so each holds its own copy of the name.
            std::string n = name;
            t->onDown.Add([&s, n] { s.log.push_back(n + ":down"); });
            t->onUp.Add([&s, n] { s.log.push_back(n + ":up"); });
            t->onClick.Add([&s, n] { s.log.push_back(n + ":click"); });
        }
        s.Run(c.feeds);
        EXPECT_EQ(s.log, c.want);
    }
}

TEST(SpriteTouchTest, TintsWhilePressed) {
    TouchScene s;
    SceneObject* o = s.Sprite("A", {200, 200});
    auto* renderer = o->AddComponent<SpriteRenderer>();
    auto* t = o->AddComponent<Lumo_SpriteTouch>();
    t->layerMask = 1;
    // With no extra frame the colour is read straight after the step that handled the press.
    s.Run({{1, 0, P::Began, 200, 200}}, 0);
    EXPECT_FLOAT_EQ(renderer->color.r, 200.0f / 255.0f);
    // Run counts from 1 again, so this release comes 30 frames, or 0.5 s, after the press.
    s.Run({{30, 0, P::Ended, 200, 200}}, 0);  // slow: no click, the tint goes back all the same
    EXPECT_FLOAT_EQ(renderer->color.r, 1.0f);
}

}  // namespace
}  // namespace lumo
