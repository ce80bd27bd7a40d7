// SpriteLayerInputManager: one per scene. Turns the primary pointer into down,
// move, up, click and click-on-nothing events about the 2D collider under it,
// for subscribers or, when an event has none, as named messages (to
// messageReceiver alone, else to the object under the pointer and the pressed
// one). Nothing happens while two or more fingers are down; presses over UI are
// ignored when isCheckOnKGUI. The press frame also moves.
#pragma once

#include <memory>

#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "engine/lua/ScriptEvent.h"

namespace lumo::engine {
class Camera;
class Collider2D;
class SceneObject;
}  // namespace lumo::engine

namespace lumo {

class SpriteLayerInputManager : public engine::Component {
public:
    // One per touch; scripts see the same record in every event of that touch.
    struct TouchEvent {
        glm::vec3 pressPosition{0.0f};
        glm::vec3 position{0.0f};
        glm::vec3 detal{0.0f};  // movement since the previous move
        engine::Handle<engine::SceneObject> pressObject;
        engine::Handle<engine::SceneObject> pointerOnObject;
    };
    using EventPtr = std::shared_ptr<TouchEvent>;

    bool isCheckOnKGUI = true;
    int layerMask = -1;
    engine::Handle<engine::Camera> raycastCamera;
    engine::Handle<engine::SceneObject> messageReceiver;
    float clickDelta = 0.5f;
    float clickMoveValid = 10000.0f;
    float clickNoneMoveValid = 10000.0f;

    engine::ScriptEvent<EventPtr> OnDown, OnMove, OnUp, OnClick, OnClickNone;

    const EventPtr& CurrentEvent() const { return m_event; }
    bool IsTouchDown() const { return m_isTouchDown; }

protected:
    void OnFirstFrame() override;
    void OnFrame() override;

private:
    glm::vec3 WorldPoint() const;
    engine::Collider2D* FirstAt(glm::vec3 p) const;
    void Down();
    void Move();
    void Up();
    void Emit(const engine::ScriptEvent<EventPtr>& e, const char* name, const EventPtr& ev);

    EventPtr m_event;
    bool m_isTouchDown = false;
    double m_touchTimeDelta = 0.0;
    engine::Handle<engine::Collider2D> m_touchTarget;
};

}  // namespace lumo
