/*
 * Polls the pointer each frame and moves a rigid body after it for as long as the body's box
 * overlaps a container box. A press that hits this object only stores the hit; the next frame with
 * the pointer still held begins the drag and takes its first step. Each step either moves the body
 * and pushes the bodies collected below it, or, once the boxes have parted, nudges it and ends the
 * drag. Release is the shared exit for pointer up, lost focus and a box that was left, so the end
 * event comes at most once per drag.
 */
#include "toolkit/drag/DragPhysics.h"

#include <cmath>
#include <exception>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/render/Camera.h"
#include "engine/render/Renderer.h"
#include "toolkit/drag/Drag3D.h"
#include "toolkit/drag/DragCommon.h"

namespace lumo {

using namespace engine;

namespace {

// Walks depth first, a node before its children. The order matters, because DragStep uses the
// index in this list as its push factor.
void Collect(Transform* t, std::vector<Handle<Rigidbody>>& out) {
    for (auto& c : t->Object()->Components())
        if (auto* rb = dynamic_cast<Rigidbody*>(c.get())) out.emplace_back(rb);
    for (Transform* child : t->Children()) Collect(child, out);
}

const Mesh* MeshOf(const Transform* t) {
    auto* f = t ? t->Object()->GetComponent<MeshFilter>() : nullptr;
    return f ? f->mesh.Get() : nullptr;
}

// Boxes that merely touch count as overlapping, since the comparisons include equality.
bool Intersects(const Bounds& a, const Bounds& b) {
    glm::vec3 amin = a.Min(), amax = a.Max(), bmin = b.Min(), bmax = b.Max();
    return amin.x <= bmax.x && amax.x >= bmin.x && amin.y <= bmax.y && amax.y >= bmin.y && amin.z <= bmax.z && amax.z >= bmin.z;
}

template <class E>
void Raise(const E& e, const char* name) { drag::Raise(e, "DragPhysics", name); }

}  // namespace

void DragPhysics::OnCreated() { Collect(GetTransform(), childRigidbody); }

void DragPhysics::OnFirstFrame() {
    if (!rayCastCamera) rayCastCamera = Camera::Main();
    rigidbody = Object()->GetComponent<Rigidbody>();
    if (const Mesh* m = MeshOf(GetTransform())) selfBounds = m->bounds;
}

void DragPhysics::OnEnabled() { m_isDown = m_isDragging = false; }
void DragPhysics::OnDisabled() { m_isDown = m_isDragging = false; }

void DragPhysics::SetCanDrag(bool can) {
    m_canDrag = can;
    if (!can) m_isDown = m_isDragging = false;
}

void DragPhysics::OnFocus(bool focused) {
    if (!focused && m_isDragging) Release();
}

void DragPhysics::OnFrame() {
    const Input& in = GetWorld().GetInput();
    // With two or more touches the state is frozen: a drag neither steps nor releases until fewer
    // remain.
    if (in.TouchCount() >= 2) return;
    if (in.PointerPressed()) {
        if (m_isDown) return;
        glm::vec2 p = in.PointerPosition();
        auto hit = PickOwnHit(Object(), rayCastCamera.Get(), p, dragRayCastMask, dragIgnoreTop, dragCheckKGUI);
        if (!hit) return;
        m_isDown = true;
        m_mousePressPosition = glm::vec3(p, 0.0f);
        m_hitPosition = hit->point;
        triggerHit = hit;
    } else if (m_isDown) {
        if (in.PointerHeld()) {
            if (IsActiveAndEnabled() && !m_isDragging) DragStart();
            // Asked again after DragStart, whose event subscribers may have disabled the
            // component.
            if (IsActiveAndEnabled() && m_isDragging) DragStep();
        } else if (in.PointerReleased()) {
            Release();
        }
    }
}

void DragPhysics::DragStart() {
    m_isDragging = m_canDrag = true;
    m_dragOffset = glm::vec3(0.0f);
    if (!targetBound) {
        Transform* parent = GetTransform()->Parent();
        if (const Mesh* m = MeshOf(parent)) {
            Bounds b = m->bounds;
            b.center = glm::vec3(parent->WorldMatrix() * glm::vec4(b.center, 1.0f));
            b.size.z = b.size.y;  // a flat container still gets depth
            targetBound = b;
        }
    }
    // A body at x 5 gripped at x 4 gets an offset of 1, so it keeps that distance to the pointer
    // and does not jump onto it.
    if (!isDragOriginPoint && rigidbody) m_dragOffset = rigidbody->Position() - m_hitPosition;
    Raise(OnBeginDragAction, "OnBeginDragAction");
}

void DragPhysics::DragStep() {
    Rigidbody* body = rigidbody.Get();
    Camera* cam = rayCastCamera.Get();
    if (!body || !cam || !targetBound) return;
    glm::vec2 pointer = GetWorld().GetInput().PointerPosition();
    glm::vec3 goal = cam->ScreenToWorldPoint(glm::vec3(pointer, GrabDepth(*cam, triggerHit)));
    if (!isDragOriginPoint) goal += m_dragOffset;
    const glm::vec3 at = body->Position();
    if (m_Axis_X == 1) goal.x = at.x;
    if (m_Axis_Y == 1) goal.y = at.y;
    if (m_Axis_Z == 1) goal.z = at.z;
    Bounds item = selfBounds;
    item.center = glm::vec3(GetTransform()->WorldMatrix() * glm::vec4(item.center, 1.0f));
    item.size *= 0.1f;
    // Tests where the item is now, not the goal, so a move that carries it out is noticed on a
    // later step.
    if (Intersects(item, *targetBound)) {
        body->MovePosition(goal);
        const float vx = body->velocity.x;
        // Entries 0 and 1 are not pushed. With vx 3 and forceMutil 2, entry 2 gets -12 along x and
        // entry 3 gets -18.
        for (size_t k = 2; k < childRigidbody.size(); ++k)
            if (Rigidbody* child = childRigidbody[k].Get())
                child->AddForce(glm::vec3(-vx * forceMutil * static_cast<float>(k), 0.0f, 0.0f), forceMode);
        m_mousePressPosition = glm::vec3(pointer, 0.0f);
        return;
    }
    // Out of the box: a nudge back toward the container, then the drag ends.
    glm::vec3 n(0.0f);
    if (Transform* parent = GetTransform()->Parent()) {
        glm::vec3 d = parent->Position() - GetTransform()->Position();
        // Normalizing a zero vector has no valid result; when item and parent share a position, n
        // stays zero and the body is not shifted.
        if (glm::length(d) > 0.0f) n = glm::normalize(d);
    }
    body->SetPosition(at + glm::vec3(n.x * 0.1f, 0.0f, n.z * 0.1f));
    Release();
}

void DragPhysics::Release() {
    // Cleared before the test below, so a press that never became a drag also ends here, without
    // an event.
    m_isDown = false;
    if (!IsActiveAndEnabled() || !m_isDragging) return;
    m_isDragging = false;
    Raise(OnEndDragAction, "OnEndDragAction");
}

}  // namespace lumo
