// Drag3D: makes a world object with a 3D collider draggable. It polls the
// primary pointer itself every frame (never while two or more fingers are
// down), picks its object with a ray cast from the camera (up to 1000 units),
// keeps it at the depth at which it was grabbed, can lock world axes, can show
// a hold progress on a material ("_Progress", 0 to 360 over totalTime seconds,
// hover and drag events waiting until it is full), searches hover targets with
// 3D queries and goes back in one of the DragBackEffect ways.
//
// Its follow factor starts at 0.3 and grows by 0.01 a frame to 1, as the UI drag's.
#pragma once

#include <optional>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "engine/lua/ScriptEvent.h"
#include "engine/physics/Physics.h"
#include "engine/tween/Tween.h"

namespace lumo::engine {
class Camera;
class Material;
class Transform;
}  // namespace lumo::engine

namespace lumo {

class Drag3D : public engine::Component {
public:
    enum class TriggerType { Circle = 0, Box = 1, Line = 2, TriggerScreen = 3 };
    enum class DragBackEffect { None = 0, Immediately = 1, TweenPosition = 2, TweenScale = 3, ScaleDestroy = 4, FadeOutDestroy = 5, Destroy = 6, Keep = 7 };
    using Colliders = std::vector<engine::Collider*>;

    static int PROGRESS_ID();

    engine::Handle<engine::Transform> dragTarget;
    engine::Handle<engine::Camera> rayCastCamera;
    int dragRayCastMask = -1;
    int dropRayCastMask = -1;
    bool dragCheckKGUI = true;
    bool dragIgnoreTop = true;
    bool dropIgnoreBottom = true;  // kept for scripts
    bool isDragOriginPoint = false;
    float totalTime = 2.0f;
    float moveTime = 0.0f;
    int m_Axis_X = 0, m_Axis_Y = 0, m_Axis_Z = 0;
    glm::vec3 dragOffset{0.0f};
    glm::vec3 dragOffsetZ{0.0f};
    float dragChangeScale = 1.0f;
    glm::vec3 dragChangeRotate{0.0f};
    engine::Handle<engine::Transform> triggerPos;
    engine::Handle<engine::Transform> circleProgress;
    TriggerType triggerType = TriggerType::Circle;
    float triggerRadius = 0.5f;
    glm::vec3 triggerRange{0.5f};
    bool sendHoverEvent = false;
    std::string onHoverMethodName = "OnHover", onHoverOutMethodName = "OnHoverOut", onDropMethodName = "OnDrop";  // kept for scripts
    bool releaseAutoBack = false;
    DragBackEffect backEffect = DragBackEffect::None;
    float backDuring = 0.5f;
    engine::Ease tweenEase = engine::Ease::Linear;
    std::optional<engine::RaycastHit> triggerHit;

    engine::ScriptEvent<Drag3D*> OnPrevBeginDragAction, OnBeginDragAction, OnDragAction, OnEndDragAction,
        OnPrevEndDragAction, OnTweenBackAction, OnHoverColliderOutAction;
    engine::ScriptEvent<Drag3D*, Colliders> OnHoverColliderAction, OnDropColliderAction;  // the drop is never raised
    engine::ScriptCheck<> DragValidCheckEvent;

    void BackPosition(std::optional<DragBackEffect> effect = std::nullopt);
    void SetDefaultPosition();
    void SetDefaultRotation();
    void SetDefaultScale();
    void SetDefaultSibling() {}

    glm::vec3 MousePressPosition() const { return m_mousePressPosition; }
    glm::vec3 HitPosition() const { return m_hitPosition; }
    bool IsDragging() const { return m_isDragging && m_isDown; }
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
    engine::Transform* Target() const;
    void Press();
    void DragStep();
    void DragStart();
    void Release();
    Colliders Search() const;

    float m_dragMoveDamp = 0.3f;
    glm::vec3 m_cachePosition{0.0f}, m_cacheScale{1.0f}, m_cacheRotation{0.0f};
    glm::vec3 m_defaultPosition{0.0f}, m_defaultScale{1.0f}, m_defaultRotation{0.0f};
    int m_defaultCacheIndex = 0;
    glm::vec3 m_dragOffset{0.0f}, m_currentPosition{0.0f};
    glm::vec3 m_mousePressPosition{0.0f}, m_hitPosition{0.0f};
    engine::Handle<engine::Material> m_proMat;
    bool m_isDown = false, m_isDragging = false, m_canDrag = true;
};

// The camera depth of the press hit, at which the world drags hold what they
// drag (the hit's distance runs from the near plane, not the camera).
float GrabDepth(const engine::Camera& cam, const std::optional<engine::RaycastHit>& hit);

// The press of the world drags: the hit of `self`'s collider under the primary
// pointer, cast from `cam` up to 1000 units in `mask`, walking the hits nearest
// first (with `ignoreTop` only the first may be it). None over UI (when `checkUi`),
// with LumoInputUtil.isOnUI_SL, without a camera, or when nothing of it is hit.
std::optional<engine::RaycastHit> PickOwnHit(engine::SceneObject* self, engine::Camera* cam, glm::vec2 pointer, int mask,
                                             bool ignoreTop, bool checkUi);

}  // namespace lumo
