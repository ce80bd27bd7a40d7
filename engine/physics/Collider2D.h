// 2D colliders: shapes on an object in its own space (scaled, turned and placed
// by its transform), attached to the nearest Rigidbody2D at or above the object,
// or to a static body of their own. Triggers report overlaps without pushing.
// UI objects take colliders too: their shapes are then in canvas units.
// A shape with a size that is not a finite positive number has no area and
// touches nothing.
#pragma once

#include <vector>

#include <glm/glm.hpp>

#include "engine/core/Component.h"

class b2Body;
class b2Fixture;
class b2Shape;

namespace lumo::engine {

class Rigidbody2D;

class Collider2D : public Component {
public:
    bool isTrigger = false;
    glm::vec2 offset{0.0f};
    float friction = 0.4f;
    float bounciness = 0.0f;

    // The body it moves with, or null when it has a static body of its own.
    Rigidbody2D* AttachedRigidbody() const;
    // Whether the world point lies inside it.
    bool OverlapPoint(glm::vec2 point);
    // Order of first creation: ties of the queries go by it.
    unsigned long long CreationOrder() const { return m_order; }

protected:
    void OnCreated() override;
    void OnEnabled() override;
    void OnDisabled() override;
    // The shape in the object's own space, offset applied, as convex pieces
    // (polygons of 3 to 8 points) or one circle. False when it has no area.
    struct Shape {
        bool circle = false;
        glm::vec2 center{0.0f};
        float radius = 0.0f;
        std::vector<std::vector<glm::vec2>> pieces;
    };
    virtual bool LocalShape(Shape& out) const = 0;
    // What LocalShape depends on, compared at each sync to see whether to rebuild.
    virtual std::vector<float> ShapeKey() const = 0;

private:
    friend class PhysicsWorld2D;
    unsigned long long m_order = 0;
    float m_depth = 0.0f;         // its object's world z and layer at the last sync (queries filter by them)
    int m_layer = 0;
    b2Body* m_onBody = nullptr;   // the body its fixtures are on
    b2Body* m_ownBody = nullptr;  // its own static body, when it has no rigid body
    Rigidbody2D* m_builtFor = nullptr;
    std::vector<b2Fixture*> m_fixtures;
    std::vector<float> m_builtKey;
    glm::mat4 m_builtRelative{0.0f};
    glm::vec2 m_pose{0.0f};  // own body: what was last taken from the transform
    float m_angle = 0.0f;
};

class BoxCollider2D : public Collider2D {
public:
    glm::vec2 size{1.0f, 1.0f};

protected:
    bool LocalShape(Shape& out) const override;
    std::vector<float> ShapeKey() const override;
};

class CircleCollider2D : public Collider2D {
public:
    float radius = 0.5f;

protected:
    bool LocalShape(Shape& out) const override;
    std::vector<float> ShapeKey() const override;
};

// A simple polygon (convex or not, either winding); a concave one is cut into triangles.
class PolygonCollider2D : public Collider2D {
public:
    std::vector<glm::vec2> points{{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};

protected:
    bool LocalShape(Shape& out) const override;
    std::vector<float> ShapeKey() const override;
};

}  // namespace lumo::engine
