/*
 * Moves the rigid bodies at each fixed step and then tells objects which 3D colliders began, kept
 * on or stopped overlapping. The frame hook calls Step, which integrates every live, enabled body
 * before Report turns the colliders into world shapes and tests them in pairs. Report compares the
 * pairs found with those kept in m_touching from the step before, and that difference decides
 * between enter, stay and exit. Forces and moves asked for between steps wait in the body until
 * its next Integrate.
 */
#include "engine/physics/Physics3D.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

#include <glm/gtc/quaternion.hpp>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/physics/Contacts.h"

namespace lumo::engine {
namespace {

// Keeps NaN and infinity out of the transforms and the force sums, where a single bad value would
// spread to every later step.
bool Finite(glm::vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A mirrored object has a negative scale, but half extents and radii must not be negative: the box
// tests clamp between -half and +half.
glm::vec3 AbsScale(const Transform* t) { return glm::abs(t->LossyScale()); }

}  // namespace

// Walks from the collider's own object up through its parents. A disabled Rigidbody does not stop
// the search, so one further up can still be found. Null means the collider has no body.
Rigidbody* AttachedRigidbody(const Collider* c) {
    for (const Transform* t = c->GetTransform(); t; t = t->Parent())
        if (auto* rb = t->Object()->GetComponent<Rigidbody>(); rb && rb->IsActiveAndEnabled()) return rb;
    return nullptr;
}

Shape3D BoxCollider::WorldShape() const {
    const Transform* t = GetTransform();
    // The rotation alone gives unit axes, as Shape3D needs; the scale goes into the half extents
    // instead. Size 2 under scale -3 gives 3 * 2 * 0.5 = 3.
    glm::mat3 axes = glm::mat3_cast(t->Rotation());
    return Shape3D::Box(glm::vec3(t->WorldMatrix() * glm::vec4(center, 1.0f)), axes, AbsScale(t) * glm::abs(size) * 0.5f);
}

Shape3D SphereCollider::WorldShape() const {
    const Transform* t = GetTransform();
    // A sphere cannot be stretched, so the largest axis counts: radius 0.5 under scale (1, 2, 3)
    // becomes 1.5.
    glm::vec3 s = AbsScale(t);
    return Shape3D::Sphere(glm::vec3(t->WorldMatrix() * glm::vec4(center, 1.0f)),
                           std::fabs(radius) * std::max({s.x, s.y, s.z}));
}

// ---------------------------------------------------------------- bodies

glm::vec3 Rigidbody::Position() const { return GetTransform()->Position(); }
void Rigidbody::SetPosition(glm::vec3 p) {
    if (Finite(p)) GetTransform()->SetPosition(p);
}

// Only notes the target; Integrate carries it out. A second call before the step replaces the
// first, and a target that is not finite leaves an earlier one standing.
void Rigidbody::MovePosition(glm::vec3 p) {
    if (!Finite(p)) return;
    m_hasMove = true;
    m_move = p;
}

// Calls add up until the next Integrate. With mass 2 and a step of 0.02 s, Force 10 adds 10 / 2 *
// 0.02 = 0.1 to the velocity, while Impulse 10 adds 5 whatever the step. A mass that is not above
// zero counts as 1, which avoids dividing by zero.
void Rigidbody::AddForce(glm::vec3 f, ForceMode mode) {
    if (!Finite(f)) return;
    const float m = mass > 0.0f ? mass : 1.0f;
    switch (mode) {
        case ForceMode::Force: m_force += f / m; break;
        case ForceMode::Acceleration: m_force += f; break;
        case ForceMode::Impulse: m_velocityAdd += f / m; break;
        case ForceMode::VelocityChange: m_velocityAdd += f; break;
    }
}

// A pending move comes first, for kinematic and other bodies alike, and the forces gathered for
// that step are then dropped.
void Rigidbody::Integrate(float dt, glm::vec3 g) {
    Transform* t = GetTransform();
    if (m_hasMove) {
        m_hasMove = false;
        // Must be read before the transform is set, or the difference would be zero. Going from x
        // 0 to 1 in 0.02 s gives a velocity of 50.
        if (dt > 0.0f) velocity = (m_move - t->Position()) / dt;
        t->SetPosition(m_move);
    } else if (isKinematic) {
        // Without this, a kinematic body would go on reporting the velocity of its last move after
        // it has stopped.
        velocity = glm::vec3(0.0f);
    } else {
        // The velocity is updated first and the position then uses the new value.
        velocity += m_velocityAdd + (m_force + (useGravity ? g : glm::vec3(0.0f))) * dt;
        // Dividing, rather than subtracting a share, can slow the body but never turn it round,
        // however large drag * dt is: velocity 10 with drag 5 and dt 0.2 becomes 5.
        if (drag > 0.0f) velocity /= 1.0f + drag * dt;
        if (Finite(velocity)) t->SetPosition(t->Position() + velocity * dt);
        else velocity = glm::vec3(0.0f);
    }
    // Cleared on every path, so a force acts for one step and has to be added again to go on.
    m_force = m_velocityAdd = glm::vec3(0.0f);
}

void Rigidbody::OnEnabled() {
    if (auto* w = PhysicsWorld3D::Instance()) w->Add(this);
}
void Rigidbody::OnDisabled() {
    if (PhysicsWorld3D::IsInited()) PhysicsWorld3D::Instance()->Remove(this);
}

// ---------------------------------------------------------------- the world

void PhysicsWorld3D::OnServiceCreated() {
    // The hook captures `this`, so OnServiceDestroyed has to remove it.
    m_hook = GetWorld().AddFrameHook(FramePoint::PhysicsStep, [this] { Step(static_cast<float>(GetWorld().GetTime().fixedDeltaTime)); });
}

void PhysicsWorld3D::OnServiceDestroyed() {
    if (m_hook) GetWorld().RemoveFrameHook(m_hook);
    m_hook = 0;
    m_bodies.clear();
    m_touching.clear();
}

void PhysicsWorld3D::Add(Rigidbody* b) {
    // A body listed twice would be integrated twice in a step.
    if (std::none_of(m_bodies.begin(), m_bodies.end(), [b](const Handle<Rigidbody>& h) { return h.Get() == b; }))
        m_bodies.emplace_back(b);
}
void PhysicsWorld3D::Remove(Rigidbody* b) {
    std::erase_if(m_bodies, [b](const Handle<Rigidbody>& h) { return !h || h.Get() == b; });
}

void PhysicsWorld3D::Step(float dt) {
    std::erase_if(m_bodies, [](const Handle<Rigidbody>& h) { return !h; });
    // Works on a copy, so adding or removing bodies while the loop runs cannot invalidate it. The
    // handles are checked again at each turn for the same reason.
    auto bodies = m_bodies;
    for (auto& h : bodies)
        if (h && h->IsActiveAndEnabled()) h->Integrate(dt, gravity);
    Report();
}

// Runs in two parts: first all pairs and events are collected, then they are sent. Handlers may
// destroy or disable objects, so nothing is sent while the raw collider pointers are still being
// used. Every collider is tested against every later one, so 100 colliders make 4950 pairs.
void PhysicsWorld3D::Report() {
    std::vector<Collider*> all = Collider::All();
    std::vector<Rigidbody*> rb(all.size());
    std::vector<Shape3D> shapes(all.size());
    for (size_t i = 0; i < all.size(); ++i) {
        rb[i] = AttachedRigidbody(all[i]);
        shapes[i] = all[i]->WorldShape();
    }
    std::vector<Pair> now;
    for (size_t i = 0; i < all.size(); ++i)
        for (size_t j = i + 1; j < all.size(); ++j) {
            if (!rb[i] && !rb[j]) continue;
            if (rb[i] == rb[j]) continue;  // the parts of one body
            auto c = Overlap(shapes[i], shapes[j]);
            if (!c) continue;
            Pair p;
            p.a = all[i];
            p.b = all[j];
            p.ka = all[i];
            p.kb = all[j];
            p.trigger = all[i]->isTrigger || all[j]->isTrigger;
            p.contact = *c;
            p.relative = (rb[j] ? rb[j]->velocity : glm::vec3(0.0f)) - (rb[i] ? rb[i]->velocity : glm::vec3(0.0f));
            now.push_back(p);
        }

    enum class Moment { Enter, Stay, Exit };
    std::vector<std::pair<Moment, Pair>> events;
    // The raw pointers identify the pair, and the handles must be alive as well: a new collider at
    // the address of a destroyed one does not pass for the old. `a` and `b` are compared in order,
    // so a pair has to be listed the same way round at each step.
    auto same = [](const Pair& x, const Pair& y) { return x.ka == y.ka && x.kb == y.kb && x.a && y.a && x.b && y.b; };
    for (auto& old : m_touching) {
        bool still = std::any_of(now.begin(), now.end(), [&](const Pair& p) { return same(p, old); });
        // An exit carries the old pair, so its point, normal and trigger flag are those of the
        // last step in which the two overlapped. Exits are queued ahead of all stays and enters.
        if (!still) events.emplace_back(Moment::Exit, old);
    }
    for (auto& p : now) {
        bool was = std::any_of(m_touching.begin(), m_touching.end(), [&](const Pair& o) { return same(p, o); });
        events.emplace_back(was ? Moment::Stay : Moment::Enter, p);
    }
    m_touching = now;

    for (auto& [moment, p] : events) {
        // Each side is told separately. After one collider is destroyed, its side is skipped and
        // the other still gets its exit, with a null `other`.
        for (int side = 0; side < 2; ++side) {
            Collider* self = side == 0 ? p.a.Get() : p.b.Get();
            Collider* other = side == 0 ? p.b.Get() : p.a.Get();
            if (!self) continue;
            // Held by handle, since a handler called for the first object may destroy the second.
            std::vector<Handle<SceneObject>> objects{self->Object()};
            if (Rigidbody* body = AttachedRigidbody(self); body && body->Object() != self->Object())
                objects.emplace_back(body->Object());
            for (auto& o : objects) {
                if (p.trigger) {
                    SendContact<Contact3DReceiver>(o.Get(), [&, m = moment](Contact3DReceiver& r) {
                        if (m == Moment::Enter) r.OnTriggerEnter(other);
                        else if (m == Moment::Stay) r.OnTriggerStay(other);
                        else r.OnTriggerExit(other);
                    });
                    continue;
                }
                Collision c;
                c.other = other ? other->Object() : nullptr;
                c.collider = other;
                c.point = p.contact.point;
                // From the other collider to this one.
                c.normal = side == 0 ? p.contact.normal : -p.contact.normal;
                // The other side's velocity as seen from this one, hence the change of sign for
                // side 1.
                c.relativeVelocity = side == 0 ? p.relative : -p.relative;
                SendContact<Contact3DReceiver>(o.Get(), [&, m = moment](Contact3DReceiver& r) {
                    if (m == Moment::Enter) r.OnCollisionEnter(c);
                    else if (m == Moment::Stay) r.OnCollisionStay(c);
                    else r.OnCollisionExit(c);
                });
            }
        }
    }
}

}  // namespace lumo::engine
