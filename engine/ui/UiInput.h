// Tap routing: a tap goes to the topmost raycast target under it, and from that
// object upwards to the first component that handles clicks. Kept apart from
// the UI layout so the input layer can put presses, drags and world ray casts
// beside it.
#pragma once

#include <glm/glm.hpp>

#include "engine/core/Events.h"

namespace lumo::engine {

class World;
class SceneObject;

// A component that answers taps (click = press and release on the same target).
class PointerClickHandler {
public:
    virtual ~PointerClickHandler() = default;
    virtual void OnPointerClick(const PointerEvent& e) = 0;
};

// Sends a tap at the screen point (pixels from the bottom-left). Returns the object
// whose handler received it; null when the tap hit nothing or nothing handled it.
// A handler's exception is logged and the tap still counts as delivered.
SceneObject* SendTap(World& world, glm::vec2 screen, int pointerId = 0);

}  // namespace lumo::engine
