/*
 * The pointer's state is turned each frame into a press, a move or a release, and the collider
 * under it is looked up the same way for all three. One shared record is created at the press,
 * updated by moves and the release, and dropped once the release has been reported. Handlers run
 * inside these steps and may destroy this component, so a handle to itself is tested before its
 * members are used again.
 */
#include "toolkit/drag/SpriteLayerInputManager.h"

#include <string>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/physics/Collider2D.h"
#include "engine/physics/Physics2D.h"
#include "engine/render/Camera.h"
#include "script/ScriptMessage.h"
#include "toolkit/drag/LumoInputUtil.h"

namespace lumo {

using namespace engine;

void SpriteLayerInputManager::OnFirstFrame() {
    if (!raycastCamera) raycastCamera = Camera::Main();
}

glm::vec3 SpriteLayerInputManager::WorldPoint() const {
    glm::vec2 screen = GetWorld().GetInput().PointerPosition();
    Camera* cam = raycastCamera.Get();
    return cam ? cam->ScreenToWorldPoint(glm::vec3(screen, 0.0f)) : glm::vec3(screen, 0.0f);
}

Collider2D* SpriteLayerInputManager::FirstAt(glm::vec3 p) const {
    QueryFilter2D f;
    f.layerMask = layerMask;
    return Physics2D::OverlapPoint(glm::vec2(p), f);
}

// Subscribers take precedence over messages, and a standard exception from one is logged so that
// the rest of the touch still runs. Both objects are copied into handles first, because a message
// handler may change the record or destroy an object.
void SpriteLayerInputManager::Emit(const ScriptEvent<EventPtr>& e, const char* name, const EventPtr& ev) {
    if (e.HasSubscribers()) {
        try {
            e.Raise(ev);
        } catch (const std::exception& ex) {
            Log::Exception(std::string("SpriteLayerInputManager.") + name + ": " + ex.what());
        }
        return;
    }
    if (SceneObject* to = messageReceiver.Get()) {
        SendScriptMessage(to, name, ev);
        return;
    }
    Handle<SceneObject> on = ev->pointerOnObject, press = ev->pressObject;
    if (on) SendScriptMessage(on.Get(), name, ev);
    if (press && press != on) SendScriptMessage(press.Get(), name, ev);
}

void SpriteLayerInputManager::OnFrame() {
    const Input& input = GetWorld().GetInput();
    if (input.TouchCount() >= 2) return;
    Handle<Component> alive(this);
    if (input.PointerPressed()) {
        if (isCheckOnKGUI && LumoInputUtil::CheckMouseOnUI_SL()) return;
        Down();
    } else {
        // A press ignored over UI never set the flag, so its release is ignored too.
        if (!m_isTouchDown) return;
        if (input.PointerReleased()) Up();
    }
    if (alive && m_isTouchDown && input.PointerHeld()) Move();
}

void SpriteLayerInputManager::Down() {
    m_touchTimeDelta = GetWorld().GetTime().realtimeSinceStartup;
    m_isTouchDown = true;
    m_event = std::make_shared<TouchEvent>();
    m_event->pressPosition = m_event->position = WorldPoint();
    Collider2D* target = FirstAt(m_event->position);
    m_touchTarget = target;
    // The touch stays down with an empty pressObject, which Up needs to recognise a click on
    // nothing.
    if (!target) return;
    m_event->pressObject = target->Object();
    Emit(OnDown, "OnDown", m_event);
}

void SpriteLayerInputManager::Move() {
    // The local copy keeps the record alive even if a handler ends the touch.
    EventPtr ev = m_event;
    if (!ev) return;
    glm::vec3 p = WorldPoint();
    // The difference must be taken before position is overwritten: from x 2 to x 5 it is 3.
    ev->detal = p - ev->position;
    ev->position = p;
    Collider2D* on = FirstAt(p);
    ev->pointerOnObject = on ? on->Object() : nullptr;
    Emit(OnMove, "OnMove", ev);
}

void SpriteLayerInputManager::Up() {
    EventPtr ev = m_event;
    m_isTouchDown = false;
    if (!ev) return;
    double held = GetWorld().GetTime().realtimeSinceStartup - m_touchTimeDelta;
    ev->position = WorldPoint();
    float moved = glm::length(ev->position - ev->pressPosition);
    Handle<Component> alive(this);
    if (Collider2D* found = FirstAt(ev->position)) {
        ev->pointerOnObject = found->Object();
        // With the defaults, a release after 0.3 s on the pressed object is a click; after 0.5 s
        // it is not.
        if (held < clickDelta && ev->pressObject && ev->pressObject == ev->pointerOnObject && moved < clickMoveValid)
            Emit(OnClick, "OnClick", ev);
    } else {
        if (!ev->pressObject && held < clickDelta && moved < clickNoneMoveValid) Emit(OnClickNone, "OnClickNone", ev);
        ev->pointerOnObject = nullptr;
    }
    if (!alive) return;
    Emit(OnUp, "OnUp", ev);
    if (!alive) return;
    // Dropped only after OnUp, so CurrentEvent still returns the record inside the click and up
    // handlers.
    m_event.reset();
    m_touchTarget = nullptr;
    m_touchTimeDelta = 0.0;
}

}  // namespace lumo
