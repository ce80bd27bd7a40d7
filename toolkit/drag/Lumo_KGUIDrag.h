// Lumo_KGUIDrag: makes a UI element draggable by touch. The UI event system
// drives it (pointer down, begin drag, drag, pointer up, end drag); the element
// follows the finger smoothly (the follow factor starts at 0.3 and grows by 0.01
// a frame to 1), hover and drop targets are found with 2D overlap queries at the
// trigger point, and on release the element stays or goes back in one of the
// DragBackEffect ways. The first of pointer up and end drag releases; the second
// does nothing.
//
// World units are those of the element's canvas (pixels on screen-space ones).
// The follow goal's "still moving" test is the xy distance to the goal.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "engine/core/Events.h"
#include "engine/core/Transform.h"
#include "engine/lua/ScriptEvent.h"
#include "engine/tween/Tween.h"
#include "engine/ui/UiInput.h"

namespace lumo::engine {
class Camera;
class Canvas;
class Collider2D;
class RectTransform;
class Transform;
}  // namespace lumo::engine

namespace lumo {

class Lumo_KGUIDrag : public engine::Component,
                      public engine::PointerDownHandler,
                      public engine::PointerUpHandler,
                      public engine::BeginDragHandler,
                      public engine::DragHandler,
                      public engine::EndDragHandler {
public:
    enum class TriggerType { Point = 0, Circle = 1, Range = 2 };
    enum class DragBackEffect { None = 0, Immediately = 1, TweenPosition = 2, TweenScale = 3, ScaleDestroy = 4, FadeOutDestroy = 5, Destroy = 6, Keep = 7 };
    using Event = std::optional<engine::PointerEvent>;  // none when focus loss releases
    using Colliders = std::vector<engine::Collider2D*>;

    engine::Handle<engine::RectTransform> dragTarget;
    engine::Handle<engine::Camera> rayCastCamera;
    int rayCastMask = 0;
    float raycastDepth = 100.0f;
    bool isDragOriginPoint = false;
    glm::vec2 dragOffset{0.0f};
    float dragOffsetZ = 0.0f;
    float dragChangeScale = 1.0f;
    float dragChangeRotate = 0.0f;
    engine::Handle<engine::Transform> dragingParentNode;
    std::string dragingParent = "Canvas";
    bool dragOnPointerDown = true;
    engine::Handle<engine::Transform> triggerPos;
    TriggerType triggerType = TriggerType::Point;
    float triggerRadius = 1.0f;
    glm::vec2 triggerRange{1.0f, 1.0f};
    bool sendHoverEvent = false;
    std::string onHoverMethodName = "OnHover";
    std::string onHoverOutMethodName = "OnHoverOut";
    std::string onDropMethodName = "OnDrop";
    bool releaseAutoBack = false;
    DragBackEffect backEffect = DragBackEffect::None;
    float backDuring = 0.5f;
    engine::Ease tweenEase = engine::Ease::Linear;
    bool backKeepTop = true;

    engine::ScriptEvent<Lumo_KGUIDrag*, Event> OnPrevBeginDragAction, OnBeginDragAction, OnDragAction;
    engine::ScriptEvent<Lumo_KGUIDrag*> OnDragTargetMoveAction;
    engine::ScriptEvent<Lumo_KGUIDrag*, Event> OnPrevEndDragAction, OnEndDragAction;
    engine::ScriptEvent<Lumo_KGUIDrag*> OnTweenStartAction, OnTweenOverAction;
    engine::ScriptCheck<Event> DragValidCheckEvent;
    engine::ScriptEvent<Lumo_KGUIDrag*, Colliders> OnHoverColliderAction, OnDropColliderAction;
    engine::ScriptEvent<Lumo_KGUIDrag*> OnHoverColliderOutAction;

    void OnPointerDown(engine::PointerEvent& e) override;
    void OnBeginDrag(engine::PointerEvent& e) override;
    void OnDrag(engine::PointerEvent& e) override;
    void OnPointerUp(engine::PointerEvent& e) override { Release(e); }
    void OnEndDrag(engine::PointerEvent& e) override { Release(e); }
    // Sends the element back with `backEffect`, or with `effect` for this call only.
    void BackPosition(std::optional<DragBackEffect> effect = std::nullopt);
    void SetDefaultPosition();
    void SetDefaultRotation();
    void SetDefaultScale();
    void SetDefaultIndex();

    glm::vec3 DragTargetWorldPos() const { return m_worldPos; }
    void SetDragTargetWorldPos(glm::vec3 p) { m_worldPos = p; }
    engine::Transform* PrevParent() const { return m_parent.Get(); }
    bool IsDragging() const { return m_isDown && m_isDragging; }
    bool CanDrag() const { return m_canDrag; }
    void SetCanDrag(bool can);
    glm::vec3 OrginToTriggerOffset() const;
    float FollowFactor() const { return m_dragMoveDamp; }

protected:
    void OnFirstFrame() override;
    void OnEnabled() override;
    void OnDisabled() override;
    void OnFrame() override;
    void OnFocus(bool focused) override;

private:
    void BeginDrag(const engine::PointerEvent& e);
    void Release(const Event& e);
    engine::Transform* Element() const;
    engine::SceneObject* DragParent() const;
    void Follow(glm::vec2 screen);
    Colliders Search() const;
    void SetOwnRaycast(bool on);
    void KeepTop();
    void TweenEnd();

    glm::vec3 m_cachePosition{0.0f}, m_cacheScale{1.0f}, m_cacheRotation{0.0f};
    int m_cacheIndex = 0;
    glm::vec3 m_defaultPosition{0.0f}, m_defaultScale{1.0f}, m_defaultRotation{0.0f};
    int m_defaultIndex = 0;
    float m_dragMoveDamp = 0.3f;
    glm::vec3 m_worldPos{0.0f};
    glm::vec3 m_touchDownTargetOffset{0.0f};
    engine::Handle<engine::Transform> m_parent;
    engine::Handle<engine::Canvas> m_topCanvas;
    bool m_isDown = false, m_isDragging = false, m_canDrag = true;
};

// Declares it for scripts and templates.
void DeclareDragApi();

}  // namespace lumo
