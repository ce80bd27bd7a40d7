// Pointer handlers and tap routing. The event system (EventSystem.h) sends each
// pointer moment to the nearest object, from the topmost raycast target under
// the pointer upwards, that has an enabled component handling it; every such
// component on that object receives it. A tap sent by SendTap is a click alone.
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

// The other moments hand over the pointer's own event, which a handler may mark
// (a down handler that sets `dragging` starts a drag without the threshold).
class PointerDownHandler {
public:
    virtual ~PointerDownHandler() = default;
    virtual void OnPointerDown(PointerEvent& e) = 0;
};
class PointerUpHandler {
public:
    virtual ~PointerUpHandler() = default;
    virtual void OnPointerUp(PointerEvent& e) = 0;
};
class PointerEnterHandler {
public:
    virtual ~PointerEnterHandler() = default;
    virtual void OnPointerEnter(PointerEvent& e) = 0;
};
class PointerExitHandler {
public:
    virtual ~PointerExitHandler() = default;
    virtual void OnPointerExit(PointerEvent& e) = 0;
};
class BeginDragHandler {
public:
    virtual ~BeginDragHandler() = default;
    virtual void OnBeginDrag(PointerEvent& e) = 0;
};
class DragHandler {
public:
    virtual ~DragHandler() = default;
    virtual void OnDrag(PointerEvent& e) = 0;
};
class EndDragHandler {
public:
    virtual ~EndDragHandler() = default;
    virtual void OnEndDrag(PointerEvent& e) = 0;
};
class DropHandler {
public:
    virtual ~DropHandler() = default;
    virtual void OnDrop(PointerEvent& e) = 0;
};

// Sends a tap at the screen point (pixels from the bottom-left). Returns the object
// whose handler received it; null when the tap hit nothing or nothing handled it.
// A handler's exception is logged and the tap still counts as delivered.
SceneObject* SendTap(World& world, glm::vec2 screen, int pointerId = 0);

}  // namespace lumo::engine
