/*
 * Turns a screen point into at most one click call. The walk starts at the first hit RaycastAll
 * lists and climbs its transform parents until an enabled click handler is found; the hits behind
 * the first are not tried.
 */
#include "engine/ui/UiInput.h"

#include <exception>
#include <string>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/UiTree.h"

namespace lumo::engine {

SceneObject* SendTap(World& world, glm::vec2 screen, int pointerId) {
    auto hits = RaycastAll(world, screen);
    if (hits.empty()) return nullptr;
    Graphic* top = hits.front();
    for (Transform* t = top->GetTransform(); t; t = t->Parent()) {
        SceneObject* o = t->Object();
        for (auto& c : o->Components()) {
            auto* h = dynamic_cast<PointerClickHandler*>(c.get());
            // A disabled handler does not swallow the tap: the search goes on to later components
            // and then to the parents.
            if (!h || !c->IsActiveAndEnabled()) continue;
            PointerEvent e;
            e.position = e.pressPosition = screen;
            e.pointerId = pointerId;
            e.clickCount = 1;
            e.target = o;
            try {
                h->OnPointerClick(e);
            } catch (const std::exception& ex) {
                Log::Exception(std::string("tap handler on ") + o->Name() + ": " + ex.what());
            }
            // Leaves at the first handler, so a second one on the same object is not called.
            return o;
        }
    }
    return nullptr;
}

}  // namespace lumo::engine
