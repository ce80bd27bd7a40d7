// The world drag and the physics drag, polling touches fed to a real world on the
// virtual clock, picking by ray cast through an orthographic camera (screen
// centre (540, 960) is world (0, 0); 192 pixels a unit).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/bundles/Material.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/physics/Physics3D.h"
#include "engine/render/Camera.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/tween/Tween.h"
#include "toolkit/drag/Drag3D.h"
#include "toolkit/drag/DragPhysics.h"

namespace lumo {
namespace {

using namespace engine;
using P = TouchPhase;
using Effect = Drag3D::DragBackEffect;

// Drives Drag3D and DragPhysics with simulated touches and checks where the dragged object ends up
// and which events it raised. WorldScene supplies the camera, boxes, touches and an event log;
// Drag3DScene and PhysicsScene add the dragged object and subscribe to its events. The scenes run
// a first step before a touch is fed, so components have started with their settings. Touch then
// feeds one input and runs frames, and the tests read the transform, body or log afterwards.
constexpr float kPx = 192.0f;  // pixels a world unit

struct WorldScene {
    World world;
    std::vector<std::string> log;

    WorldScene() {
        world.GetDevice().screenWidth = 1080;
        world.GetDevice().screenHeight = 1920;
        SceneObject* cam = world.CreateObject("Main Camera");
        cam->GetTransform()->localPosition = {0, 0, -10};
        auto* c = cam->AddComponent<Camera>();
        c->orthographic = true;
        // Half the view height in units, so 10 units span 1920 pixels, which is where kPx gets its
        // 192.
        c->orthographicSize = 5.0f;
    }
    SceneObject* Box(const std::string& name, glm::vec3 at) {
        SceneObject* o = world.CreateObject(name);
        o->GetTransform()->localPosition = at;
        o->AddComponent<BoxCollider>();
        return o;
    }
    // A finger at world (x, y).
    void Touch(int finger, P phase, float x, float y, int frames = 1) {
        // Converts world units to screen pixels with y growing upward: (0.25, 0.25) becomes (588,
        // 1008). The input is fed once and then the frames run, so a large frame count leaves the
        // finger resting while the smoothed follow settles.
        world.GetInput().Feed(finger, phase, {540 + x * kPx, 960 + y * kPx});
        world.RunFrames(frames);
    }
    int Count(const std::string& what) const { return static_cast<int>(std::count(log.begin(), log.end(), what)); }
};

struct Drag3DScene : WorldScene {
    Drag3D* drag = nullptr;
    Drag3DScene() {
        drag = Box("Piece", {0, 0, 0})->AddComponent<Drag3D>();
        // Builds a handler that takes whatever arguments an event passes and logs a fixed word. It
        // captures this, so the scene must stay at the same address while the world runs.
        auto note = [this](const char* what) { return [this, what](auto&&...) { log.push_back(what); }; };
        drag->OnBeginDragAction.Add(note("begin"));
        drag->OnDragAction.Add(note("drag"));
        drag->OnEndDragAction.Add(note("end"));
        drag->OnTweenBackAction.Add(note("back"));
        world.Step();
    }
    Transform* Piece() { return drag->GetTransform(); }
};

// Keeping the scene apart from the gtest base lets BackEffects create a fresh Drag3DScene for
// every row.
struct Drag3DFixture : ::testing::Test, Drag3DScene {};

TEST_F(Drag3DFixture, FollowsAtTheGrabDepthAndKeepsTheGrabOffset) {
    Touch(0, P::Began, 0.25f, 0.25f);  // off centre: the offset stays
    Touch(0, P::Moved, 1.25f, 0.25f, 200);
    // The press was 0.25 right of the centre and the finger ends at 1.25, so the centre settles at
    // 1.25 - 0.25 = 1.
    EXPECT_NEAR(Piece()->Position().x, 1.0f, 1e-3f);
    EXPECT_NEAR(Piece()->Position().y, 0.0f, 1e-3f);
    EXPECT_NEAR(Piece()->Position().z, 0.0f, 1e-3f) << "the depth of the press hit";
    EXPECT_EQ(Count("begin"), 1);
    EXPECT_EQ(Count("drag"), 1) << "a pointer that does not move raises no drag";
    Touch(0, P::Ended, 1.25f, 0.25f);
    EXPECT_EQ(Count("end"), 1);
    EXPECT_FALSE(drag->IsDragging());
}

TEST_F(Drag3DFixture, TheNearestHitDecidesWithDragIgnoreTop) {
    Box("InFront", {0.4f, 0, -1});  // covers the piece's right half
    for (bool ignoreTop : {true, false}) {
        drag->dragIgnoreTop = ignoreTop;
        Touch(0, P::Began, 0.2f, 0);
        Touch(0, P::Moved, -1.0f, 0, 100);
        EXPECT_EQ(Piece()->Position().x < -0.5f, !ignoreTop) << ignoreTop;
        Touch(0, P::Ended, -1.0f, 0);
        // Puts the piece back under the press point, so the outcome of one pass does not affect
        // the next.
        Piece()->localPosition = glm::vec3(0.0f);
    }
}

TEST_F(Drag3DFixture, TwoFingersHoldItStillUntilOneRemains) {
    Touch(0, P::Began, 0, 0);
    Touch(0, P::Moved, 1, 0, 100);
    // This finger lands well away from the piece, which now spans about 0.5 to 1.5. It can still
    // carry the piece later, because the drag already under way passes to it.
    Touch(1, P::Began, -2, 0);
    Touch(0, P::Moved, 2, 0, 100);
    EXPECT_NEAR(Piece()->Position().x, 1.0f, 1e-3f) << "nothing moves with two fingers down";
    Touch(0, P::Ended, 2, 0);
    EXPECT_EQ(Count("end"), 0) << "the release is not seen while another finger is down";
    Touch(1, P::Moved, -2, 1, 100);
    EXPECT_NEAR(Piece()->Position().y, 1.0f, 1e-3f) << "the remaining finger carries it";
    Touch(1, P::Ended, -2, 1);
    EXPECT_EQ(Count("end"), 1);
}

// The finger moves to (1, 2) but the piece ends at (1, 0). The y tolerance is tighter than the x
// one because a locked coordinate should not move, whereas x approaches its target gradually.
TEST_F(Drag3DFixture, AnAxisLockKeepsThatCoordinate) {
    drag->m_Axis_Y = 1;
    Touch(0, P::Began, 0, 0);
    Touch(0, P::Moved, 1, 2, 100);
    EXPECT_NEAR(Piece()->Position().x, 1.0f, 1e-3f);
    EXPECT_NEAR(Piece()->Position().y, 0.0f, 1e-6f);
}

TEST_F(Drag3DFixture, TheHoldProgressFillsOverTotalTimeBeforeEventsStart) {
    SceneObject* ring = world.CreateObject("Ring");
    auto* renderer = ring->AddComponent<MeshRenderer>();
    Material material("Ring", "Lumo/Model");
    // The material is a local that the renderer points to, so it has to be detached before the
    // test returns.
    renderer->material = &material;
    // Settings read at the first frame: a fresh drag.
    auto* held = Box("Held", {3, 0, 0})->AddComponent<Drag3D>();
    held->circleProgress = ring->GetTransform();
    held->sendHoverEvent = true;
    int drags = 0, hovers = 0;
    held->OnDragAction.Add([&](Drag3D*) { ++drags; });
    held->OnHoverColliderAction.Add([&](Drag3D*, const Drag3D::Colliders&) { ++hovers; });
    held->OnHoverColliderOutAction.Add([&](Drag3D*) { ++hovers; });
    world.Step();
    Touch(0, P::Began, 3, 0);
    float x = 3;
    // A new position every frame matters, since a resting pointer raises no drag event and the
    // zero count below would then prove nothing.
    for (int i = 0; i < 100; ++i) Touch(0, P::Moved, x += 0.01f, 0);  // 1.67 s
    EXPECT_GT(held->GetTransform()->Position().x, 3.5f) << "it follows at once";
    EXPECT_EQ(drags + hovers, 0) << "events wait for the progress to fill";
    float progress = material.GetFloat(Drag3D::PROGRESS_ID());
    // The ring fills to 360 over 2 seconds of moveTime. After about 1.67 s it stands near 360 *
    // 1.67 / 2 = 300, which also satisfies the looser check below.
    EXPECT_NEAR(progress, 360.0f * held->moveTime / 2.0f, 1e-3f);
    EXPECT_GT(progress, 250.0f);
    for (int i = 0; i < 30; ++i) Touch(0, P::Moved, x += 0.01f, 0);
    // Thirty more frames bring the hold to about 2.17 s, past the 2 s total, so the value is
    // capped at 360 and not near 390.
    EXPECT_FLOAT_EQ(material.GetFloat(Drag3D::PROGRESS_ID()), 360.0f);
    EXPECT_GT(drags, 0);
    EXPECT_GT(hovers, 0);
    Touch(0, P::Ended, x, 0);
    EXPECT_EQ(material.GetFloat(Drag3D::PROGRESS_ID()), 0.0f);
    // The fixture's world outlives this test body, and would otherwise keep a renderer pointing at
    // a destroyed material.
    renderer->material = nullptr;
}

// Runs one complete drag per back effect, from the origin to x 2 with a lift of -1 in z, and
// checks the state after the release. Position and scale are compared just for pieces that
// survive, so those columns have no effect in the rows that expect destruction.
TEST(Drag3DTest, BackEffects) {
    struct Case {
        Effect effect;
        float frames;  // run after the release
        glm::vec3 position;
        float scale;
        bool destroyed;
        // Expected number of OnTweenBackAction calls; FadeOutDestroy expects none although it
        // takes time to finish.
        int backs;
    } cases[] = {
        {Effect::None, 1, {0, 0, 0}, 1, false, 0},
        {Effect::Keep, 1, {2, 0, 0}, 1, false, 0},
        {Effect::TweenPosition, 40, {0, 0, 0}, 1, false, 1},
        {Effect::TweenScale, 40, {0, 0, 0}, 1, false, 1},
        {Effect::ScaleDestroy, 40, {0, 0, 0}, 0, true, 1},
        {Effect::FadeOutDestroy, 40, {0, 0, 0}, 1, true, 0},  // after 0.5 + 0.1 s
        {Effect::Destroy, 1, {0, 0, 0}, 1, true, 0},
    };
    for (const Case& c : cases) {
        Drag3DScene s;
        s.drag->releaseAutoBack = true;
        s.drag->backEffect = c.effect;
        s.drag->dragOffsetZ = {0, 0, -1};
        // The handle tests false once the object is destroyed, where a raw pointer would be left
        // dangling.
        Handle<SceneObject> piece(s.drag->Object());
        s.Touch(0, P::Began, 0, 0);
        s.Touch(0, P::Moved, 2, 0, 200);
        s.Touch(0, P::Ended, 2, 0);
        if (c.effect == Effect::FadeOutDestroy) {
            // The delay of 0.6 s is 36 frames at 60 a second. The release frame and these 34 stop
            // just short of it, and the frames run below go past it.
            s.world.RunFrames(34);  // 0.57 s
            EXPECT_TRUE(piece) << "the delayed destroy waits backDuring + 0.1 s";
        }
        s.world.RunFrames(static_cast<int>(c.frames));
        EXPECT_EQ(!piece, c.destroyed) << static_cast<int>(c.effect);
        EXPECT_EQ(s.Count("back"), c.backs) << static_cast<int>(c.effect);
        if (!piece) continue;
        glm::vec3 p = piece->GetTransform()->Position();
        EXPECT_NEAR(p.x, c.position.x, 1e-3f) << static_cast<int>(c.effect);
        EXPECT_NEAR(p.z, 0.0f, 1e-3f) << "the lift is undone, Keep too: " << static_cast<int>(c.effect);
        EXPECT_NEAR(piece->GetTransform()->localScale.x, c.scale, 1e-3f) << static_cast<int>(c.effect);
    }
    // Before any drag, going back keeps the first frame's scale.
    Drag3DScene s;
    s.drag->BackPosition(Effect::TweenScale);
    s.world.RunFrames(40);
    EXPECT_NEAR(s.Piece()->localScale.x, 1.0f, 1e-3f);
    EXPECT_EQ(s.drag->backEffect, Effect::None) << "the effect given was for that call only";
}

// ---------------------------------------------------------------- physics drag

struct PhysicsScene : WorldScene {
    DragPhysics* drag = nullptr;
    Rigidbody* body = nullptr;
    std::vector<Rigidbody*> chain;

