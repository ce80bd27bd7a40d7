// Records the engine hands to components with pointer, collision and render
// moments. The input, physics and rendering pieces fill them.
#pragma once

#include <glm/glm.hpp>

#include "engine/core/EngineObject.h"

namespace lumo::engine {

class SceneObject;
class Component;

struct PointerEvent {
    glm::vec2 position{0.0f};       // screen pixels
    glm::vec2 pressPosition{0.0f};  // where the pointer went down
    glm::vec2 delta{0.0f};          // movement since the last event
    int pointerId = 0;
    int clickCount = 0;
    Handle<SceneObject> target;     // the object that received the event
    bool dragging = false;          // a drag is under way (a down handler may set it)
    bool eligibleForClick = false;  // a release now would click the pressed object
    Handle<SceneObject> pointerEnter;    // the object the pointer is over
    Handle<SceneObject> pointerPress;    // the object that took the press
    Handle<SceneObject> pointerDrag;     // the object that takes the drag
    Handle<SceneObject> currentRaycast;  // the topmost raycast target under the pointer
    double clickTime = 0.0;              // real time of the last press
};

struct Collision {
    Handle<SceneObject> other;
    Handle<Component> collider;     // the other collider
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};
    glm::vec3 relativeVelocity{0.0f};
};

struct Collision2D {
    Handle<SceneObject> other;
    Handle<Component> collider;
    glm::vec2 point{0.0f};
    glm::vec2 normal{0.0f};
    glm::vec2 relativeVelocity{0.0f};
};

}  // namespace lumo::engine
