// Color: an RGBA colour with float channels in 0..1.
#pragma once

namespace lumo::engine {

struct Color {
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 1.0f;
    bool operator==(const Color&) const = default;
};

}  // namespace lumo::engine