    // Fills the given mesh with a centred rectangle at z 0 and returns its address, so it can be
    // assigned in one expression. The bounds are recomputed because the vertices were written
    // directly.
    static Mesh* Quad(Mesh& m, float w, float h) {
        m.vertices = {{-w / 2, -h / 2, 0}, {w / 2, -h / 2, 0}, {w / 2, h / 2, 0}, {-w / 2, h / 2, 0}};
        m.RecalculateBounds();
        return &m;
    }
    // Members and not constructor locals, because the mesh filters are given their addresses and
    // use them after the constructor returns.
    Mesh containerMesh, itemMesh;

    PhysicsScene() {
        // A flat 8 x 4 container; the item is a unit box with a 10 x 10 mesh (its box is a tenth: 1 x 1).
        SceneObject* container = world.CreateObject("Container");
        container->AddComponent<MeshFilter>()->mesh = Quad(containerMesh, 8, 4);
        SceneObject* item = world.CreateObject("Item", container->GetTransform());
        item->AddComponent<BoxCollider>();
        item->AddComponent<MeshFilter>()->mesh = Quad(itemMesh, 10, 10);
        body = item->AddComponent<Rigidbody>();
        body->isKinematic = true;
        Transform* parent = item->GetTransform();
        // Nests each link inside the one before, which fixes the hierarchy order as Item, Link0,
        // Link1, Link2. Index i in chain is therefore entry i + 1 of childRigidbody.
        for (int i = 0; i < 3; ++i) {
            SceneObject* link = world.CreateObject("Link" + std::to_string(i), parent);
            chain.push_back(link->AddComponent<Rigidbody>());
            // Without gravity, a change in a link's velocity can be put down to the drag's pushes.
            chain.back()->useGravity = false;
            parent = link->GetTransform();
        }
        drag = item->AddComponent<DragPhysics>();
        drag->OnBeginDragAction.Add([this] { log.push_back("begin"); });
        drag->OnEndDragAction.Add([this] { log.push_back("end"); });
        world.Step();
    }
};

struct DragPhysicsFixture : ::testing::Test, PhysicsScene {};

TEST_F(DragPhysicsFixture, PushesTheBodiesBelowInProportionToItsMotion) {
    ASSERT_EQ(drag->childRigidbody.size(), 4u) << "its own body and the chain, in hierarchy order";
    // The scene makes the item kinematic; this test needs a body whose velocity counts, but with
    // no gravity adding to it.
    body->isKinematic = false;
    body->useGravity = false;
    Touch(0, P::Began, 0, 0);
    // The first drag step moves the item and pushes; the next fixed step applies them.
    body->velocity = {1, 0, 0};
    world.GetInput().Feed(0, P::Moved, {540 + 0.1f * kPx, 960});
    world.Step();
    EXPECT_EQ(log, std::vector<std::string>{"begin"});
    // Steps the physics by hand for one fixed step, so the queued impulses are applied exactly
    // once before the velocities are read.
    PhysicsWorld3D::Instance()->Step(0.02f);
    ASSERT_TRUE(drag->targetBound.has_value());
    EXPECT_FLOAT_EQ(drag->targetBound->size.z, 4.0f) << "a flat container gets the depth of its height";
    // Entries 0 and 1 (the item and the first link) get nothing; 2 and 3 get -vx * 2 * k, one impulse each.
    EXPECT_EQ(chain[0]->velocity.x, 0.0f);
    // With vx at 1, chain[1] is entry 2 and gets -1 * 2 * 2 = -4, while chain[2] is entry 3 and
    // gets -1 * 2 * 3 = -6.
    EXPECT_NEAR(chain[1]->velocity.x, -4.0f, 1e-5f);
    EXPECT_NEAR(chain[2]->velocity.x, -6.0f, 1e-5f);
}

TEST_F(DragPhysicsFixture, LeavingTheContainerNudgesItBackAndEndsTheDrag) {
    Touch(0, P::Began, 0, 0);
    EXPECT_NEAR(body->Position().y, 0.0f, 1e-6f);
    float x = 0;
    // Stops as soon as both begin and end are logged. The cap of 80 steps carries the finger 8
    // units, well beyond the edge, so a drag that fails to end fails the assertion below and does
    // not loop forever.
    for (int i = 0; i < 80 && log.size() < 2; ++i) Touch(0, P::Moved, x += 0.1f, 1);
    ASSERT_EQ(log, (std::vector<std::string>{"begin", "end"}));
    EXPECT_NEAR(body->Position().y, 0.0f, 1e-5f) << "height is locked by default";
    // One step past the edge (half the item's box beyond 4), then 0.1 back toward the container.
    float out = body->Position().x;
    EXPECT_GT(out, 4.4f);
    EXPECT_LT(out, 4.7f);
    // The finger is still down and moves on both axes, so a drag that had merely paused would show
    // up here.
    Touch(0, P::Moved, x + 1, 1, 10);
    EXPECT_FLOAT_EQ(body->Position().x, out) << "the drag has ended";
}

// With its Rigidbody gone, the item must ignore a one-unit drag without crashing. The body pointer
// is dead after the destroy, so the position is read through the transform.
TEST_F(DragPhysicsFixture, AMissingBodyDoesNothing) {
    world.Destroy(body);
    world.Step();
    Touch(0, P::Began, 0, 0);
    Touch(0, P::Moved, 1, 0, 10);
    EXPECT_NEAR(drag->GetTransform()->Position().x, 0.0f, 1e-6f);
}

}  // namespace
}  // namespace lumo
