// 2D physics on real Box2D bodies, stepped by the world's fixed step on the virtual clock.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/physics/Collider2D.h"
#include "engine/physics/Contacts.h"
#include "engine/physics/Joint2D.h"
#include "engine/physics/Physics2D.h"
#include "engine/physics/Rigidbody2D.h"

namespace lumo::engine {
namespace {

// Checks overlap queries, body motion, contact callbacks and joints in 2D by building small scenes
// and stepping a world. The recorder turns each callback into a "receiver:moment:other" string in
// a log shared by the whole scene, so a test can count moments or search them in order. Shapes are
// set up right after creation, and the world is then stepped before the results are read. Query
// results are flattened to comma-separated names, which makes their order part of each
// expectation.
struct Recorder : Component, Contact2DReceiver {
    // Borrowed from the fixture. It has to be set before the first contact, because Note writes
    // through it without a check.
    std::vector<std::string>* log = nullptr;
    void Note(const std::string& what, Component* other) {
        log->push_back(Object()->Name() + ":" + what + ":" + (other ? other->Object()->Name() : "?"));
    }
    void OnCollisionEnter2D(const Collision2D& c) override { Note("enter", c.collider.Get()); }
    void OnCollisionStay2D(const Collision2D& c) override { Note("stay", c.collider.Get()); }
    void OnCollisionExit2D(const Collision2D& c) override { Note("exit", c.collider.Get()); }
    void OnTriggerEnter2D(Component* o) override { Note("tenter", o); }
    void OnTriggerStay2D(Component* o) override { Note("tstay", o); }
    void OnTriggerExit2D(Component* o) override { Note("texit", o); }
    void OnJointBreak2D(Component* j) override { Note("break", j); }
};

struct PhysicsFixture : ::testing::Test {
    // A frame is shorter than a physics step, so some frames run no step; 30 frames hold about 25
    // of them.
    World world;  // 60 frames a second, physics every 0.02 s
    std::vector<std::string> log;

