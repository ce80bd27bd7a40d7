// 3D picking: colliders on scene objects and ray casts against them, in world
// units. A hit gives the collider, the point, the normal, the distance along the
// ray and the texture coordinate there (mesh colliders: barycentric UV0). Only
// front faces are hit. Queries only: nothing here moves a body. Main thread only.
#pragma once

#include <limits>
#include <optional>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "engine/render/Camera.h"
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
    // The nearest front-face hit within maxDistance, if any.
    virtual std::optional<RaycastHit> Raycast(const Ray& ray, float maxDistance) const = 0;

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
};

}  // namespace lumo::engine
