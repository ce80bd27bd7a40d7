// 2D joints between the Rigidbody2D on their object and `connectedBody` (none:
// a fixed point of the world). A joint whose reaction force passes `breakForce`
// at a step breaks: the joint is removed, OnJointBreak2D goes to the object's
// contact receivers, and the component is destroyed.
#pragma once

#include <limits>

#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "engine/core/EngineObject.h"

class b2Joint;

namespace lumo::engine {

class Rigidbody2D;

class Joint2D : public Component {
public:
    Handle<Rigidbody2D> connectedBody;
    glm::vec2 anchor{0.0f};           // in the own object's space
    glm::vec2 connectedAnchor{0.0f};  // in the connected body's space (world without one)
    bool enableCollision = false;
    float breakForce = std::numeric_limits<float>::infinity();

    // The force the joint applied at the last step.
    glm::vec2 ReactionForce() const { return m_reaction; }

protected:
    void OnEnabled() override;
    void OnDisabled() override;

private:
    friend class PhysicsWorld2D;
    b2Joint* m_joint = nullptr;
    glm::vec2 m_reaction{0.0f};
};

// Turns freely about the anchor.
class HingeJoint2D : public Joint2D {};
// Keeps the anchors at `distance` (taken from where they are when it starts, if `autoConfigureDistance`).
class DistanceJoint2D : public Joint2D {
public:
    float distance = 1.0f;
    bool autoConfigureDistance = true;
};
// Holds the two bodies together as they are when it starts.
class FixedJoint2D : public Joint2D {};

}  // namespace lumo::engine
