// Rect: a rectangle, x and y of its first corner (the lower-left where y points
// up, the top-left in canvas pixels), then its size.
#pragma once

#include <glm/vec2.hpp>

namespace lumo::engine {

struct Rect {
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
    float xMin() const { return x; }
    float yMin() const { return y; }
    float xMax() const { return x + width; }
    float yMax() const { return y + height; }
    // Edges included.
    bool Contains(glm::vec2 p) const { return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height; }
    // Touching edges do not overlap.
    bool Overlaps(const Rect& o) const { return xMax() > o.xMin() && xMin() < o.xMax() && yMin() < o.yMax() && yMax() > o.yMin(); }
    bool operator==(const Rect&) const = default;
};

}  // namespace lumo::engine
