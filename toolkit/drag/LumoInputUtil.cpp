/*
 * Answers whether the pointer or a finger is over UI by asking the current event system or one
 * canvas's ray caster. IsPointerOverVessom_SL without arguments does not look at isOnUI_SL; the
 * other three tests return true at once when it is set.
 */
#include "toolkit/drag/LumoInputUtil.h"

#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"

namespace lumo {

using namespace engine;

bool LumoInputUtil::CheckMouseOnUI_SL() { return isOnUI_SL || IsPointerOverVessom_SL(); }

bool LumoInputUtil::IsPointerOverVessom_SL() {
    EventSystem* es = EventSystem::Current();
    if (!es) return false;
    const Input& input = es->GetWorld().GetInput();
    if (input.TouchCount() == 0) return es->IsPointerOverGameObject();
    for (const Touch& t : input.Touches())
        if (es->IsPointerOverGameObject(t.fingerId)) return true;
    PointerEvent e;
    e.position = input.PointerPosition();
    // Reached only when there are touches and none of them is over UI. The results replace those
    // of the previous cast in the shared list.
    m_list = es->RaycastAll(e);
    return !m_list.empty();
}

bool LumoInputUtil::IsPointerOverVessom_SL(Canvas* canvas, glm::vec2 screenPosition) {
    if (isOnUI_SL) return true;
    if (!canvas) return false;
    auto* caster = canvas->Object()->GetComponent<GraphicRaycaster>();
    if (!caster) return false;
    m_list = Raycast(*caster, screenPosition);
    return !m_list.empty();
}

bool LumoInputUtil::IsFingerOverUI(int fingerId) {
    if (isOnUI_SL) return true;
    EventSystem* es = EventSystem::Current();
    return es && es->IsPointerOverGameObject(fingerId);
}

}  // namespace lumo
