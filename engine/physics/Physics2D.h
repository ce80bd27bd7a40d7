// The 2D physics world on Box2D: the bodies, colliders and joints of the scene,
// stepped at the world's fixed step, and the overlap queries.
//
// At each fixed step: transforms that something else moved are taken over
// (colliders whose shape, size or place on their body changed are rebuilt),
// the world steps, dynamic and kinematic bodies write x, y and rotation about z
// back to their objects, joints past their break force break, and contacts are
// reported: enter when two colliders start touching, stay at every step while
// they do, exit when they stop (or one is gone), to both objects. A contact
// with a trigger reports the trigger moments instead of the collision ones.
// Contacts need a dynamic body on one side, as Box2D decides, and Box2D moves a
// body at most 2 units a step: simulate in world units, not pixels.
//
// Queries take colliders on layers in the mask whose object's world z lies in
// [minDepth, maxDepth], and answer in a fixed order: by world z ascending, then
// by creation. "First" is the first of that order. They see colliders where the
// last step or the frame's first query left them (their layer and z too);
// SyncTransforms takes moves made since.
#pragma once

#include <limits>
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/SingletonService.h"

class b2World;
class b2Fixture;

namespace lumo::engine {

class Collider2D;
class Rigidbody2D;
class Joint2D;

struct QueryFilter2D {
    static constexpr int kAllLayers = -1;
    int layerMask = kAllLayers;
    float minDepth = -std::numeric_limits<float>::infinity();
    float maxDepth = std::numeric_limits<float>::infinity();
};

class PhysicsWorld2D : public SingletonService<PhysicsWorld2D> {
public:
    static constexpr const char* kServiceName = "Physics2D";

    PhysicsWorld2D();
    ~PhysicsWorld2D() override;

    glm::vec2 gravity{0.0f, -9.81f};

    // One fixed step of `dt` seconds (the physics-step hook calls it).
    void Step(float dt);
    // Takes moved transforms and changed shapes now.
    void SyncTransforms();

    std::vector<Collider2D*> OverlapPointAll(glm::vec2 p, const QueryFilter2D& f);
    std::vector<Collider2D*> OverlapCircleAll(glm::vec2 center, float radius, const QueryFilter2D& f);
    // A box of `size` (full extents) turned by `angle` degrees about its centre.
    std::vector<Collider2D*> OverlapBoxAll(glm::vec2 center, glm::vec2 size, float angle, const QueryFilter2D& f);

    b2World* Box2D() { return m_world.get(); }
    // Registration by the components.
    void Add(Collider2D* c);
    void Remove(Collider2D* c);
    void Add(Rigidbody2D* b);
    void Remove(Rigidbody2D* b);
    void Add(Joint2D* j);
    void Remove(Joint2D* j);

protected:
    void OnServiceCreated() override;
    void OnServiceDestroyed() override;

private:
    struct Pair;
    void SyncIfStale();
    void Build(Collider2D& c, Rigidbody2D* rb);
    void Unbuild(Collider2D& c);
    void BuildBody(Rigidbody2D& b);
    void UnbuildBody(Rigidbody2D& b);
    void BuildJoint(Joint2D& j);
    void UnbuildJoint(Joint2D& j);
    void Report();
    void BreakJoints(float dt);
    template <class Test>
    std::vector<Collider2D*> Query(glm::vec2 lo, glm::vec2 hi, const QueryFilter2D& f, Test&& test);

    std::unique_ptr<b2World> m_world;
    std::vector<Handle<Collider2D>> m_colliders;  // creation order
    std::vector<Handle<Rigidbody2D>> m_bodies;
    std::vector<Handle<Joint2D>> m_joints;
    std::vector<Pair> m_touching;
    std::vector<b2Fixture*> m_found;  // a query's scratch
    long long m_syncedFrame = -1;
    int m_hook = 0;
};

// Static shortcuts on the current world's PhysicsWorld2D (made on first use).
class Physics2D {
public:
    static glm::vec2 Gravity();
    static void SetGravity(glm::vec2 g);
    static Collider2D* OverlapPoint(glm::vec2 p, const QueryFilter2D& f = {});
    static std::vector<Collider2D*> OverlapPointAll(glm::vec2 p, const QueryFilter2D& f = {});
    static Collider2D* OverlapCircle(glm::vec2 center, float radius, const QueryFilter2D& f = {});
    static std::vector<Collider2D*> OverlapCircleAll(glm::vec2 center, float radius, const QueryFilter2D& f = {});
    static Collider2D* OverlapBox(glm::vec2 center, glm::vec2 size, float angle, const QueryFilter2D& f = {});
    static std::vector<Collider2D*> OverlapBoxAll(glm::vec2 center, glm::vec2 size, float angle, const QueryFilter2D& f = {});
    static void SyncTransforms();
};

// Declares the 2D physics types for scripts and templates.
void DeclarePhysics2DClasses();

}  // namespace lumo::engine
