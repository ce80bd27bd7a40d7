// 3D boxes and spheres: overlaps, ray casts, rigid bodies on the fixed step and
// the contacts they report, on the virtual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/physics/Contacts.h"
#include "engine/physics/Physics3D.h"

namespace lumo::engine {
namespace {

// Checks 3D overlaps, ray casts, body motion and contact reports against distances worked out by
// hand. Queries are made straight after the shapes are created, while motion and contacts need
// steps, taken either through the world or directly on the physics world. The recorder writes
// "receiver:moment:other" strings to a shared log and keeps the normal of the last collision
// enter. Bodies here report touching but are not stopped by it, so a moving ball goes on through
// the floor.
struct Recorder : Component, Contact3DReceiver {
    std::vector<std::string>* log = nullptr;
    glm::vec3 lastNormal{0.0f};
    void Note(const std::string& what, Component* other) {
        log->push_back(Object()->Name() + ":" + what + ":" + (other ? other->Object()->Name() : "?"));
    }
    void OnCollisionEnter(const Collision& c) override {
        lastNormal = c.normal;
        Note("enter", c.collider.Get());
    }
    void OnCollisionStay(const Collision& c) override { Note("stay", c.collider.Get()); }
    void OnCollisionExit(const Collision& c) override { Note("exit", c.collider.Get()); }
    void OnTriggerEnter(Component* o) override { Note("tenter", o); }
    void OnTriggerExit(Component* o) override { Note("texit", o); }
};

// Owns the world and the log that the recorders write to. Make places an object and adds one
// component; Record is called separately for the objects whose contacts matter.
struct Physics3DFixture : ::testing::Test {
    World world;  // 60 frames a second, physics every 0.02 s
    std::vector<std::string> log;

