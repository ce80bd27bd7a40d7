// 3D bodies beside the mesh colliders: box and sphere colliders, rigid bodies
// stepped at the fixed step, and the contacts between colliders.
//
// Rigid bodies move by their velocity, gravity and the forces added to them;
// contacts are detected and reported, not resolved: bodies pass through each
// other. At each fixed step, after the bodies move, every pair of enabled 3D
// colliders of which at least one has a rigid body (at or above its object)
// and that overlap is a contact: enter when it starts, stay at every step
// while it lasts, exit when it ends (or a collider is gone), to both objects
// (the collider's object, and its body's object when that is another one). A
// pair with a trigger reports the trigger moments instead. Mesh colliders take
// part as the box of their mesh's bounds.
#pragma once

#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/SingletonService.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Shape3D.h"

namespace lumo::engine {

class Rigidbody;

class BoxCollider : public Collider {
public:
    glm::vec3 center{0.0f};  // in the object's space
    glm::vec3 size{1.0f};

    Shape3D WorldShape() const override;
};

class SphereCollider : public Collider {
public:
    glm::vec3 center{0.0f};
    float radius = 0.5f;  // scaled by the largest axis of the object's scale

    Shape3D WorldShape() const override;
};

enum class ForceMode { Force = 0, Acceleration = 5, Impulse = 1, VelocityChange = 2 };

class Rigidbody : public Component {
public:
    float mass = 1.0f;
    float drag = 0.0f;
    bool useGravity = true;
    // Moves only by MovePosition and its position.
    bool isKinematic = false;
    glm::vec3 velocity{0.0f};

    glm::vec3 Position() const;
    // At once (the transform's world position).
    void SetPosition(glm::vec3 p);
    // A physics move: the body reaches `p` at the next fixed step, its velocity
    // that step's motion (so what it drags along can follow it).
    void MovePosition(glm::vec3 p);
    void AddForce(glm::vec3 f, ForceMode mode = ForceMode::Force);

    // One fixed step of `dt` seconds for this body.
    void Integrate(float dt, glm::vec3 gravity);

protected:
    void OnEnabled() override;
    void OnDisabled() override;

private:
    glm::vec3 m_force{0.0f};      // per second
    glm::vec3 m_velocityAdd{0.0f};  // at once
    bool m_hasMove = false;
    glm::vec3 m_move{0.0f};
};

class PhysicsWorld3D : public SingletonService<PhysicsWorld3D> {
public:
    static constexpr const char* kServiceName = "Physics3D";

    glm::vec3 gravity{0.0f, -9.81f, 0.0f};

    // One fixed step (the physics-step hook calls it): bodies, then contacts.
    void Step(float dt);
    void Add(Rigidbody* b);
    void Remove(Rigidbody* b);

protected:
    void OnServiceCreated() override;
    void OnServiceDestroyed() override;

private:
    struct Pair {
        Handle<Collider> a, b;  // a enabled before b
        const Collider* ka = nullptr;
        const Collider* kb = nullptr;  // identity for matching; never dereferenced
        bool trigger = false;
        ShapeContact contact;
        glm::vec3 relative{0.0f};  // b's velocity minus a's
    };
    void Report();

    std::vector<Handle<Rigidbody>> m_bodies;
    std::vector<Pair> m_touching;
    int m_hook = 0;
};

// The nearest enabled Rigidbody at or above the collider's object.
Rigidbody* AttachedRigidbody(const Collider* c);

}  // namespace lumo::engine
