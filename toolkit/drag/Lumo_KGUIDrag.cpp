/*
 * Moves a UI element after the pointer and, on release, leaves it there or sends it back. Apart
 * from the z lift at the start, pointer events do not place the element: they set a goal,
 * m_worldPos, and OnFrame closes part of the gap each frame. BeginDrag records the local pose,
 * parent and sibling index that Release and BackPosition later restore from. Three flags,
 * m_isDown, m_isDragging and m_canDrag, gate the stages, so a repeated begin or release returns
 * early. Handles taken before an event is raised tell whether the component outlived its
 * subscribers.
 */
#include "toolkit/drag/Lumo_KGUIDrag.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/quaternion.hpp>

#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/physics/Collider2D.h"
#include "engine/physics/Physics2D.h"
#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiTree.h"
#include "script/ScriptMessage.h"
#include "toolkit/drag/DragCommon.h"

namespace lumo {

using namespace engine;

using drag::Euler;
using drag::SetEuler;

namespace {
template <class E, class... A>
void Raise(const E& event, const char* name, A&&... args) {
    drag::Raise(event, "Lumo_KGUIDrag", name, std::forward<A>(args)...);
}
}  // namespace

// The node that is moved, scaled and reparented. It can differ from this component's own object,
// which still receives the pointer events.
Transform* Lumo_KGUIDrag::Element() const {
    if (RectTransform* r = dragTarget.Get()) return r->GetTransform();
    return GetTransform();
}

void Lumo_KGUIDrag::OnFirstFrame() {
    if (!dragTarget) dragTarget = RectOf(this);
    Transform* t = Element();
    m_defaultScale = t->localScale;
    m_defaultRotation = Euler(t);
    m_defaultPosition = t->localPosition;
    m_defaultIndex = t->SiblingIndex();
    // Until a drag caches its own, going back means going to these.
    m_cacheScale = m_defaultScale;
    m_cacheRotation = m_defaultRotation;
    m_cachePosition = m_defaultPosition;
    m_cacheIndex = m_defaultIndex;
    if (!triggerPos) triggerPos = t;
    if (!rayCastCamera) rayCastCamera = Camera::Main();
}

void Lumo_KGUIDrag::OnEnabled() { m_isDown = m_isDragging = false; }
void Lumo_KGUIDrag::OnDisabled() { m_isDown = m_isDragging = false; }

void Lumo_KGUIDrag::SetCanDrag(bool can) {
    m_canDrag = can;
    if (!can) m_isDown = m_isDragging = false;
}

// World vector from the trigger point to the element, zero when both are the same node.
glm::vec3 Lumo_KGUIDrag::OrginToTriggerOffset() const {
    Transform* trig = triggerPos.Get() ? triggerPos.Get() : Element();
    return Element()->Position() - trig->Position();
}

void Lumo_KGUIDrag::SetOwnRaycast(bool on) {
    if (auto* g = Object()->GetComponent<Graphic>()) g->raycastTarget = on;
}

// A node handle wins over the name. With neither set the result is null and BeginDrag leaves the
// element under its parent.
SceneObject* Lumo_KGUIDrag::DragParent() const {
    if (Transform* node = dragingParentNode.Get()) return node->Object();
    if (!dragingParent.empty()) return GetWorld().Find(dragingParent);
    return nullptr;
}

// Turns a screen point into the follow goal. If the point cannot be projected onto the element's
// rectangle, the old goal stands. dragOffset is scaled by 0.01, so 50 shifts the goal by 0.5.
void Lumo_KGUIDrag::Follow(glm::vec2 screen) {
    Transform* t = Element();
    auto* rect = t->Object()->GetComponent<RectTransform>();
    glm::vec3 f;
    if (!rect || !ScreenPointToWorldPointInRectangle(*rect, screen, rayCastCamera.Get(), f)) return;
    m_worldPos = f;
    if (!isDragOriginPoint) m_worldPos += m_touchDownTargetOffset;
    m_worldPos += glm::vec3(dragOffset * 0.01f, 0.0f);
}

// Starts the drag on the press itself. A later OnBeginDrag then finds m_isDown set and does
// nothing. The dragging flag is set by hand because OnDrag moves the goal only when it is on.
void Lumo_KGUIDrag::OnPointerDown(PointerEvent& e) {
    if (!dragOnPointerDown) return;
    if (DragValidCheckEvent.HasSubscribers() && !DragValidCheckEvent.Raise(e)) return;
    BeginDrag(e);
    e.dragging = true;
    OnDrag(e);
}

void Lumo_KGUIDrag::OnBeginDrag(PointerEvent& e) { BeginDrag(e); }

void Lumo_KGUIDrag::BeginDrag(const PointerEvent& e) {
    if (!IsActiveAndEnabled() || m_isDown) return;
    if (DragValidCheckEvent.HasSubscribers() && !DragValidCheckEvent.Raise(e)) {
        // A refused start leaves m_canDrag off, which stops OnDrag and Release; the next accepted
        // start turns it on again.
        m_canDrag = false;
        return;
    }
    Handle<Component> alive(this);
    Raise(OnPrevBeginDragAction, "OnPrevBeginDragAction", this, Event(e));
    if (!alive) return;
    Transform* t = Element();
    m_dragMoveDamp = 0.3f;
    m_isDown = m_canDrag = m_isDragging = true;
    // Tweens left from an earlier release would otherwise go on changing the element during this
    // drag.
    DOKill(t);
    // While dragged, the object's own graphic does not catch ray casts, so the event system can
    // reach what lies beneath it. Release turns this on again.
    SetOwnRaycast(false);
    // Position, scale, rotation and index are relative to the current parent, so they are read
    // before the reparenting below.
    m_cachePosition = t->localPosition;
    m_cacheScale = t->localScale;
    m_cacheRotation = Euler(t);
    m_cacheIndex = t->SiblingIndex();
    // Zero means no scale tween. A cached scale of 2 with a factor of 1.5 grows to 3.
    if (dragChangeScale != 0.0f) DOScale(t, m_cacheScale * dragChangeScale, 0.4f);
    if (dragChangeRotate != 0.0f) DOLocalRotate(t, m_cacheRotation + glm::vec3(0.0f, 0.0f, dragChangeRotate), 0.4f);
    glm::vec3 p = t->Position();
    p.z += dragOffsetZ;
    t->SetPosition(p);
    auto* rect = t->Object()->GetComponent<RectTransform>();
    glm::vec3 f = p;
    if (rect) ScreenPointToWorldPointInRectangle(*rect, e.position, rayCastCamera.Get(), f);
    // The distance from the pressed point to the element's position: a press 20 to the left gives
    // an x offset of 20, which Follow adds back so that the element does not jump. Without a
    // rectangle f stays p and the offset is zero.
    m_touchDownTargetOffset = t->Position() - f;
    Follow(e.position);
    m_parent = t->Parent();
    if (SceneObject* parent = DragParent()) t->SetParent(parent->GetTransform(), true);
    Raise(OnBeginDragAction, "OnBeginDragAction", this, Event(e));
}

// Finds the colliders at the trigger point with the chosen shape. The depth range lies around z 0,
// not around the element: a raycastDepth of 100 searches from -100 to 100.
Lumo_KGUIDrag::Colliders Lumo_KGUIDrag::Search() const {
    Transform* trig = triggerPos.Get() ? triggerPos.Get() : Element();
    glm::vec3 at = trig->Position();
    QueryFilter2D f;
    f.layerMask = rayCastMask;
    f.minDepth = -raycastDepth;
    f.maxDepth = raycastDepth;
    switch (triggerType) {
    case TriggerType::Point: return Physics2D::OverlapPointAll(glm::vec2(at), f);
    case TriggerType::Circle: return Physics2D::OverlapCircleAll(glm::vec2(at), triggerRadius, f);
    case TriggerType::Range: {
        // The box turns with the trigger: an x axis pointing along (0, 1) in the plane gives 90
        // degrees.
        glm::vec3 ax = trig->Rotation() * glm::vec3(1.0f, 0.0f, 0.0f);
        float angle = glm::degrees(std::atan2(ax.y, ax.x));
        // triggerRange holds half sizes, so (1, 1) asks for a box of 2 by 2.
        return Physics2D::OverlapBoxAll(glm::vec2(at), triggerRange * 2.0f, angle, f);
    }
    }
    return {};
}

void Lumo_KGUIDrag::OnDrag(PointerEvent& e) {
    if (!IsActiveAndEnabled() || !m_canDrag || !m_isDown) return;
    Transform* t = Element();
    // Puts the element back under the drag parent if it has been moved elsewhere since the drag
    // began. A node is compared by identity, a name by the parent object's name.
    if (Transform* node = dragingParentNode.Get()) {
        if (t->Parent() != node) t->SetParent(node, true);
    } else if (!dragingParent.empty() && (!t->Parent() || t->Parent()->Object()->Name() != dragingParent)) {
        if (SceneObject* parent = GetWorld().Find(dragingParent)) t->SetParent(parent->GetTransform(), true);
    }
    Handle<Component> alive(this);
    if (e.dragging) {
        m_isDragging = true;
        Follow(e.position);
        if (sendHoverEvent) {
            Colliders found = Search();
            if (!found.empty()) {
                // A subscriber replaces the script messages. Without one, each found object other
                // than this one is sent the dragged object, and this object is sent the whole
                // list.
                if (OnHoverColliderAction.HasSubscribers()) {
                    Raise(OnHoverColliderAction, "OnHoverColliderAction", this, found);
                } else {
                    for (Collider2D* c : found)
                        if (c->Object() != Object()) SendScriptMessage(c->Object(), onHoverMethodName, t->Object());
                    SendScriptMessage(Object(), onHoverMethodName, found);
                }
            } else if (OnHoverColliderOutAction.HasSubscribers()) {
                Raise(OnHoverColliderOutAction, "OnHoverColliderOutAction", this);
            } else {
                SendScriptMessage(Object(), onHoverOutMethodName);
            }
            if (!alive) return;
        }
    }
    Raise(OnDragAction, "OnDragAction", this, Event(e));
}

void Lumo_KGUIDrag::OnFrame() {
    if (!m_canDrag || !m_isDragging) return;
    // Raised before use, so the first frame moves with 0.31: of a gap of 100 it covers 31 and
    // leaves 69.
    if (m_dragMoveDamp < 1.0f) m_dragMoveDamp += 0.01f;
    Transform* t = Element();
    glm::vec3 p = t->Position();
    p += (m_worldPos - p) * std::clamp(m_dragMoveDamp, 0.0f, 1.0f);
    t->SetPosition(p);
    // Measured after the move, so the event stops once the element has arrived in x and y.
    glm::vec2 left = glm::vec2(m_worldPos) - glm::vec2(t->Position());
    if (glm::length(left) > 0.001f) Raise(OnDragTargetMoveAction, "OnDragTargetMoveAction", this);
}

void Lumo_KGUIDrag::OnFocus(bool focused) {
    if (!focused && m_canDrag && m_isDragging) Release(std::nullopt);
}

void Lumo_KGUIDrag::Release(const Event& e) {
    if (!IsActiveAndEnabled() || !m_canDrag || !m_isDown) return;
    // Cleared before the first event, so a second release, even one made by a subscriber, returns
    // at once.
    m_isDown = m_isDragging = false;
    Handle<Component> alive(this);
    Raise(OnPrevEndDragAction, "OnPrevEndDragAction", this, e);
    if (!alive) return;
    Transform* t = Element();
    Handle<Transform> element(t);
    DOKill(t);
    // Scale and rotation go back to the cached values even when the element stays where it was
    // dropped.
    if (dragChangeScale != 0.0f) DOScale(t, m_cacheScale, 0.25f);
    if (dragChangeRotate != 0.0f) DOLocalRotate(t, m_cacheRotation, 0.25f);
    if (sendHoverEvent) {
        Colliders found = Search();
        if (!found.empty()) {
            if (OnDropColliderAction.HasSubscribers()) {
                Raise(OnDropColliderAction, "OnDropColliderAction", this, found);
            } else {
                for (Collider2D* c : found)
                    if (c->Object() != Object()) SendScriptMessage(c->Object(), onDropMethodName, t->Object());
                SendScriptMessage(Object(), onDropMethodName, found);
            }
        }
        // Drop handlers may have destroyed this component or the element; either ends the release
        // here, without the end event.
        if (!alive || !element) return;
    }
    if (releaseAutoBack) {
        // Keep leaves the element where it is: its lift would add up over drags.
        if (backEffect == DragBackEffect::Keep) {
            glm::vec3 p = t->Position();
            p.z -= dragOffsetZ;
            t->SetPosition(p);
        }
        BackPosition();
    } else {
        glm::vec3 p = t->Position();
        // Takes off the lift that BeginDrag added, so that repeated drags do not pile it up.
        p.z -= dragOffsetZ;
        t->SetPosition(p);
        if (Transform* parent = m_parent.Get()) t->SetParent(parent, true);
        // The index counts among the old parent's children, so the parent has to be set first.
        t->SetSiblingIndex(m_cacheIndex);
        m_canDrag = true;
    }
    if (!alive) return;
    Raise(OnEndDragAction, "OnEndDragAction", this, e);
    if (alive) SetOwnRaycast(true);
}

// Gives the element a canvas that sorts one above its root, so that it is drawn over its
// neighbours on the way back: a root order of 3 gives 4. A canvas already on the element is
// reused, and m_topCanvas remembers it for TweenEnd.
void Lumo_KGUIDrag::KeepTop() {
    m_topCanvas = nullptr;
    if (!backKeepTop) return;
    SceneObject* o = Element()->Object();
    Canvas* c = o->GetComponent<Canvas>();
    if (!c) c = o->AddComponent<Canvas>();
    c->overrideSorting = true;
    Canvas* root = c->RootCanvas();
    if (root && root != c) {
        c->sortingLayerName = root->sortingLayerName;
        c->sortingOrder = root->sortingOrder + 1;
    }
    m_topCanvas = c;
}

// Undoes what the way back set up: the extra canvas goes, the component is enabled again and the
// element regains its index. A canvas with a GraphicRaycaster beside it is kept, since that ray
// caster works on the canvas.
void Lumo_KGUIDrag::TweenEnd() {
    if (Canvas* c = m_topCanvas.Get(); c && !c->Object()->GetComponent<GraphicRaycaster>()) GetWorld().Destroy(c);
    m_topCanvas = nullptr;
    SetEnabled(true);
    m_canDrag = true;
    Element()->SetSiblingIndex(m_cacheIndex);
    Raise(OnTweenOverAction, "OnTweenOverAction", this);
}

void Lumo_KGUIDrag::BackPosition(std::optional<DragBackEffect> effect) {
    DragBackEffect previous = backEffect;
    if (effect) backEffect = *effect;
    DragBackEffect e = backEffect;
    Handle<Component> alive(this);
    // Puts backEffect back at whichever return the function takes, which is what limits the
    // argument to one call. The handle stops it from writing to a component that a subscriber
    // destroyed.
    struct Restore {
        Lumo_KGUIDrag* self;
        Handle<Component> alive;
        DragBackEffect previous;
        ~Restore() {
            if (alive) self->backEffect = previous;
        }
    } restore{this, alive, previous};
    if (e == DragBackEffect::Keep) return;
    Raise(OnTweenStartAction, "OnTweenStartAction", this);
    if (!alive) return;
    Transform* t = Element();
    Handle<Transform> element(t);
    // The tween callbacks run after this call has returned, so they hold handles and test them
    // first.
    Handle<Lumo_KGUIDrag> self(this);
    float during = backDuring;
    Ease ease = tweenEase;
    switch (e) {
    case DragBackEffect::TweenPosition: {
        // Disabled while the tween runs, so that no new drag can begin: BeginDrag requires an
        // enabled component. TweenEnd enables it again.
        SetEnabled(false);
        m_canDrag = false;
        // m_cachePosition is local to this parent, so the element must be under it before the
        // local move starts.
        if (Transform* parent = m_parent.Get()) t->SetParent(parent, true);
        DOLocalRotate(t, m_cacheRotation, during).SetEase(ease);
        DOScale(t, m_cacheScale, during).SetEase(ease);
        KeepTop();
        // The three tweens last equally long, so a callback on the move alone is enough to finish
        // them all.
        DOLocalMove(t, m_cachePosition, during).SetEase(ease).OnComplete([self] {
            if (self) self->TweenEnd();
        });
        break;
    }
    case DragBackEffect::TweenScale: {
        SetEnabled(false);
        m_canDrag = false;
        if (Transform* parent = m_parent.Get()) t->SetParent(parent, true);
        t->localPosition = m_cachePosition;
        // The element is already home at scale zero when the tween starts, so it grows in place
        // and does not travel.
        t->localScale = glm::vec3(0.0f);
        SetEuler(t, m_cacheRotation);
        KeepTop();
        DOScale(t, m_cacheScale, during).SetEase(ease).OnComplete([self] {
            if (self) self->TweenEnd();
        });
        break;
    }
    case DragBackEffect::ScaleDestroy: {
        SetEnabled(false);
        m_canDrag = false;
        // Element and component are tested apart, because dragTarget can name a node on another
        // object.
        DOScale(t, glm::vec3(0.0f), during).SetEase(ease).OnComplete([self, element] {
            if (element) element->GetWorld().Destroy(element->Object());
            if (self) Raise(self->OnTweenOverAction, "OnTweenOverAction", self.Get());
        });
        break;
    }
    case DragBackEffect::FadeOutDestroy: {
        SetEnabled(false);
        m_canDrag = false;
        auto* group = t->Object()->GetComponent<CanvasGroup>();
        if (!group) group = t->Object()->AddComponent<CanvasGroup>();
        // A fading element no longer catches the pointer.
        group->blocksRaycasts = false;
        DOFade(group, 0.0f, during).SetEase(ease).OnComplete([self, element] {
            if (element) element->GetWorld().Destroy(element->Object());
            if (self) Raise(self->OnTweenOverAction, "OnTweenOverAction", self.Get());
        });
        break;
    }
    case DragBackEffect::Destroy: GetWorld().Destroy(t->Object()); break;
    // None and Immediately come here: the cached pose is set at once, with no tween and no
    // OnTweenOverAction.
    default: {
        if (Transform* parent = m_parent.Get()) t->SetParent(parent, true);
        t->localPosition = m_cachePosition;
        t->localScale = m_cacheScale;
        SetEuler(t, m_cacheRotation);
        t->SetSiblingIndex(m_cacheIndex);
        m_canDrag = true;
        m_isDown = m_isDragging = false;
        // Removes a canvas such as KeepTop adds, by the same rule as TweenEnd.
        if (auto* c = t->Object()->GetComponent<Canvas>(); c && !t->Object()->GetComponent<GraphicRaycaster>())
            GetWorld().Destroy(c);
        break;
    }
    }
}

// These four go back to the values read in OnFirstFrame, not to those cached by the last drag.
void Lumo_KGUIDrag::SetDefaultPosition() { Element()->localPosition = m_defaultPosition; }
void Lumo_KGUIDrag::SetDefaultRotation() { SetEuler(Element(), m_defaultRotation); }
void Lumo_KGUIDrag::SetDefaultScale() { Element()->localScale = m_defaultScale; }
void Lumo_KGUIDrag::SetDefaultIndex() { Element()->SetSiblingIndex(m_defaultIndex); }

}  // namespace lumo
