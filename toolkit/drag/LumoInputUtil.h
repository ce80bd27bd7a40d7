// LumoInputUtil: whether the pointer is on UI, for the world-touch pieces (sprite
// touch, layered input, world and physics drags), and a flag scripts set to say
// it is. Main thread only; the flag and the result list are shared by all callers.
#pragma once

#include <vector>

#include <glm/glm.hpp>

#include "engine/ui/UiTree.h"

namespace lumo::engine {
class Canvas;
}

namespace lumo {

class LumoInputUtil {
public:
    // When true, every UI test answers true.
    static inline bool isOnUI_SL = false;
    // The last ray cast's results (reused).
    static inline std::vector<engine::RaycastResult> m_list;

    // isOnUI_SL, else IsPointerOverVessom_SL().
    static bool CheckMouseOnUI_SL();
    // No event system: false. No touches: the mouse's answer. Otherwise whether
    // any finger is over UI, or the UI ray casters find anything at the primary pointer.
    static bool IsPointerOverVessom_SL();
    // isOnUI_SL, else whether that canvas's ray caster finds anything at the
    // point (false when it has none).
    static bool IsPointerOverVessom_SL(engine::Canvas* canvas, glm::vec2 screenPosition);
    // One finger's own test: isOnUI_SL, or that finger is over UI.
    static bool IsFingerOverUI(int fingerId);
};

}  // namespace lumo
