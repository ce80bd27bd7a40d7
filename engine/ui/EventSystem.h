// EventSystem: turns the frame's touches into UI pointer moments, once a frame
// at the start of the frame (the world's input point), before any frame moment.
//
// Per finger: as it begins, the topmost raycast target under it is found; enter
// goes to the nearest enter handler from there up, down to the nearest down
// handler (the pressed object is that one, else the nearest click handler), and
// the nearest drag handler becomes the drag target. While it moves: enter and
// exit follow what it is over; past `pixelDragThreshold` pixels from the press
// the drag target gets begin drag (not when a handler already marked the event
// dragging), then drag on each move; a pressed object that is not the drag
// target gets up and no click once the drag begins. As it ends: up to the
// pressed object, click when the nearest click handler under it is the pressed
// object, drop under it after a drag, end drag to the drag target, then exit.
//
// The enabled event system made last is the current one; only it sends. A
// handler that throws is logged and the rest go on.
#pragma once

#include <map>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Events.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/ui/UiTree.h"

namespace lumo::engine {

class EventSystem : public Component {
public:
    // Pointer id of the mouse; there is none, so it is never over anything.
    static constexpr int kMousePointer = -1;

    int pixelDragThreshold = 10;

    // Null when none is enabled.
    static EventSystem* Current();
    // Whether the finger's pointer is over a raycast target (the mouse: never).
    bool IsPointerOverGameObject(int pointerId = kMousePointer) const;
    // Every ray caster's hits at the event's position, topmost first.
    std::vector<RaycastResult> RaycastAll(const PointerEvent& e) const;
    // The current event of a finger that is down; null otherwise.
    const PointerEvent* PointerOf(int pointerId) const;

    // One frame of pointer moments from the world's input (the frame hook calls it).
    void Process();

protected:
    void OnEnabled() override;
    void OnDisabled() override;

private:
    struct Pointer {
        PointerEvent e;
        Handle<SceneObject> hovered;  // the nearest enter or exit handler it is over
    };
    void Press(Pointer& p, SceneObject* over);
    void Release(Pointer& p, SceneObject* over);
    void Move(Pointer& p, SceneObject* over);
    void Drag(PointerEvent& e);

    std::map<int, Pointer> m_pointers;
    int m_hook = 0;
};

// The nearest object from `from` upwards with an enabled component of one of the kinds H.
template <class... H>
SceneObject* FindHandler(SceneObject* from) {
    for (Transform* t = from ? from->GetTransform() : nullptr; t; t = t->Parent())
        for (auto& c : t->Object()->Components())
            if ((dynamic_cast<H*>(c.get()) || ...) && c->IsActiveAndEnabled()) return t->Object();
    return nullptr;
}

}  // namespace lumo::engine
