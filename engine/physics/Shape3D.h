// World-space shapes of the 3D colliders and their tests: spheres and turned
// boxes, against rays and against each other. Contacts are found, not resolved.
#pragma once

#include <optional>

#include <glm/glm.hpp>

#include "engine/render/Camera.h"

namespace lumo::engine {

struct Shape3D {
    enum class Kind { Sphere, Box };
    Kind kind = Kind::Box;
    glm::vec3 center{0.0f};
    float radius = 0.0f;            // spheres
    glm::mat3 axes{1.0f};           // boxes: unit axes as columns
    glm::vec3 half{0.0f};           // boxes: half extents along them

    static Shape3D Sphere(glm::vec3 c, float r);
    static Shape3D Box(glm::vec3 c, const glm::mat3& axes, glm::vec3 half);
};

struct ShapeContact {
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};  // from b to a
};

// Where `a` and `b` overlap (touching counts), with a point and normal; nullopt apart.
std::optional<ShapeContact> Overlap(const Shape3D& a, const Shape3D& b);
// Distance along a unit ray to where it enters `s` within maxDistance, with the normal
// there; a ray that starts inside meets no face and hits nothing.
std::optional<float> RayEnter(const Shape3D& s, const Ray& ray, float maxDistance, glm::vec3* normal);

}  // namespace lumo::engine
