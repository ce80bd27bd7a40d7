// Rigidbody2D: a body of the 2D physics world (Box2D) for its object and the 2D
// colliders on it and below it. Dynamic bodies fall and collide, kinematic ones
// move only as told, static ones never move. At each fixed step the world takes
// the object's transform when something else moved it, steps, and writes the
// body's x, y and rotation about z back (z is kept).
#pragma once

#include <optional>

#include <glm/glm.hpp>

#include "engine/core/Component.h"

class b2Body;

namespace lumo::engine {

enum class RigidbodyType2D { Dynamic = 0, Kinematic = 1, Static = 2 };
enum class ForceMode2D { Force = 0, Impulse = 1 };

class Rigidbody2D : public Component {
public:
    RigidbodyType2D bodyType = RigidbodyType2D::Dynamic;
    float mass = 1.0f;
    float gravityScale = 1.0f;
    float drag = 0.0f;
    float angularDrag = 0.05f;
    bool freezeRotation = false;

    glm::vec2 Velocity() const;
    void SetVelocity(glm::vec2 v);
    // Degrees per second.
    float AngularVelocity() const;
    void SetAngularVelocity(float degrees);
    // Where the body is (world x, y); the transform's until the first step.
    glm::vec2 Position() const;
    // Moves the body there during the next step (a kinematic one sweeps, a dynamic one gets the velocity).
    void MovePosition(glm::vec2 position);
    // Applied at the next step (a force over the step, an impulse at once).
    void AddForce(glm::vec2 force, ForceMode2D mode = ForceMode2D::Force);

protected:
    void OnEnabled() override;
    void OnDisabled() override;

private:
    friend class PhysicsWorld2D;
    b2Body* m_body = nullptr;
    glm::vec2 m_velocity{0.0f};  // until the body exists
    float m_angularVelocity = 0.0f;
    std::optional<glm::vec2> m_move;
    glm::vec2 m_force{0.0f}, m_impulse{0.0f};
    // What the world last wrote to, or took from, the transform.
    glm::vec2 m_pose{0.0f};
    float m_angle = 0.0f;
    RigidbodyType2D m_builtType = RigidbodyType2D::Dynamic;
    float m_builtMass = -1.0f;
};

}  // namespace lumo::engine