    // The pose is set before the component is added, so a collider or body starts out where the
    // test wants it. The angle is in degrees about z. With record set, the recorder goes on before
    // the component and is tied to the log at once.
    template <class C>
    C* Make(const std::string& name, glm::vec3 at, float angle = 0.0f, bool record = false) {
        SceneObject* o = world.CreateObject(name);
        o->GetTransform()->localPosition = at;
        o->GetTransform()->localRotation = glm::angleAxis(glm::radians(angle), glm::vec3(0, 0, 1));
        if (record) o->AddComponent<Recorder>()->log = &log;
        return o->AddComponent<C>();
    }
    static std::string Names(const std::vector<Collider2D*>& cs) {
        std::string out;
        for (auto* c : cs) out += (out.empty() ? "" : ",") + c->Object()->Name();
        return out;
    }
};

// Results are sorted by z, lowest first, and ties keep creation order. Circle at -1 and OtherLayer
// at 0 come before Box and L, which share z 5 and were created in that order.
TEST_F(PhysicsFixture, OverlapQueriesInDepthThenCreationOrder) {
    Make<BoxCollider2D>("Box", {0, 0, 5})->size = {2, 2};
    Make<CircleCollider2D>("Circle", {0.5f, 0, -1})->radius = 1.0f;
    // An L: concave, cut into triangles.
    Make<PolygonCollider2D>("L", {0, 0, 5})->points = {{0, 0}, {3, 0}, {3, 1}, {1, 1}, {1, 3}, {0, 3}};
    Make<BoxCollider2D>("Turned", {10, 0, 0}, 45.0f)->size = {2, 2};
    auto* far = Make<BoxCollider2D>("OtherLayer", {0, 0, 0});
    far->Object()->layer = 3;
    world.Step();

    QueryFilter2D all, noLayer3, shallow;
    // Clears bit 3 alone, so every layer but OtherLayer's still passes.
    noLayer3.layerMask = ~(1 << 3);
    shallow.minDepth = -2;
    shallow.maxDepth = 2;
    // The queries run while this table is being filled, so the step and the filters must come
    // first. The turned box reaches sqrt(2), about 1.41, from its centre: (10, 1.3) is inside,
    // while (10.9, 0.9) has offsets adding up to 1.8 and is outside. The L's nearest edges are 1.5
    // from (2.5, 2.5), so radius 1.6 touches and 1.0 does not.
    struct Case {
        const char* name;
        std::vector<Collider2D*> got;
        const char* want;
    } cases[] = {
        {"point in all", Physics2D::OverlapPointAll({0.2f, 0.2f}, all), "Circle,OtherLayer,Box,L"},
        {"point, mask", Physics2D::OverlapPointAll({0.2f, 0.2f}, noLayer3), "Circle,Box,L"},
        {"point, depth", Physics2D::OverlapPointAll({0.2f, 0.2f}, shallow), "Circle,OtherLayer"},
        {"the L's notch is empty", Physics2D::OverlapPointAll({2, 2}, all), ""},
        {"the L's arm", Physics2D::OverlapPointAll({2.5f, 0.5f}, all), "L"},
        {"a circle reaching the L", Physics2D::OverlapCircleAll({2.5f, 2.5f}, 1.6f, all), "L"},
        {"a circle short of it", Physics2D::OverlapCircleAll({2.5f, 2.5f}, 1.0f, all), ""},
        {"a turned box is a diamond", Physics2D::OverlapPointAll({10, 1.3f}, all), "Turned"},
        {"its corner area is empty", Physics2D::OverlapPointAll({10.9f, 0.9f}, all), ""},
        {"a box query turned onto it", Physics2D::OverlapBoxAll({12.0f, 0}, {1, 1}, 45.0f, all), "Turned"},
        {"the same box straight misses", Physics2D::OverlapBoxAll({12.0f, 0}, {0.9f, 0.9f}, 0.0f, all), ""},
    };
    for (auto& c : cases) EXPECT_EQ(Names(c.got), c.want) << c.name;
    // The single-point query gives the first of the same order, the collider with the lowest z.
    EXPECT_EQ(Physics2D::OverlapPoint({0.2f, 0.2f})->Object()->Name(), "Circle");
    EXPECT_EQ(Physics2D::OverlapPoint({50, 50}), nullptr);
}

TEST_F(PhysicsFixture, QueriesFollowMovedAndChangedColliders) {
    auto* box = Make<BoxCollider2D>("Box", {0, 0, 0});
    world.Step();
    EXPECT_EQ(Names(Physics2D::OverlapPointAll({5, 0})), "");
    box->GetTransform()->localPosition = {5, 0, 0};
    world.Step();
    EXPECT_EQ(Names(Physics2D::OverlapPointAll({5, 0})), "Box");
    // Scale and size multiply: 4 by 3 around x = 5 covers x from 3 to 7 and y from -1.5 to 1.5, so
    // the probe at (6.9, 1.4) is just inside a corner.
    box->GetTransform()->localScale = {4, 1, 1};
    box->size = {1, 3};
    // Brings the colliders up to date without a physics step, so the query below sees the new
    // scale and size.
    Physics2D::SyncTransforms();
    EXPECT_EQ(Names(Physics2D::OverlapPointAll({6.9f, 1.4f})), "Box");
    // Disabling needs neither a step nor a sync before queries leave the collider out.
    box->SetEnabled(false);
    EXPECT_EQ(Names(Physics2D::OverlapPointAll({5, 0})), "");
}

// Sizes that are not numbers, zero width, a negative radius, points on one line and positions that
// are not finite must all give a collider that no query finds. Most sit at the origin, where the
// queries look.
TEST_F(PhysicsFixture, HostileShapesTouchNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    Make<BoxCollider2D>("NaN", {0, 0, 0})->size = {nan, 1};
    Make<BoxCollider2D>("Flat", {0, 0, 0})->size = {0, 1};
    Make<CircleCollider2D>("Negative", {0, 0, 0})->radius = -1;
    Make<PolygonCollider2D>("Line", {0, 0, 0})->points = {{0, 0}, {1, 0}, {2, 0}};
    Make<BoxCollider2D>("Lost", {inf, nan, 0});
    auto* body = Make<Rigidbody2D>("Body", {nan, 0, 0});
    body->Object()->AddComponent<BoxCollider2D>();
    // The body already has a position that is not a number; a bad force and velocity are added
    // before the world is stepped.
    body->AddForce({nan, 1});
    body->SetVelocity({inf, 0});
    world.RunFrames(5);
    EXPECT_EQ(Names(Physics2D::OverlapPointAll({0, 0})), "");
    // Bad query arguments are answered with an empty result as well.
    EXPECT_EQ(Names(Physics2D::OverlapCircleAll({0, 0}, nan)), "");
    EXPECT_EQ(Names(Physics2D::OverlapBoxAll({0, 0}, {inf, 1}, 0)), "");
}

TEST_F(PhysicsFixture, BodiesFallLandAndWriteTheirTransforms) {
    // The box is 2 high and centred at -1, so its top is at y = 0 and a ball of radius 0.5 comes
    // to rest at 0.5.
    Make<BoxCollider2D>("Ground", {0, -1, 0})->size = {20, 2};
    auto* ball = Make<Rigidbody2D>("Ball", {0, 5, 7});
    ball->Object()->AddComponent<CircleCollider2D>()->radius = 0.5f;
    world.RunFrames(30);  // half a second: still falling
    float y = ball->GetTransform()->localPosition.y;
    // Half a second of free fall covers about 1.23 units. Asking for 90 percent of that, a y below
    // about 3.9, leaves room for the fixed step not lining up with the frames.
    EXPECT_LT(y, 5.0f - 0.5f * 9.81f * 0.25f * 0.9f);
    EXPECT_GT(ball->Velocity().y, -9.81f * 0.5f * 1.1f);
    EXPECT_LT(ball->Velocity().y, 0.0f);
    world.RunFrames(180);
    EXPECT_NEAR(ball->GetTransform()->localPosition.y, 0.5f, 0.05f);  // resting on the ground
    EXPECT_EQ(ball->GetTransform()->localPosition.z, 7.0f);          // z is the object's own

    // A kinematic body goes where it is moved, and a moved transform is taken over.
    auto* lift = Make<Rigidbody2D>("Lift", {0, 10, 0});
    lift->bodyType = RigidbodyType2D::Kinematic;
    world.Step();
    lift->MovePosition({1.5f, 10});  // Box2D moves a body at most 2 units a step
    // Two frames last 1/30 s, longer than one 0.02 s step, so at least one step carries out the
    // move.
    world.RunFrames(2);
    EXPECT_NEAR(lift->GetTransform()->localPosition.x, 1.5f, 1e-4f);
    lift->GetTransform()->localPosition = {-4, 2, 0};
    world.RunFrames(2);
    // Read from the body and not the transform, which shows that the new place reached the
    // simulation.
    EXPECT_NEAR(lift->Position().x, -4.0f, 1e-4f);
}

TEST_F(PhysicsFixture, ContactMomentsReachBothObjects) {
    Make<BoxCollider2D>("Ground", {0, -1, 0}, 0, true)->size = {20, 2};
    // The zone is a trigger, so the ball falls through it on its way to the ground and both an
    // enter and an exit are due.
    Make<BoxCollider2D>("Zone", {0, 3, 0}, 0, true)->isTrigger = true;
    auto* ball = Make<Rigidbody2D>("Ball", {0, 5, 0}, 0, true);
    ball->Object()->AddComponent<CircleCollider2D>()->radius = 0.5f;
    auto count = [&](const std::string& what) { return std::count(log.begin(), log.end(), what); };
    // Falling 4.5 units takes a little under a second, which leaves about another second of
    // resting contact for the stays.
    world.RunFrames(120);
    EXPECT_EQ(count("Ball:tenter:Zone"), 1);
    EXPECT_EQ(count("Zone:tenter:Ball"), 1);
    EXPECT_EQ(count("Ball:texit:Zone"), 1);
    EXPECT_GE(count("Zone:tstay:Ball"), 1);
    EXPECT_EQ(count("Ball:enter:Ground"), 1);
    EXPECT_EQ(count("Ground:enter:Ball"), 1);
    // Stay comes at every step while they touch, after the enter.
    auto enter = std::find(log.begin(), log.end(), "Ball:enter:Ground");
    // Counting starts at the enter, so earlier stays would not count. Had the enter been missing,
    // the range would be empty and the check below would fail.
    long steps = std::count(enter, log.end(), "Ball:stay:Ground");
    EXPECT_GT(steps, 10);
    log.clear();
    ball->GetTransform()->localPosition = {0, 20, 0};  // lifted away: the contact ends
    world.RunFrames(2);
    EXPECT_EQ(count("Ball:exit:Ground"), 1);
    EXPECT_EQ(count("Ground:exit:Ball"), 1);
}

TEST_F(PhysicsFixture, JointsHoldUntilTheirBreakForce) {
    auto* weight = Make<Rigidbody2D>("Weight", {0, -2, 0}, 0, true);
    weight->Object()->AddComponent<CircleCollider2D>();
    weight->mass = 2.0f;
    auto* rope = weight->Object()->AddComponent<DistanceJoint2D>();
    // No connected body is given, and the weight is expected to hang 2 units from the world
    // origin, the distance at which it starts.
    rope->connectedAnchor = {0, 0};
    world.RunFrames(60);
    EXPECT_NEAR(glm::length(weight->Position()), 2.0f, 0.02f);  // hanging at the rope's length
    // At rest the rope carries the full weight, 2 * 9.81 = 19.62.
    EXPECT_NEAR(glm::length(rope->ReactionForce()), 2.0f * 9.81f, 0.5f);
    rope->breakForce = 10.0f;  // less than the weight pulls
    world.RunFrames(3);
    // Both names are the weight's: its recorder hears the break, and the joint passed in sits on
    // the same object.
    EXPECT_EQ(std::count(log.begin(), log.end(), "Weight:break:Weight"), 1);
    // A broken joint is removed from its object, not just switched off.
    EXPECT_EQ(weight->Object()->GetComponent<DistanceJoint2D>(), nullptr);
    world.RunFrames(30);
    // Half a second of free fall from -2 would reach about -3.2, well past this limit, while a
    // rope still holding would keep it at -2.
    EXPECT_LT(weight->Position().y, -2.5f);  // falling free
}

}  // namespace
}  // namespace lumo::engine
