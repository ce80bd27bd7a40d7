// Mesh: positions, texture coordinates, optional colours and normals, and
// triangles as index triples; bounds and normals are recomputed on request. Front
// faces are those whose corners run clockwise on a camera's screen; their normal
// cross(b - a, c - a) points toward that camera.
#pragma once

#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/Color.h"
#include "engine/core/EngineObject.h"

namespace lumo::engine {

struct Bounds {
    glm::vec3 center{0.0f};
    glm::vec3 size{0.0f};
    glm::vec3 Min() const { return center - size * 0.5f; }
    glm::vec3 Max() const { return center + size * 0.5f; }
};

class Mesh : public EngineObject {
public:
    explicit Mesh(std::string name = "Mesh") : name(std::move(name)) {}

    std::string name;
    std::vector<glm::vec3> vertices;
    std::vector<glm::vec2> uv;        // one a vertex, or empty (reads 0, 0)
    std::vector<Color> colors;        // one a vertex, or empty (the material's "_Color")
    std::vector<glm::vec3> normals;   // one a vertex, or empty
    std::vector<int> triangles;       // three indices a triangle
    Bounds bounds;

    void RecalculateBounds();
    // Each vertex: the normalised sum of the face normals of the triangles using it.
    void RecalculateNormals();
    void Clear();
    // Whether index i of triangles names a vertex (a bad index skips its triangle).
    bool ValidTriangle(size_t first) const;
};

}  // namespace lumo::engine
