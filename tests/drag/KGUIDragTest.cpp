// Lumo_KGUIDrag driven by the UI event system from fed touches, on the virtual clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/physics/Collider2D.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "toolkit/drag/Lumo_KGUIDrag.h"

namespace lumo {
namespace {

using namespace engine;
using P = TouchPhase;
using Effect = Lumo_KGUIDrag::DragBackEffect;

// Drives a draggable UI element through the event system and checks its motion, its events and
// what happens on release. DragScene builds a canvas with a 100 x 100 image at the screen centre,
// (540, 960), and logs the drag's events by name in the order they fire. Touch feeds one input in
// screen pixels and runs frames, after which the tests read the position and the log. The scene's
// closing step must come before the first touch, because the element takes its defaults there.
struct DragScene {
    World world;
    Canvas* canvas = nullptr;
    Lumo_KGUIDrag* drag = nullptr;
    std::vector<std::string> log;

    DragScene() {
        world.GetDevice().screenWidth = 1080;
        world.GetDevice().screenHeight = 1920;
        world.CreateObject("EventSystem")->AddComponent<EventSystem>();
        SceneObject* c = world.CreateObject("Canvas");
        canvas = c->AddComponent<Canvas>();
        c->AddComponent<GraphicRaycaster>();
        SceneObject* piece = world.CreateObject("Piece", c->GetTransform());
        piece->AddComponent<RectTransform>()->sizeDelta = {100, 100};
        // The raycaster needs a graphic to hit; without one the touches would not reach the piece.
        piece->AddComponent<Image>();
        drag = piece->AddComponent<Lumo_KGUIDrag>();
        // The events pass different arguments, so the handler accepts any and logs just the fixed
        // word.
        auto note = [this](const char* what) {
            return [this, what](auto&&...) { log.push_back(what); };
        };
        drag->OnPrevBeginDragAction.Add(note("prevBegin"));
        drag->OnBeginDragAction.Add(note("begin"));
        drag->OnDragAction.Add(note("drag"));
        drag->OnPrevEndDragAction.Add(note("prevEnd"));
        drag->OnEndDragAction.Add(note("end"));
        drag->OnTweenStartAction.Add(note("tweenStart"));
        drag->OnTweenOverAction.Add(note("tweenOver"));
        world.Step();  // first frames: defaults taken
    }
    Transform* Piece() { return drag->GetTransform(); }
    void Touch(int finger, P phase, float x, float y, int frames = 1) {
        world.GetInput().Feed(finger, phase, {x, y});
        world.RunFrames(frames);
    }
    int Count(const std::string& what) const { return static_cast<int>(std::count(log.begin(), log.end(), what)); }
    // Adds a 200 x 200 drop target with a collider to match. The position is relative to the
    // canvas centre, so {300, 0} lies at (840, 960) on screen, and layer is a bit index to be
    // matched by rayCastMask.
    BoxCollider2D* Target(const std::string& name, glm::vec2 at, int layer) {
        SceneObject* o = world.CreateObject(name, canvas->GetTransform());
        auto* r = o->AddComponent<RectTransform>();
        r->sizeDelta = {200, 200};
        r->anchoredPosition = at;
        o->layer = layer;
        auto* box = o->AddComponent<BoxCollider2D>();
        box->size = {200, 200};
        return box;
    }
};

struct DragFixture : ::testing::Test, DragScene {};

TEST_F(DragFixture, FollowsTheFingerSmoothlyAndReleasesOnce) {
    // Makes the element's own origin head for the finger, in contrast to TheGrabOffsetStays, where
    // the distance from the press point is kept.
    drag->isDragOriginPoint = true;
    Touch(0, P::Began, 560, 960);
    // The press frame: begun at once, the element 0.31 of the way to the finger.
    EXPECT_TRUE(drag->IsDragging());
    EXPECT_NEAR(Piece()->Position().x, 540 + 20 * 0.31f, 1e-3f);
    EXPECT_NEAR(drag->FollowFactor(), 0.31f, 1e-6f);
    Touch(0, P::Moved, 740, 960);
    // The factor grows by 0.01 a frame, from 0.31 to 0.32, and applies to the distance left: 546.2
    // + 193.8 * 0.32 is about 608.2.
    EXPECT_NEAR(Piece()->Position().x, 546.2f + (740 - 546.2f) * 0.32f, 1e-2f);
    world.RunFrames(120);
    EXPECT_NEAR(Piece()->Position().x, 740.0f, 1e-3f);
    // At 0.01 a frame the factor needs about 70 frames to reach 1, so 120 is ample; the tolerance
    // allows for one step.
    EXPECT_NEAR(drag->FollowFactor(), 1.0f, 0.011f);
    Touch(0, P::Ended, 740, 960);
    EXPECT_FALSE(drag->IsDragging());
    // Pointer up released; the event system's end drag found nothing held.
    EXPECT_EQ(Count("prevEnd"), 1);
    EXPECT_EQ(Count("end"), 1);
    EXPECT_EQ(log.front(), "prevBegin");
    EXPECT_EQ(log[1], "begin");
    EXPECT_EQ(log.back(), "end");
    // The image has to accept raycasts after the drag, or the piece could not be picked up again.
    EXPECT_TRUE(drag->Object()->GetComponent<Image>()->raycastTarget);
    EXPECT_NEAR(Piece()->Position().x, 740.0f, 1e-3f);  // stays where dropped
}

TEST_F(DragFixture, TheGrabOffsetStays) {
    Touch(0, P::Began, 580, 1000);  // near the corner
    Touch(0, P::Moved, 780, 1000, 200);
    // The press was 40 pixels right of and above the centre, so a finger at (780, 1000) leaves the
    // centre at (740, 960).
    EXPECT_NEAR(Piece()->Position().x, 740.0f, 1e-3f);
    EXPECT_NEAR(Piece()->Position().y, 960.0f, 1e-3f);
}

TEST_F(DragFixture, TheLastValidityCheckDecides) {
    drag->DragValidCheckEvent.Add([](const Lumo_KGUIDrag::Event&) { return false; });
    Touch(0, P::Began, 540, 960);
    Touch(0, P::Moved, 700, 960, 30);
    Touch(0, P::Ended, 700, 960);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(Piece()->Position().x, 540.0f);
    EXPECT_FALSE(drag->CanDrag());  // the event system's begin drag was vetoed
    // This is added beside the refusing handler, which stays subscribed. The drag starts because
    // the answer of the last handler replaces the earlier one.
    drag->DragValidCheckEvent.Add([](const Lumo_KGUIDrag::Event&) { return true; });
    Touch(0, P::Began, 540, 960);
    EXPECT_EQ(Count("begin"), 1);
    EXPECT_TRUE(drag->CanDrag());
}

TEST_F(DragFixture, HoverAndDropGoToSubscribers) {
    Target("Slot", {300, 0}, 5);
    Target("OtherLayer", {300, 0}, 6);
    drag->sendHoverEvent = true;
    // Bit 5 admits Slot and leaves out OtherLayer, which sits at the same place on layer 6; that
    // is why the hover reports exactly one collider.
    drag->rayCastMask = 1 << 5;
    std::vector<std::string> seen;
    drag->OnHoverColliderAction.Add([&](Lumo_KGUIDrag*, const Lumo_KGUIDrag::Colliders& cs) {
        seen.push_back("hover " + cs.at(0)->Object()->Name() + " " + std::to_string(cs.size()));
    });
    drag->OnHoverColliderOutAction.Add([&](Lumo_KGUIDrag*) { seen.push_back("out"); });
    drag->OnDropColliderAction.Add([&](Lumo_KGUIDrag*, const Lumo_KGUIDrag::Colliders& cs) {
        seen.push_back("drop " + cs.at(0)->Object()->Name());
    });
    Touch(0, P::Began, 540, 960);
    // The press is over neither target, since they begin at x 740, so the first report is an out.
    EXPECT_EQ(seen, std::vector<std::string>{"out"});
    Touch(0, P::Moved, 840, 960, 100);
    // The 100 frames let the element catch up with the finger; this one-pixel move then gives a
    // fresh pointer change while it lies over Slot.
    Touch(0, P::Moved, 841, 960);
    EXPECT_EQ(seen.back(), "hover Slot 1");
    Touch(0, P::Ended, 841, 960);
    EXPECT_EQ(seen.back(), "drop Slot");
}

// Uses a new scene per effect because several of them destroy the piece. None, Immediately and
// Destroy announce a start but no finish, while Keep announces neither. The home and scale columns
// are checked just where the piece survives.
TEST(DragBackTest, BackPositionEffects) {
    struct Case {
        Effect effect;
        bool destroyed;
        bool home;  // back at the start position
        float scale;
        int tweenStart, tweenOver;
    } cases[] = {
        {Effect::None, false, true, 1, 1, 0},          {Effect::Immediately, false, true, 1, 1, 0},
        {Effect::TweenPosition, false, true, 1, 1, 1}, {Effect::TweenScale, false, true, 1, 1, 1},
        {Effect::ScaleDestroy, true, false, 0, 1, 1},  {Effect::FadeOutDestroy, true, false, 1, 1, 1},
        {Effect::Destroy, true, false, 1, 1, 0},       {Effect::Keep, false, false, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.effect));
        DragScene f;
        f.drag->releaseAutoBack = true;
        f.drag->backEffect = c.effect;
        f.drag->dragOffsetZ = 5.0f;
        // Stays valid to test after the piece is destroyed, unlike the raw pointer inside the
        // scene.
        Handle<SceneObject> piece(f.drag->Object());
        f.Touch(0, P::Began, 540, 960);
        EXPECT_NEAR(f.Piece()->Position().z, 5.0f, 1e-4f);
        f.Touch(0, P::Moved, 800, 700, 60);
        f.Touch(0, P::Ended, 800, 700);
        f.world.RunFrames(45);  // past backDuring
        EXPECT_EQ(!piece, c.destroyed);
        EXPECT_EQ(f.Count("tweenStart"), c.tweenStart);
        EXPECT_EQ(f.Count("tweenOver"), c.tweenOver);
        if (!piece) continue;
        glm::vec3 at = f.Piece()->Position();
        // Measures x and y alone, as the z lift is checked separately. Keep leaves the piece near
        // (800, 700), far outside the 0.01 limit, so home is false for it.
        EXPECT_EQ(glm::length(glm::vec2(at) - glm::vec2(540, 960)) < 1e-2f, c.home) << at.x << "," << at.y;
        EXPECT_NEAR(f.Piece()->localScale.x, c.scale, 1e-4f);
        EXPECT_NEAR(at.z, 0.0f, 1e-4f);  // the lift is undone, Keep included
        EXPECT_TRUE(f.drag->Enabled());
        EXPECT_TRUE(f.drag->CanDrag());
        // The kept-on-top canvas is gone after the tween.
        EXPECT_EQ(f.drag->Object()->GetComponent<Canvas>(), nullptr);
    }
}

TEST(DragBackTest, BackPositionBeforeAnyDragKeepsTheFirstFrame) {
    DragScene f;
    // No drag has recorded a starting state yet, so the tween has to rely on what the first frame
    // stored; a scale of zero there would make the piece vanish.
    f.drag->BackPosition(Effect::TweenScale);
    f.world.RunFrames(45);
    EXPECT_NEAR(f.Piece()->localScale.x, 1.0f, 1e-4f);
    EXPECT_EQ(f.drag->backEffect, Effect::None);  // the explicit effect was for that call only
    EXPECT_EQ(f.Count("tweenOver"), 1);
}

TEST_F(DragFixture, FocusLossReleases) {
    Touch(0, P::Began, 540, 960);
    // No frame runs between this call and the checks, so the release has to happen inside the
    // focus change itself, with the finger still down.
    world.SetFocused(false);
    EXPECT_FALSE(drag->IsDragging());
    EXPECT_EQ(Count("end"), 1);
}

}  // namespace
}  // namespace lumo
