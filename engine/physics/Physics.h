// 3D picking: colliders on scene objects and ray casts against them, in world
// units. A hit gives the collider, the point, the normal, the distance along the
// ray and the texture coordinate there (mesh colliders: barycentric UV0). Only
// front faces are hit (a ray from inside a box or sphere hits none of it).
// Overlap queries take spheres and turned boxes; mesh colliders answer them as
// the box of their mesh's bounds. Queries answer in the order the colliders were
// enabled; ray casts nearest first. Bodies and contacts: Physics3D.h. Main thread only.
#pragma once

#include <limits>
#include <optional>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/Component.h"
#include "engine/render/Camera.h"
#include "engine/physics/Shape3D.h"
#include "engine/render/Mesh.h"

namespace lumo::engine {

class Collider;

struct RaycastHit {
    Handle<Collider> collider;
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};
    float distance = 0.0f;
    glm::vec2 textureCoord{0.0f};
    int triangleIndex = -1;
};

class Collider : public Component {
public:
    // Contacts with it report the trigger moments instead of the collision ones.
    bool isTrigger = false;

    // The nearest front-face hit within maxDistance, if any (the shape's faces by default).
    virtual std::optional<RaycastHit> Raycast(const Ray& ray, float maxDistance) const;
    // Its shape in world space, for overlaps and contacts.
    virtual Shape3D WorldShape() const = 0;

    // Enabled colliders on active objects, in the order they were enabled.
    static std::vector<Collider*> All();

protected:
    void OnEnabled() override;
    void OnDisabled() override;
};

class MeshCollider : public Collider {
public:
    // The shape; taken from the MeshFilter beside it when the collider is created.
    Handle<Mesh> sharedMesh;

    std::optional<RaycastHit> Raycast(const Ray& ray, float maxDistance) const override;
    // The box of the mesh's bounds.
    Shape3D WorldShape() const override;

protected:
    void OnCreated() override;
};

class Physics {
public:
    static constexpr int kAllLayers = -1;
    static constexpr float kInfinity = std::numeric_limits<float>::infinity();
    // The nearest hit among colliders on layers in `layerMask`.
    static std::optional<RaycastHit> Raycast(const Ray& ray, float maxDistance = kInfinity, int layerMask = kAllLayers);
    // Every hit, nearest first.
    static std::vector<RaycastHit> RaycastAll(const Ray& ray, float maxDistance = kInfinity, int layerMask = kAllLayers);
    // Colliders overlapping the sphere, or the box of half extents `half` turned by `rotation`.
    static std::vector<Collider*> OverlapSphere(glm::vec3 center, float radius, int layerMask = kAllLayers);
    static std::vector<Collider*> OverlapBox(glm::vec3 center, glm::vec3 half, const glm::quat& rotation, int layerMask = kAllLayers);
};

}  // namespace lumo::engine
