/*
 * Lets the pointer pick up an object in the 3D scene, carry it along and, on letting go, leave it,
 * send it back or destroy it. OnFrame turns the pointer state into Press, DragStep or Release.
 * Press only records a hit on the object's own collider; the first DragStep after it calls
 * DragStart, which caches the pose that BackPosition returns to. m_isDown marks such a press and
 * m_isDragging a drag that was accepted. Several methods hold a Handle to the component across
 * events, since a subscriber may destroy it.
 */
#include "toolkit/drag/Drag3D.h"

#include <algorithm>
#include <exception>
#include <string>

#include <glm/gtc/quaternion.hpp>

#include "engine/bundles/Material.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/render/Camera.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "toolkit/drag/DragCommon.h"
#include "toolkit/drag/LumoInputUtil.h"

namespace lumo {

using namespace engine;

using drag::Euler;
using drag::SetEuler;

namespace {
template <class E, class... A>
void Raise(const E& event, const char* name, A&&... args) {
    drag::Raise(event, "Drag3D", name, std::forward<A>(args)...);
}
}  // namespace

// The z of a screen point is its depth from the camera, which DragStep needs to turn the pointer
// back into a world point. It is worked out anew from the grabbed point on each call, so it
// follows a moving camera. Without a hit it is 0.
float GrabDepth(const Camera& cam, const std::optional<RaycastHit>& hit) {
    return hit ? cam.WorldToScreenPoint(hit->point).z : 0.0f;
}

int Drag3D::PROGRESS_ID() {
    // Looked up on the first call and then kept.
    static const int id = Shader::PropertyToID("_Progress");
    return id;
}

Transform* Drag3D::Target() const { return dragTarget.Get() ? dragTarget.Get() : GetTransform(); }

void Drag3D::OnFirstFrame() {
    // Must come first: triggerPos takes its fallback from dragTarget, and Target() below relies on
    // it too.
    if (!dragTarget) dragTarget = GetTransform();
    if (!triggerPos) triggerPos = dragTarget;
    if (!rayCastCamera) rayCastCamera = Camera::Main();
    Transform* t = Target();
    // The defaults hold local values for the SetDefault methods, while the cached position comes
    // from Position(), to match the SetPosition and DOMove calls in BackPosition.
    m_defaultScale = t->localScale;
    m_defaultRotation = Euler(t);
    m_defaultPosition = t->localPosition;
    m_defaultCacheIndex = t->SiblingIndex();
    // Until a drag caches its own, going back means going to where it started.
    m_cachePosition = t->Position();
    m_cacheScale = m_defaultScale;
    m_cacheRotation = m_defaultRotation;
    if (Transform* p = circleProgress.Get())
        if (auto* r = p->Object()->GetComponent<Renderer>()) m_proMat = r->material;
}

// Clearing the flags on both changes means that a pointer still held when the component comes back
// does not resume the old drag; OnFrame needs a new press.
void Drag3D::OnEnabled() { m_isDown = m_isDragging = false; }
void Drag3D::OnDisabled() { m_isDown = m_isDragging = false; }

void Drag3D::SetCanDrag(bool can) {
    m_canDrag = can;
    // Ends a drag without going through Release, so no end events are raised and BackPosition does
    // not run.
    if (!can) m_isDown = m_isDragging = false;
}

glm::vec3 Drag3D::OrginToTriggerOffset() const {
    Transform* trig = triggerPos.Get() ? triggerPos.Get() : Target();
    return Target()->Position() - trig->Position();
}

void Drag3D::OnFrame() {
    const Input& in = GetWorld().GetInput();
    // With two or more touches the frame is skipped, so a drag keeps its state and goes on once a
    // single touch is left.
    if (in.TouchCount() >= 2) return;
    if (in.PointerPressed()) Press();
    else if (m_isDown) {
        if (in.PointerHeld()) DragStep();
        else if (in.PointerReleased()) Release();
    }
}

void Drag3D::OnFocus(bool focused) {
    // Losing the focus counts as letting go, with the same events and the same way back.
    if (!focused && m_canDrag && m_isDragging) Release();
}

std::optional<RaycastHit> PickOwnHit(SceneObject* self, Camera* cam, glm::vec2 pointer, int mask, bool ignoreTop, bool checkUi) {
    if (LumoInputUtil::isOnUI_SL || !cam) return std::nullopt;
    if (checkUi && LumoInputUtil::IsPointerOverVessom_SL()) return std::nullopt;
    for (const RaycastHit& h : Physics::RaycastAll(cam->ScreenPointToRay(glm::vec3(pointer, 0.0f)), 1000.0f, mask)) {
        if (Collider* c = h.collider.Get(); c && c->Object() == self) return h;
        // With ignoreTop only the first hit counts: if another object comes first and this one
        // second, the result is empty; without it, this object's hit is returned.
        if (ignoreTop) break;
    }
    return std::nullopt;
}

void Drag3D::Press() {
    if (m_isDown) return;
    glm::vec2 p = GetWorld().GetInput().PointerPosition();
    auto hit = PickOwnHit(Object(), rayCastCamera.Get(), p, dragRayCastMask, dragIgnoreTop, dragCheckKGUI);
    if (!hit) return;
    m_isDown = true;
    m_mousePressPosition = glm::vec3(p, 0.0f);
    m_hitPosition = hit->point;
    // Kept for the whole drag, as GrabDepth needs the grabbed point in every step.
    triggerHit = hit;
}

void Drag3D::DragStart() {
    if (!IsActiveAndEnabled() || !m_isDown) return;
    // Without subscribers the drag is allowed. A refusal leaves m_isDown set, so DragStep asks
    // again in the next frame while the pointer is held.
    if (DragValidCheckEvent.HasSubscribers() && !DragValidCheckEvent.Raise()) {
        m_canDrag = false;
        return;
    }
    Handle<Component> alive(this);
    Raise(OnPrevBeginDragAction, "OnPrevBeginDragAction", this);
    if (!alive) return;
    Transform* t = Target();
    m_dragMoveDamp = 0.3f;
    moveTime = 0.0f;
    m_isDragging = m_canDrag = true;
    // Running tweens stop before the pose is cached; they would otherwise go on moving the object
    // against the drag.
    DOKill(t);
    m_cachePosition = t->Position();
    m_cacheScale = t->localScale;
    m_cacheRotation = Euler(t);
    if (dragChangeScale != 1.0f) DOScale(t, m_cacheScale * dragChangeScale, 0.25f);
    if (dragChangeRotate != glm::vec3(0.0f)) DOLocalRotate(t, m_cacheRotation + dragChangeRotate, 0.4f);
    t->SetPosition(t->Position() + dragOffsetZ);
    m_currentPosition = m_cachePosition;
    // Taken after the lift, so it contains it. With the object at 0, a lift of -1 in z and a hit
    // at x = 0.5, the offset is (-0.5, 0, -1), and an unmoved pointer leaves the object where the
    // lift put it.
    m_dragOffset = isDragOriginPoint ? glm::vec3(0.0f) : t->Position() - m_hitPosition;
    Raise(OnBeginDragAction, "OnBeginDragAction", this);
}

void Drag3D::DragStep() {
    if (IsActiveAndEnabled() && !m_isDragging) DragStart();
    // Checked again because DragStart may have refused.
    if (!IsActiveAndEnabled() || !m_isDragging) return;
    Camera* cam = rayCastCamera.Get();
    if (!cam) return;
    // Starts at 0.3, so the first step covers 31% of the way to the pointer, and after about 70
    // steps the object follows fully.
    if (m_dragMoveDamp < 1.0f) m_dragMoveDamp += 0.01f;
    if (circleProgress) {
        moveTime += static_cast<float>(GetWorld().GetTime().deltaTime);
        if (Material* m = m_proMat.Get()) {
            DOKill(m);
            // The fill is an angle: 1 second of a totalTime of 4 gives 90. A totalTime of 0 or
            // less counts as full.
            m->SetFloat(PROGRESS_ID(), std::clamp(totalTime > 0.0f ? moveTime / totalTime : 1.0f, 0.0f, 1.0f) * 360.0f);
        }
    }
    glm::vec2 pointer = GetWorld().GetInput().PointerPosition();
    glm::vec3 f = cam->ScreenToWorldPoint(glm::vec3(pointer, GrabDepth(*cam, triggerHit)));
    Transform* t = Target();
    glm::vec3 p = t->Position();
    m_currentPosition = f + (isDragOriginPoint ? dragOffset : m_dragOffset);
    // A flag of 1 locks that axis by aiming at the present coordinate.
    if (m_Axis_X == 1) m_currentPosition.x = p.x;
    if (m_Axis_Y == 1) m_currentPosition.y = p.y;
    if (m_Axis_Z == 1) m_currentPosition.z = p.z;
    t->SetPosition(p + (m_currentPosition - p) * std::clamp(m_dragMoveDamp, 0.0f, 1.0f));
    // The object has already moved; only the events are held back, until the pointer has moved and
    // the ring, if there is one, is full.
    if (glm::vec3(pointer, 0.0f) == m_mousePressPosition || (circleProgress && moveTime < totalTime)) return;
    Handle<Component> alive(this);
    if (sendHoverEvent) {
        Colliders found = Search();
        if (!found.empty()) Raise(OnHoverColliderAction, "OnHoverColliderAction", this, found);
        else Raise(OnHoverColliderOutAction, "OnHoverColliderOutAction", this);
        if (!alive) return;
    }
    Raise(OnDragAction, "OnDragAction", this);
    // Updated only after the events, so a movement made while the ring was filling is still
    // reported once it is full.
    if (alive) m_mousePressPosition = glm::vec3(pointer, 0.0f);
}

void Drag3D::Release() {
    // Cleared before the check, so a press that never became a drag ends as well.
    m_isDown = false;
    if (!IsActiveAndEnabled() || !m_isDragging) return;
    m_isDragging = false;
    Handle<Component> alive(this);
    Raise(OnPrevEndDragAction, "OnPrevEndDragAction", this);
    if (!alive) return;
    Transform* t = Target();
    DOKill(t);
    if (dragChangeScale != 0.0f) DOScale(t, m_cacheScale, 0.25f);
    if (dragChangeRotate != glm::vec3(0.0f)) DOLocalRotate(t, m_cacheRotation, 0.25f);
    // Keep leaves the object where it is: its lift would add up over drags.
    if (!releaseAutoBack || backEffect == DragBackEffect::Keep) t->SetPosition(t->Position() - dragOffsetZ);
    if (releaseAutoBack) BackPosition();
    if (!alive) return;
    if (Material* m = m_proMat.Get()) m->SetFloat(PROGRESS_ID(), 0.0f);
    Raise(OnEndDragAction, "OnEndDragAction", this);
}

Drag3D::Colliders Drag3D::Search() const {
    Transform* trig = triggerPos.Get() ? triggerPos.Get() : Target();
    const glm::vec3 at = trig->Position();
    Colliders out;
    auto fromHits = [&out](const std::vector<RaycastHit>& hits) {
        for (auto& h : hits)
            if (h.collider) out.push_back(h.collider.Get());
    };
    switch (triggerType) {
    case TriggerType::Circle: out = Physics::OverlapSphere(at, triggerRadius, dropRayCastMask); break;
    case TriggerType::Box: out = Physics::OverlapBox(at, triggerRange, trig->Rotation(), dropRayCastMask); break;
    case TriggerType::Line: fromHits(Physics::RaycastAll(Ray{at, trig->Rotation() * glm::vec3(0, 0, 1)}, 200.0f, dropRayCastMask)); break;
    case TriggerType::TriggerScreen:
        // Without a camera the result stays empty.
        if (Camera* cam = rayCastCamera.Get())
            fromHits(Physics::RaycastAll(cam->ScreenPointToRay(cam->WorldToScreenPoint(at)), 200.0f, dragRayCastMask));
        break;
    }
    return out;
}

void Drag3D::BackPosition(std::optional<DragBackEffect> effect) {
    DragBackEffect previous = backEffect;
    // The override holds for this call only: e keeps the choice and the field gets its old value
    // back.
    if (effect) backEffect = *effect;
    const DragBackEffect e = backEffect;
    backEffect = previous;
    Transform* t = dragTarget.Get();
    if (e == DragBackEffect::Keep || !t) return;
    // The callbacks below run after this method has returned, when component or target may be
    // gone, so they capture handles and copies instead of this.
    Handle<Drag3D> self(this);
    Handle<Transform> target(t);
    const float during = backDuring;
    const Ease ease = tweenEase;
    auto backAgain = [self] {
        if (!self) return;
        self->SetEnabled(true);
        self->m_canDrag = true;
        Raise(self->OnTweenBackAction, "OnTweenBackAction", self.Get());
    };
    switch (e) {
    case DragBackEffect::TweenPosition: {
        // Disabled until backAgain runs, so no new drag starts during the way back.
        SetEnabled(false);
        m_canDrag = false;
        DOLocalRotate(t, m_cacheRotation, during).SetEase(ease);
        DOScale(t, m_cacheScale, during).SetEase(ease);
        glm::vec3 to = m_cachePosition;
        DOMove(t, to, during).SetEase(ease).OnComplete([target, to, backAgain] {
            if (target) target->SetPosition(to);
            backAgain();
        });
        break;
    }
    case DragBackEffect::TweenScale:
        SetEnabled(false);
        m_canDrag = false;
        t->SetPosition(m_cachePosition);
        // The object jumps to its cached place at size zero and grows back there.
        t->localScale = glm::vec3(0.0f);
        SetEuler(t, m_cacheRotation);
        DOScale(t, m_cacheScale, during).SetEase(ease).OnComplete(backAgain);
        break;
    case DragBackEffect::ScaleDestroy:
        SetEnabled(false);
        m_canDrag = false;
        DOScale(t, glm::vec3(0.0f), during).SetEase(ease).OnComplete([self, target] {
            if (target) target->GetWorld().Destroy(target->Object());
            if (self) Raise(self->OnTweenBackAction, "OnTweenBackAction", self.Get());
        });
        break;
    case DragBackEffect::FadeOutDestroy: {
        SetEnabled(false);
        m_canDrag = false;
        // A timer on the object itself, so killing the transform's tweens keeps it.
        SceneObject* o = t->Object();
        Handle<SceneObject> object(o);
        // Destruction waits 0.1 longer than the effect: with during at 0.3 it comes after 0.4.
        if (auto* tweens = TweenManager::Instance())
            tweens->Start(o, during + 0.1f, {}, {}).OnComplete([object] {
                if (object) object->GetWorld().Destroy(object.Get());
            });
        break;
    }
    case DragBackEffect::Destroy: GetWorld().Destroy(t->Object()); break;
    // Restores the pose at once, so nothing is disabled and OnTweenBackAction is not raised.
    default:
        t->SetPosition(m_cachePosition);
        SetEuler(t, m_cacheRotation);
        t->localScale = m_cacheScale;
        break;
    }
}

// These three need OnFirstFrame to have run, since it takes the defaults.
void Drag3D::SetDefaultPosition() { Target()->localPosition = m_defaultPosition; }
void Drag3D::SetDefaultRotation() { SetEuler(Target(), m_defaultRotation); }
void Drag3D::SetDefaultScale() { Target()->localScale = m_defaultScale; }

}  // namespace lumo
