/*
 * Derives a mesh's bounding box and vertex normals from its positions and index triples. Nothing
 * here runs by itself, so both must be asked for again after the vertices or triangles change.
 */
#include "engine/render/Mesh.h"

#include <algorithm>

namespace lumo::engine {

void Mesh::RecalculateBounds() {
    if (vertices.empty()) {
        bounds = Bounds{};
        return;
    }
    // Starting from the first vertex and not from zero keeps the origin out of the box.
    glm::vec3 lo = vertices[0], hi = vertices[0];
    for (const glm::vec3& v : vertices) {
        lo = glm::min(lo, v);
        hi = glm::max(hi, v);
    }
    bounds.center = (lo + hi) * 0.5f;
    bounds.size = hi - lo;
}

bool Mesh::ValidTriangle(size_t first) const {
    if (first + 2 >= triangles.size()) return false;
    for (size_t k = 0; k < 3; ++k) {
        const int i = triangles[first + k];
        if (i < 0 || static_cast<size_t>(i) >= vertices.size()) return false;
    }
    return true;
}

void Mesh::RecalculateNormals() {
    normals.assign(vertices.size(), glm::vec3(0.0f));
    for (size_t t = 0; t + 2 < triangles.size(); t += 3) {
        if (!ValidTriangle(t)) continue;
        const glm::vec3 &a = vertices[triangles[t]], &b = vertices[triangles[t + 1]], &c = vertices[triangles[t + 2]];
        // Left unnormalised: its length is twice the triangle's area, so larger triangles weigh
        // more in the sum.
        const glm::vec3 n = glm::cross(b - a, c - a);
        for (size_t k = 0; k < 3; ++k) normals[triangles[t + k]] += n;
    }
    // A vertex without a usable triangle, or whose normals cancel out, gets -z and not a division
    // by zero.
    for (glm::vec3& n : normals) n = glm::length(n) > 0.0f ? glm::normalize(n) : glm::vec3(0.0f, 0.0f, -1.0f);
}

void Mesh::Clear() {
    vertices.clear();
    uv.clear();
    colors.clear();
    normals.clear();
    triangles.clear();
    bounds = Bounds{};
}

}  // namespace lumo::engine