    // The angles are degrees about x, y and z, turned into radians for the quaternion.
    template <class C>
    C* Make(const std::string& name, glm::vec3 at, glm::vec3 euler = glm::vec3(0.0f)) {
        SceneObject* o = world.CreateObject(name);
        o->GetTransform()->localPosition = at;
        o->GetTransform()->localRotation = glm::quat(glm::radians(euler));
        return o->AddComponent<C>();
    }
    Recorder* Record(Component* c) {
        auto* r = c->Object()->AddComponent<Recorder>();
        r->log = &log;
        return r;
    }
    static std::string Names(const std::vector<Collider*>& cs) {
        std::string out;
        for (auto* c : cs) out += (out.empty() ? "" : ",") + c->Object()->Name();
        return out;
    }
    // Keeps the order of the hits, so a comparison also checks that they are sorted by distance.
    static std::string Names(const std::vector<RaycastHit>& hs) {
        std::string out;
        for (auto& h : hs) out += (out.empty() ? "" : ",") + h.collider->Object()->Name();
        return out;
    }
};

TEST_F(Physics3DFixture, OverlapsOfSpheresAndTurnedBoxes) {
    Make<BoxCollider>("Box", {0, 0, 0})->size = {2, 2, 2};
    Make<SphereCollider>("Ball", {3, 0, 0})->radius = 0.5f;
    // A unit cube turned 45 degrees about z reaches sqrt(0.5) from its centre along x.
    Make<BoxCollider>("Diamond", {0, 5, 0}, {0, 0, 45});
    auto* scaled = Make<SphereCollider>("Scaled", {0, -5, 0});
    // The largest axis of the scale sets the radius: 1.5 puts the top of the sphere at y = -3.5,
    // and the probe at -3.6 is inside.
    scaled->GetTransform()->localScale = {1, 3, 1};  // radius 0.5 * 3
    auto* hidden = Make<BoxCollider>("Hidden", {0, 0, 0});
    hidden->Object()->layer = 4;
    // No step has run when these queries are made. The corner at (1, 1) is 0.42 from (1.3, 1.3),
    // within 0.45; from (1.4, 1.4, 1.4) the corner is 0.69 away, beyond 0.6. Box queries take half
    // extents: 1.2 - 0.5 = 0.7 just reaches the diamond's point at 0.707. The bar lies between
    // Box's face at 1 and Ball's edge at 2.5; turned flat it spans -0.5 to 3.5 and meets both, and
    // Hidden too, as no mask is given.
    struct Case {
        const char* name;
        std::vector<Collider*> got;
        const char* want;
    } cases[] = {
        {"sphere touching a box face", Physics::OverlapSphere({1.4f, 0, 0}, 0.5f), "Box"},
        {"sphere beside it", Physics::OverlapSphere({1.6f, 0, 0}, 0.5f), ""},
        {"layer mask", Physics::OverlapSphere({0, 0, 0}, 0.1f, ~(1 << 4)), "Box"},
        {"sphere near a box corner", Physics::OverlapSphere({1.3f, 1.3f, 0}, 0.45f), "Box"},
        {"sphere past the corner", Physics::OverlapSphere({1.4f, 1.4f, 1.4f}, 0.6f), ""},
        {"spheres", Physics::OverlapSphere({3.9f, 0, 0}, 0.5f), "Ball"},
        {"the turned box's point", Physics::OverlapSphere({0.75f, 5, 0}, 0.1f), "Diamond"},
        {"beyond it", Physics::OverlapSphere({0.85f, 5, 0}, 0.1f), ""},
        {"scaled radius", Physics::OverlapSphere({0, -3.6f, 0}, 0.2f), "Scaled"},
        {"box against a turned box", Physics::OverlapBox({1.2f, 5, 0}, {0.5f, 0.1f, 0.1f}, glm::quat(1, 0, 0, 0)), "Diamond"},
        {"upright bar in the gap", Physics::OverlapBox({1.5f, 0, 0}, {0.1f, 2.0f, 0.1f}, glm::quat(1, 0, 0, 0)), ""},
        {"the bar turned flat", Physics::OverlapBox({1.5f, 0, 0}, {0.1f, 2.0f, 0.1f}, glm::quat(glm::radians(glm::vec3(0, 0, 90)))), "Box,Ball,Hidden"},
    };
    for (auto& c : cases) EXPECT_EQ(Names(c.got), c.want) << c.name;
}

TEST_F(Physics3DFixture, RayCastsHitNearestFirstAndNotFromInside) {
    Make<BoxCollider>("Near", {0, 0, 0});
    Make<SphereCollider>("Far", {0, 0, 5})->radius = 1.0f;
    Make<BoxCollider>("Turned", {0, 0, 10}, {0, 45, 0});
    // The ray starts 9.5 before Near's front face. Far's surface begins at z = 4, 14 along the
    // ray, and Turned's edge at 10 - 0.707, which is 19.29 along it.
    auto hits = Physics::RaycastAll(Ray{{0, 0, -10}, {0, 0, 1}});
    EXPECT_EQ(Names(hits), "Near,Far,Turned");
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_NEAR(hits[0].distance, 9.5f, 1e-4f);
    // The normal points back against the ray.
    EXPECT_NEAR(hits[0].normal.z, -1.0f, 1e-5f);
    EXPECT_NEAR(hits[1].distance, 14.0f, 1e-4f);
    EXPECT_NEAR(hits[1].point.z, 4.0f, 1e-4f);
    EXPECT_NEAR(hits[2].distance, 20.0f - std::sqrt(0.5f), 1e-4f) << "the turned cube's edge faces the ray";
    // The limit of 12 lies between Near at 9.5 and Far at 14.
    EXPECT_EQ(Names(Physics::RaycastAll(Ray{{0, 0, -10}, {0, 0, 1}}, 12.0f)), "Near");
    EXPECT_EQ(Names(Physics::RaycastAll(Ray{{0, 0, 0}, {0, 0, 1}})), "Far,Turned") << "a ray from inside a box meets none of its faces";
    // At y = 2 the ray passes over everything; the tallest shape reaches only 1.
    EXPECT_EQ(Names(Physics::RaycastAll(Ray{{0, 2, -10}, {0, 0, 1}})), "");
}

TEST_F(Physics3DFixture, BodiesFallPushAndMoveOnTheFixedStep) {
    // The three bodies share a position but have no colliders, so they cannot disturb one another.
    auto* falling = Make<Rigidbody>("Falling", {0, 0, 0});
    auto* pushed = Make<Rigidbody>("Pushed", {0, 0, 0});
    pushed->useGravity = false;
    pushed->mass = 2.0f;
    auto* moved = Make<Rigidbody>("Moved", {0, 0, 0});
    moved->isKinematic = true;
    pushed->AddForce({4, 0, 0}, ForceMode::Impulse);     // 2 units/s at once
    // A velocity change leaves mass out: 1 unit/s for 0.1 s gives z = 0.1, where an impulse on
    // mass 2 would give half of that.
    pushed->AddForce({0, 0, 1}, ForceMode::VelocityChange);
    moved->MovePosition({0.1f, 0, 0});
    // Stepping the physics world directly gives exactly five steps, 0.1 s, whatever the frame
    // rate.
    for (int i = 0; i < 5; ++i) PhysicsWorld3D::Instance()->Step(0.02f);
    EXPECT_NEAR(falling->velocity.y, -9.81f * 0.1f, 1e-4f);
    EXPECT_NEAR(pushed->velocity.x, 2.0f, 1e-5f);
    EXPECT_NEAR(pushed->Position().x, 0.2f, 1e-4f);
    EXPECT_NEAR(pushed->Position().z, 0.1f, 1e-4f);
    EXPECT_NEAR(moved->Position().x, 0.1f, 1e-6f) << "a kinematic body moves only as told";
    EXPECT_NEAR(moved->velocity.x, 0.0f, 1e-6f) << "its velocity was the move's step, then it rested";
    pushed->AddForce({glm::vec3(NAN)}, ForceMode::Force);
    PhysicsWorld3D::Instance()->Step(0.02f);
    EXPECT_TRUE(std::isfinite(pushed->Position().x)) << "a force that is not a number is ignored";
}

TEST_F(Physics3DFixture, ContactsAreReportedToBothObjectsNotResolved) {
    auto* ball = Make<SphereCollider>("Ball", {0, 2, 0});
    auto* body = ball->Object()->AddComponent<Rigidbody>();
    body->useGravity = false;
    // The ball's centre starts at 2 and touches when it reaches 1, half a unit above the floor's
    // top at 0.5. At 0.2 a step that takes five steps.
    body->velocity = {0, -10, 0};  // 0.2 a step
    Record(ball);
    auto* floor = Make<BoxCollider>("Floor", {0, 0, 0});
    floor->size = {4, 1, 4};
    Record(floor);
    auto* sensor = Make<BoxCollider>("Sensor", {0, -3, 0});
    sensor->isTrigger = true;
    Record(sensor);

    // The ball reaches the floor after five steps and passes through it.
    for (int i = 0; i < 60 && log.size() < 4; ++i) world.Step();
    ASSERT_GE(log.size(), 2u);
    // One contact writes two entries, with the ball's object told first.
    EXPECT_EQ(log[0], "Ball:enter:Floor");
    EXPECT_EQ(log[1], "Floor:enter:Ball");
    EXPECT_NEAR(ball->Object()->GetComponent<Recorder>()->lastNormal.y, 1.0f, 1e-4f) << "from the floor to the ball";
    log.clear();
    // Half a second at 10 units/s is about 5 units, enough to leave the floor and reach the
    // sensor, whose top is at -2.5.
    world.RunFrames(30);
    std::vector<std::string> want = {"Ball:exit:Floor", "Floor:exit:Ball", "Ball:tenter:Sensor", "Sensor:tenter:Ball"};
    std::vector<std::string> seen;
    // Stays are dropped because their number depends on the steps. Stopping at four entries also
    // leaves out whatever follows the sensor's enter, such as the exit on its far side.
    for (auto& l : log)
        if (l.find("stay") == std::string::npos && seen.size() < want.size()) seen.push_back(l);
    EXPECT_EQ(seen, want);
    EXPECT_TRUE(std::count(log.begin(), log.end(), "Ball:stay:Floor") > 0) << "stay at every step while touching";
    EXPECT_LT(body->Position().y, -2.0f) << "contacts do not stop the ball";
}

}  // namespace
}  // namespace lumo::engine
