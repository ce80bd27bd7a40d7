/*
 * Runs 2D rigid bodies, colliders and joints on a Box2D world and answers overlap queries against
 * it. Components register on enable, and the matching Box2D objects are made later, during a sync
 * that compares transforms and settings with what was last built. A fixed step syncs, feeds in
 * forces and moves, advances Box2D, writes poses back to transforms, breaks overloaded joints and
 * then reports contacts. Queries sync at most once per frame unless a registration change marks
 * the state stale. Components hold raw pointers into the Box2D world, so whatever is torn down
 * must clear them, with fixtures and joints going before their bodies.
 */
#include "engine/physics/Physics2D.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

#include <box2d/box2d.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/physics/Collider2D.h"
#include "engine/physics/Contacts.h"
#include "engine/physics/Joint2D.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/ui/RectTransform.h"

namespace lumo::engine {
namespace {

constexpr float kPi = 3.14159265358979f;
// Beyond this a coordinate is not a place: Box2D's tree would overflow.
constexpr float kFar = 1e12f;

// NaN and infinities fail here, and so does a magnitude of exactly kFar, since the bound is
// exclusive.
bool Usable(float v) { return std::isfinite(v) && std::abs(v) < kFar; }
bool Usable(glm::vec2 v) { return Usable(v.x) && Usable(v.y); }
b2Vec2 B2(glm::vec2 v) { return b2Vec2(v.x, v.y); }
glm::vec2 G(const b2Vec2& v) { return glm::vec2(v.x, v.y); }

struct Pose {
    glm::vec2 p{0.0f};
    float angle = 0.0f;  // radians about z
};

// Projects a 3D transform onto the plane: z is dropped, and the angle is the direction of the
// rotated x axis, in radians from -pi to pi.
Pose PoseOf(const Transform* t) {
    glm::vec3 pos = t->Position();
    glm::vec3 ax = t->Rotation() * glm::vec3(1.0f, 0.0f, 0.0f);
    return {glm::vec2(pos), std::atan2(ax.y, ax.x)};
}

// The position tolerance grows with the coordinate, because float precision shrinks with distance:
// 1e-5 near the origin, but 0.01 at x = 1000. The angle tolerance is fixed.
bool Near(const Pose& a, glm::vec2 p, float angle) {
    return std::abs(a.p.x - p.x) <= 1e-5f * std::max(1.0f, std::abs(p.x)) &&
           std::abs(a.p.y - p.y) <= 1e-5f * std::max(1.0f, std::abs(p.y)) && std::abs(a.angle - angle) <= 1e-5f;
}

// Maps world space into the frame of a body at p turned by angle. The translation acts first, then
// the rotation: with p = (2, 0) and a quarter turn, world point (2, 1) becomes (0, 1) and then (1,
// 0).
glm::mat4 RigidInverse(glm::vec2 p, float angle) {
    glm::mat4 m = glm::rotate(glm::mat4(1.0f), -angle, glm::vec3(0.0f, 0.0f, 1.0f));
    return glm::translate(m, glm::vec3(-p, 0.0f));
}

// Compares entry by entry with a tolerance relative to b, so rounding in a recomputed matrix does
// not count as a change and force a rebuild.
bool SameMatrix(const glm::mat4& a, const glm::mat4& b) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            if (std::abs(a[c][r] - b[c][r]) > 1e-5f * std::max(1.0f, std::abs(b[c][r]))) return false;
    return true;
}

// Shoelace sum, so the sign carries the winding: the unit square gives +1 counter-clockwise and -1
// clockwise. Triangulate relies on the sign, while UsablePiece takes the absolute value.
float Area(const std::vector<glm::vec2>& pts) {
    float a = 0.0f;
    for (size_t i = 0; i < pts.size(); ++i) {
        const glm::vec2& p = pts[i];
        const glm::vec2& q = pts[(i + 1) % pts.size()];
        a += p.x * q.y - q.x * p.y;
    }
    return 0.5f * a;
}

// Box2D asserts on polygons it cannot hull: only well-formed pieces reach it.
bool UsablePiece(const std::vector<glm::vec2>& pts) {
    if (pts.size() < 3 || pts.size() > static_cast<size_t>(b2_maxPolygonVertices)) return false;
    for (auto& p : pts)
        if (!Usable(p)) return false;
    // Box2D merges vertices that lie very close together, which could leave fewer than three, so
    // near-duplicates are refused with some margin. The area test below catches points that are
    // distinct but lie on a line.
    for (size_t i = 0; i < pts.size(); ++i)
        for (size_t j = i + 1; j < pts.size(); ++j)
            if (glm::length(pts[i] - pts[j]) <= 2.0f * b2_linearSlop) return false;
    return std::abs(Area(pts)) > 1e-6f;
}

// The collider's object, and its rigid body's object when that is another one.
std::vector<Handle<SceneObject>> ContactObjects(Collider2D* c) {
    // These are the objects whose receivers hear about a contact. The body's object is added only
    // when it differs, so a collider sitting beside its own body is not told twice.
    std::vector<Handle<SceneObject>> out{c->Object()};
    if (Rigidbody2D* rb = c->AttachedRigidbody(); rb && rb->Object() != c->Object()) out.emplace_back(rb->Object());
    return out;
}

// Incremented before use, so the first collider gets 1 and an order of 0 can mean "not assigned
// yet".
unsigned long long g_nextOrder = 0;

Collider2D* ColliderOf(b2Fixture* f) { return reinterpret_cast<Collider2D*>(f->GetUserData().pointer); }

}  // namespace

// One touching pair of colliders, kept from step to step. The orders serve as the key rather than
// the handles, so a pair can still be matched and its exit reported after a collider has gone.
struct PhysicsWorld2D::Pair {
    unsigned long long a = 0, b = 0;  // creation orders, a < b
    Handle<Collider2D> ca, cb;
    bool trigger = false;
    glm::vec2 point{0.0f}, normal{0.0f}, relative{0.0f};  // normal from a to b; b's velocity minus a's
};

// ---------------------------------------------------------------- components

Rigidbody2D* Collider2D::AttachedRigidbody() const {
    // The search starts at the collider's own object and goes up through the parents. A disabled
    // body is passed over, so the collider then belongs to the next active one above it, or to
    // none.
    for (Transform* t = GetTransform(); t; t = t->Parent())
        if (auto* rb = t->Object()->GetComponent<Rigidbody2D>(); rb && rb->IsActiveAndEnabled()) return rb;
    return nullptr;
}

// Asks the world for all colliders at the point with a default filter and looks for this one, so
// the answer obeys the same sync and filter rules as other queries.
bool Collider2D::OverlapPoint(glm::vec2 point) {
    if (!PhysicsWorld2D::IsInited() || !IsActiveAndEnabled()) return false;
    for (Collider2D* c : PhysicsWorld2D::Instance()->OverlapPointAll(point, {}))
        if (c == this) return true;
    return false;
}

void Collider2D::OnCreated() {
    // The order is given once and kept through disabling and enabling, which keeps sorting and
    // contact keys stable.
    if (!m_order) m_order = ++g_nextOrder;
}
void Collider2D::OnEnabled() { PhysicsWorld2D::Instance()->Add(this); }
void Collider2D::OnDisabled() {
    if (PhysicsWorld2D::IsInited()) PhysicsWorld2D::Instance()->Remove(this);
}

bool BoxCollider2D::LocalShape(Shape& out) const {
    // Written as a negated comparison so that a NaN size is refused along with zero and negative
    // ones.
    if (!(size.x > 0.0f) || !(size.y > 0.0f)) return false;
    glm::vec2 h = size * 0.5f;
    // Corners run counter-clockwise from the lower left. Size (2, 4) with offset (1, 0) gives (0,
    // -2), (2, -2), (2, 2), (0, 2).
    out.pieces = {{offset + glm::vec2(-h.x, -h.y), offset + glm::vec2(h.x, -h.y), offset + glm::vec2(h.x, h.y),
                   offset + glm::vec2(-h.x, h.y)}};
    return true;
}
// Lists every value that gets baked into the fixtures. SyncTransforms compares it with the key
// from the last build, so a new setting that affects fixtures must be added here or changing it
// will have no effect.
std::vector<float> BoxCollider2D::ShapeKey() const { return {size.x, size.y, offset.x, offset.y, isTrigger ? 1.0f : 0.0f, friction, bounciness}; }

bool CircleCollider2D::LocalShape(Shape& out) const {
    if (!(radius > 0.0f)) return false;
    out.circle = true;
    out.center = offset;
    out.radius = radius;
    return true;
}
std::vector<float> CircleCollider2D::ShapeKey() const { return {radius, offset.x, offset.y, isTrigger ? 1.0f : 0.0f, friction, bounciness}; }

namespace {
// Takes the cross product of each pair of consecutive edges and requires the signs to agree.
// Either winding passes, and straight corners with a zero product are ignored.
bool Convex(const std::vector<glm::vec2>& p) {
    float sign = 0.0f;
    for (size_t i = 0; i < p.size(); ++i) {
        glm::vec2 a = p[(i + 1) % p.size()] - p[i], b = p[(i + 2) % p.size()] - p[(i + 1) % p.size()];
        float cross = a.x * b.y - a.y * b.x;
        if (cross == 0.0f) continue;
        if (sign == 0.0f) sign = cross;
        else if ((cross > 0.0f) != (sign > 0.0f)) return false;
    }
    return true;
}

// Ear clipping of a simple polygon, counter-clockwise; stops at what it cannot cut.
std::vector<std::vector<glm::vec2>> Triangulate(std::vector<glm::vec2> p) {
    std::vector<std::vector<glm::vec2>> out;
    // The corner test below treats a positive cross product as convex, which holds only for
    // counter-clockwise order, so a clockwise outline is turned round first.
    if (Area(p) < 0.0f) std::reverse(p.begin(), p.end());
    auto inside = [](glm::vec2 q, glm::vec2 a, glm::vec2 b, glm::vec2 c) {
        auto s = [](glm::vec2 u, glm::vec2 v, glm::vec2 w) { return (v.x - u.x) * (w.y - u.y) - (v.y - u.y) * (w.x - u.x); };
        // The comparisons are strict: a point lying exactly on an edge of the candidate ear does
        // not block it.
        return s(a, b, q) > 0.0f && s(b, c, q) > 0.0f && s(c, a, q) > 0.0f;
    };
    size_t guard = p.size() * p.size();
    while (p.size() > 3 && guard--) {
        bool cut = false;
        for (size_t i = 0; i < p.size(); ++i) {
            glm::vec2 a = p[(i + p.size() - 1) % p.size()], b = p[i], c = p[(i + 1) % p.size()];
            // A reflex or flat corner cannot be an ear. For a = (0, 0), b = (2, 0), c = (2, 2) the
            // product is 4 and the corner stays a candidate; with c = (4, 0) it is 0 and is
            // skipped.
            if ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x) <= 0.0f) continue;
            bool empty = true;
            for (auto& q : p)
                if (q != a && q != b && q != c && inside(q, a, b, c)) empty = false;
            if (!empty) continue;
            out.push_back({a, b, c});
            // The tip is removed and the scan restarts from the first point, since cutting an ear
            // changes which neighbouring corners qualify.
            p.erase(p.begin() + static_cast<std::ptrdiff_t>(i));
            cut = true;
            break;
        }
        if (!cut) break;
    }
    // The last three points form the final triangle, so n points yield n - 2 pieces when every cut
    // succeeds. If cutting stopped early, the remaining outline is left out and the triangles
    // found so far are still used.
    if (p.size() == 3) out.push_back(p);
    return out;
}
}  // namespace

bool PolygonCollider2D::LocalShape(Shape& out) const {
    if (points.size() < 3) return false;
    std::vector<glm::vec2> pts;
    for (auto& q : points) pts.push_back(q + offset);
    // A convex outline within Box2D's vertex limit stays one piece. A concave one, or a convex one
    // with too many points, is split into triangles, which fit the limit.
    if (Convex(pts) && pts.size() <= static_cast<size_t>(b2_maxPolygonVertices)) out.pieces = {pts};
    else out.pieces = Triangulate(pts);
    return !out.pieces.empty();
}
std::vector<float> PolygonCollider2D::ShapeKey() const {
    std::vector<float> k{offset.x, offset.y, isTrigger ? 1.0f : 0.0f, friction, bounciness};
    for (auto& p : points) k.insert(k.end(), {p.x, p.y});
    return k;
}

// While a body exists Box2D holds the current value, and m_velocity is what BuildBody will start
// the next body with.
glm::vec2 Rigidbody2D::Velocity() const { return m_body ? G(m_body->GetLinearVelocity()) : m_velocity; }
void Rigidbody2D::SetVelocity(glm::vec2 v) {
    if (!Usable(v)) return;
    m_velocity = v;
    if (m_body) m_body->SetLinearVelocity(B2(v));
}
float Rigidbody2D::AngularVelocity() const {
    // Box2D works in radians per second and this component in degrees, so each crossing converts:
    // pi radians reads as 180.
    return m_body ? m_body->GetAngularVelocity() * 180.0f / kPi : m_angularVelocity;
}
void Rigidbody2D::SetAngularVelocity(float degrees) {
    if (!Usable(degrees)) return;
    m_angularVelocity = degrees;
    if (m_body) m_body->SetAngularVelocity(degrees * kPi / 180.0f);
}
glm::vec2 Rigidbody2D::Position() const {
    return m_body ? G(m_body->GetPosition()) : glm::vec2(GetTransform()->Position());
}
void Rigidbody2D::MovePosition(glm::vec2 p) {
    // Only recorded here. Step carries it out and clears it, so of several calls before a step the
    // last one wins.
    if (Usable(p)) m_move = p;
}
void Rigidbody2D::AddForce(glm::vec2 f, ForceMode2D mode) {
    // Forces and impulses add up in separate sums until the next Step applies and clears them. An
    // unusable vector is dropped here, since one NaN would spoil the whole sum.
    if (!Usable(f)) return;
    (mode == ForceMode2D::Impulse ? m_impulse : m_force) += f;
}
void Rigidbody2D::OnEnabled() { PhysicsWorld2D::Instance()->Add(this); }
void Rigidbody2D::OnDisabled() {
    if (PhysicsWorld2D::IsInited()) PhysicsWorld2D::Instance()->Remove(this);
}

void Joint2D::OnEnabled() { PhysicsWorld2D::Instance()->Add(this); }
void Joint2D::OnDisabled() {
    if (PhysicsWorld2D::IsInited()) PhysicsWorld2D::Instance()->Remove(this);
}

// ---------------------------------------------------------------- the world

PhysicsWorld2D::PhysicsWorld2D() : m_world(std::make_unique<b2World>(b2Vec2(0.0f, -9.81f))) {}
PhysicsWorld2D::~PhysicsWorld2D() = default;

void PhysicsWorld2D::OnServiceCreated() {
    // The hook captures this, so it has to be removed in OnServiceDestroyed before the service
    // goes away.
    m_hook = GetWorld().AddFrameHook(FramePoint::PhysicsStep, [this] { Step(static_cast<float>(GetWorld().GetTime().fixedDeltaTime)); });
}

void PhysicsWorld2D::OnServiceDestroyed() {
    if (m_hook) GetWorld().RemoveFrameHook(m_hook);
    m_hook = 0;
    // What outlives the world must not reach into it.
    for (auto& h : m_colliders)
        if (h) {
            // Pointers are only dropped, not destroyed one by one, because replacing the b2World
            // below frees its bodies, fixtures and joints together.
            h->m_fixtures.clear();
            h->m_onBody = h->m_ownBody = nullptr;
            h->m_builtFor = nullptr;
        }
    for (auto& h : m_bodies)
        if (h) h->m_body = nullptr;
    for (auto& h : m_joints)
        if (h) h->m_joint = nullptr;
    m_colliders.clear();
    m_bodies.clear();
    m_joints.clear();
    m_touching.clear();
    m_world = std::make_unique<b2World>(b2Vec2(0.0f, -9.81f));
}

void PhysicsWorld2D::Add(Collider2D* c) {
    if (!c->m_order) c->m_order = ++g_nextOrder;
    // Kept in creation order: a new collider goes at the end, one enabled again in its place.
    std::erase_if(m_colliders, [](auto& h) { return !h; });
    // The search reads m_order through each handle, which is why expired handles were erased just
    // above. It also depends on the list staying sorted.
    auto at = std::lower_bound(m_colliders.begin(), m_colliders.end(), c->m_order,
                               [](const Handle<Collider2D>& h, unsigned long long order) { return h->m_order < order; });
    if (at != m_colliders.end() && at->Get() == c) return;
    m_colliders.insert(at, Handle<Collider2D>(c));
    // No frame matches -1, so the next query syncs even if one already ran this frame, and the new
    // collider can be found at once.
    m_syncedFrame = -1;
}

void PhysicsWorld2D::Remove(Collider2D* c) {
    // The fixtures go immediately, so queries stop finding the collider without a fresh sync. A
    // contact it was part of shows up as an exit in the next Report.
    Unbuild(*c);
    std::erase_if(m_colliders, [c](auto& h) { return !h || h.Get() == c; });
}

void PhysicsWorld2D::Add(Rigidbody2D* b) {
    for (auto& h : m_bodies)
        if (h.Get() == b) return;
    m_bodies.emplace_back(b);
    m_syncedFrame = -1;
}

void PhysicsWorld2D::Remove(Rigidbody2D* b) {
    // Its colliders go back to bodies of their own at the next sync.
    for (auto& h : m_colliders)
        if (h && h->m_builtFor == b) Unbuild(*h);
    // Joints at either end are taken down before the body, because Box2D destroys a body's joints
    // along with it and m_joint would be left dangling. The same reason puts the fixtures above
    // first.
    for (auto& h : m_joints)
        if (h && h->m_joint && (h->GetTransform()->Object()->GetComponent<Rigidbody2D>() == b || h->connectedBody == b))
            UnbuildJoint(*h);
    UnbuildBody(*b);
    std::erase_if(m_bodies, [b](auto& h) { return !h || h.Get() == b; });
    m_syncedFrame = -1;
}

void PhysicsWorld2D::Add(Joint2D* j) {
    for (auto& h : m_joints)
        if (h.Get() == j) return;
    // No sync is forced, as joints do not affect queries. The joint is built at the next sync,
    // which each Step starts with.
    m_joints.emplace_back(j);
}

void PhysicsWorld2D::Remove(Joint2D* j) {
    UnbuildJoint(*j);
    std::erase_if(m_joints, [j](auto& h) { return !h || h.Get() == j; });
}

// Returns a collider to the unbuilt state and can be called when nothing is built. m_onBody may be
// a rigid body's shared body, so fixtures are removed singly and only m_ownBody is destroyed. The
// shared body must still exist at this point.
void PhysicsWorld2D::Unbuild(Collider2D& c) {
    if (c.m_onBody)
        for (b2Fixture* f : c.m_fixtures) c.m_onBody->DestroyFixture(f);
    c.m_fixtures.clear();
    if (c.m_ownBody) m_world->DestroyBody(c.m_ownBody);
    c.m_ownBody = c.m_onBody = nullptr;
    c.m_builtFor = nullptr;
    c.m_builtKey.clear();
}

void PhysicsWorld2D::BuildBody(Rigidbody2D& b) {
    Pose pose = PoseOf(b.GetTransform());
    b2BodyDef def;
    def.type = b.bodyType == RigidbodyType2D::Dynamic ? b2_dynamicBody
               : b.bodyType == RigidbodyType2D::Kinematic ? b2_kinematicBody : b2_staticBody;
    // An unusable position leaves the body at the origin. SyncTransforms moves it once the
    // transform holds a usable pose again.
    if (Usable(pose.p)) def.position = B2(pose.p);
    def.angle = std::isfinite(pose.angle) ? pose.angle : 0.0f;
    def.linearVelocity = B2(b.m_velocity);
    def.angularVelocity = b.m_angularVelocity * kPi / 180.0f;
    b.m_body = m_world->CreateBody(&def);
    // The remembered pose is the transform's, so that the next sync can tell whether someone has
    // moved it since.
    b.m_pose = pose.p;
    b.m_angle = pose.angle;
    b.m_builtType = b.bodyType;
    // Marks the mass as not yet applied, so the mass pass in SyncTransforms runs after the
    // fixtures are in place.
    b.m_builtMass = -1.0f;
}

void PhysicsWorld2D::UnbuildBody(Rigidbody2D& b) {
    if (!b.m_body) return;
    // Velocities are saved before the body is destroyed, so a body that is disabled and enabled
    // again goes on at the speed it had.
    b.m_velocity = G(b.m_body->GetLinearVelocity());
    b.m_angularVelocity = b.m_body->GetAngularVelocity() * 180.0f / kPi;
    m_world->DestroyBody(b.m_body);
    b.m_body = nullptr;
}

// Rebuilds a collider's fixtures from scratch, either on rb's body or, without one, on a static
// body of its own. When rb is given, its m_body must already exist, which SyncTransforms checks.
void PhysicsWorld2D::Build(Collider2D& c, Rigidbody2D* rb) {
    Unbuild(c);
    Transform* t = c.GetTransform();
    b2Body* body = nullptr;
    Pose pose;
    if (rb) {
        body = rb->m_body;
        pose = {G(body->GetPosition()), body->GetAngle()};
    } else {
        pose = PoseOf(t);
        // Nothing is recorded on this path, so m_onBody stays null and the next sync tries again.
        if (!Usable(pose.p) || !std::isfinite(pose.angle)) return;
        b2BodyDef def;
        def.type = b2_staticBody;
        def.position = B2(pose.p);
        def.angle = pose.angle;
        body = c.m_ownBody = m_world->CreateBody(&def);
        c.m_pose = pose.p;
        c.m_angle = pose.angle;
    }
    // The build is recorded before the shape is checked. A collider with an empty or refused shape
    // is therefore not rebuilt at each sync, but waits until its key, body or relative matrix
    // changes.
    c.m_onBody = body;
    c.m_builtFor = rb;
    c.m_builtKey = c.ShapeKey();
    // Takes the collider's local points into the body's frame, with scale and child offset
    // included. For a body at (5, 0) and an unrotated child at (7, 0) with scale 2, local point
    // (1, 1) lands at (4, 2).
    glm::mat4 rel = RigidInverse(pose.p, pose.angle) * t->WorldMatrix();
    c.m_builtRelative = rel;
    Collider2D::Shape shape;
    if (!c.LocalShape(shape)) return;
    auto place = [&rel](glm::vec2 q) { return glm::vec2(rel * glm::vec4(q, 0.0f, 1.0f)); };
    b2FixtureDef fd;
    // A uniform density gives Box2D a centre and inertia that follow from the shapes. The total is
    // then scaled to the component's mass in SyncTransforms.
    fd.density = 1.0f;
    fd.friction = std::isfinite(c.friction) ? c.friction : 0.0f;
    fd.restitution = std::isfinite(c.bounciness) ? c.bounciness : 0.0f;
    fd.isSensor = c.isTrigger;
    // ColliderOf reads this back to get from a fixture to its collider, so the fixture must not
    // outlive the component.
    fd.userData.pointer = reinterpret_cast<uintptr_t>(&c);
    if (shape.circle) {
        // A circle cannot become an ellipse, so the larger axis scale is used: radius 0.5 under
        // scale (2, 3) becomes 1.5.
        float scale = std::max(glm::length(glm::vec2(rel[0])), glm::length(glm::vec2(rel[1])));
        b2CircleShape circle;
        glm::vec2 centre = place(shape.center);
        float r = shape.radius * scale;
        if (!Usable(centre) || !Usable(r) || r <= b2_linearSlop) return;
        circle.m_p = B2(centre);
        circle.m_radius = r;
        fd.shape = &circle;
        c.m_fixtures.push_back(body->CreateFixture(&fd));
    } else {
        for (auto& piece : shape.pieces) {
            std::vector<glm::vec2> pts;
            for (auto& q : piece) pts.push_back(place(q));
            // Checked after placing, because scale can flatten or shrink a piece that was fine in
            // local space. One refused piece does not stop the others.
            if (!UsablePiece(pts)) continue;
            std::vector<b2Vec2> v;
            for (auto& q : pts) v.push_back(B2(q));
            b2PolygonShape poly;
            // Set computes the hull itself, so a mirrored scale that reverses the winding still
            // gives a valid polygon.
            poly.Set(v.data(), static_cast<int32>(v.size()));
            fd.shape = &poly;
            c.m_fixtures.push_back(body->CreateFixture(&fd));
        }
    }
    // Adding fixtures makes Box2D recompute the body's mass from density, so the component's mass
    // has to be applied again.
    if (rb) rb->m_builtMass = -1.0f;
}

// Builds the Box2D joint once the bodies it needs exist. Leaving early keeps m_joint null, and the
// next sync tries again.
void PhysicsWorld2D::BuildJoint(Joint2D& j) {
    auto* own = j.Object()->GetComponent<Rigidbody2D>();
    if (!own || !own->m_body) return;
    Rigidbody2D* other = j.connectedBody.Get();
    if (other && !other->m_body) return;
    // Without a connected body the joint holds on to a static body of the world's.
    b2Body* a = own->m_body;
    b2Body* b = other ? other->m_body : nullptr;
    if (!b) {
        b2BodyDef def;
        b = m_world->CreateBody(&def);  // at the origin: connectedAnchor is a world point
    }
    glm::vec2 worldA = G(a->GetWorldPoint(B2(j.anchor)));
    // With a connected body the anchor is in that body's local space; without one it is already a
    // world point.
    glm::vec2 worldB = other ? G(b->GetWorldPoint(B2(j.connectedAnchor))) : j.connectedAnchor;
    if (!Usable(worldA) || !Usable(worldB)) return;
    if (auto* d = dynamic_cast<DistanceJoint2D*>(&j)) {
        b2DistanceJointDef def;
        def.Initialize(a, b, B2(worldA), B2(worldB));
        // Initialize measured the distance between the two anchors, and an explicit positive
        // distance replaces it. The length used is then written back to the component, and equal
        // minimum and maximum make the joint a rigid rod.
        if (!d->autoConfigureDistance && Usable(d->distance) && d->distance > 0.0f) def.length = d->distance;
        d->distance = def.length;
        def.minLength = def.maxLength = def.length;
        def.collideConnected = j.enableCollision;
        j.m_joint = m_world->CreateJoint(&def);
    } else if (dynamic_cast<FixedJoint2D*>(&j)) {
        b2WeldJointDef def;
        def.Initialize(a, b, B2(worldA));
        def.collideConnected = j.enableCollision;
        j.m_joint = m_world->CreateJoint(&def);
    } else {
        b2RevoluteJointDef def;
        def.Initialize(a, b, B2(worldA));
        def.collideConnected = j.enableCollision;
        j.m_joint = m_world->CreateJoint(&def);
    }
}

void PhysicsWorld2D::UnbuildJoint(Joint2D& j) {
    if (!j.m_joint) return;
    b2Body* b = j.m_joint->GetBodyB();
    // Recognises the empty static body that BuildJoint made for a joint with no connected body. It
    // must be examined before the joint is destroyed, and it goes afterwards because it served
    // this joint alone.
    bool anchorBody = b->GetFixtureList() == nullptr && b->GetType() == b2_staticBody && !j.connectedBody;
    m_world->DestroyJoint(j.m_joint);
    j.m_joint = nullptr;
    if (anchorBody) m_world->DestroyBody(b);
}

// Brings Box2D in line with the components. The order matters: bodies first, since colliders
// attach to them; then colliders, whose fixtures reset the mass; then mass; and last the joints,
// which need the bodies at both ends.
void PhysicsWorld2D::SyncTransforms() {
    m_syncedFrame = GetWorld().GetTime().frameCount;
    std::erase_if(m_colliders, [](auto& h) { return !h; });
    std::erase_if(m_bodies, [](auto& h) { return !h; });
    for (auto& h : m_bodies) {
        Rigidbody2D& b = *h;
        if (!b.IsActiveAndEnabled()) continue;
        // The type is changed in place, which keeps the fixtures and joints already attached.
        if (b.m_body && b.m_builtType != b.bodyType) {
            b.m_body->SetType(b.bodyType == RigidbodyType2D::Dynamic ? b2_dynamicBody
                              : b.bodyType == RigidbodyType2D::Kinematic ? b2_kinematicBody : b2_staticBody);
            b.m_builtType = b.bodyType;
        }
        if (!b.m_body) BuildBody(b);
        Pose pose = PoseOf(b.GetTransform());
        // Step stores the pose it wrote, so a difference here means the transform was moved from
        // outside. The body is then teleported and woken.
        if (!Near(pose, b.m_pose, b.m_angle) && Usable(pose.p) && std::isfinite(pose.angle)) {
            b.m_body->SetTransform(B2(pose.p), pose.angle);
            b.m_body->SetAwake(true);
            b.m_pose = pose.p;
            b.m_angle = pose.angle;
        }
    }
    for (auto& h : m_colliders) {
        Collider2D& c = *h;
        if (!c.IsActiveAndEnabled()) continue;
        // A UI element's transform follows its anchors only when laid out.
        if (auto* rect = c.Object()->GetComponent<RectTransform>()) rect->Layout();
        // Depth and layer are copied so that Query can filter and sort without going back to the
        // object.
        c.m_depth = c.GetTransform()->Position().z;
        c.m_layer = c.Object()->layer;
        Rigidbody2D* rb = c.AttachedRigidbody();
        if (rb && !rb->m_body) rb = nullptr;  // its body comes at the next sync
        bool rebuild = c.m_builtFor != rb || (!c.m_onBody) || c.ShapeKey() != c.m_builtKey;
        Pose pose = rb ? Pose{G(rb->m_body->GetPosition()), rb->m_body->GetAngle()} : PoseOf(c.GetTransform());
        if (!rebuild) {
            // Moving or turning the whole body leaves this relative matrix unchanged. It differs
            // after a scale change or when a child shifts against its body, and those need new
            // fixtures.
            glm::mat4 rel = RigidInverse(pose.p, pose.angle) * c.GetTransform()->WorldMatrix();
            rebuild = !SameMatrix(rel, c.m_builtRelative);
        }
        if (rebuild) {
            Build(c, rb);
        } else if (!rb && c.m_ownBody && !Near(pose, c.m_pose, c.m_angle) && Usable(pose.p) && std::isfinite(pose.angle)) {
            // A collider without a rigid body that has merely moved or turned keeps its fixtures,
            // and its static body is shifted, which is cheaper than a rebuild.
            c.m_ownBody->SetTransform(B2(pose.p), pose.angle);
            c.m_pose = pose.p;
            c.m_angle = pose.angle;
        }
    }
    for (auto& h : m_bodies) {
        Rigidbody2D& b = *h;
        if (!b.m_body || b.m_builtMass == b.mass) continue;
        b2MassData md;
        b.m_body->GetMassData(&md);
        float mass = Usable(b.mass) && b.mass > 0.0f ? b.mass : 1.0f;
        if (md.mass > 0.0f) {
            // Keep the rotational inertia about the centre in step with the new mass.
            float centreI = md.I - md.mass * b2Dot(md.center, md.center);
            centreI *= mass / md.mass;
            md.I = centreI + mass * b2Dot(md.center, md.center);
        }
        md.mass = mass;
        if (b.m_body->GetType() == b2_dynamicBody) b.m_body->SetMassData(&md);
        b.m_builtMass = b.mass;
    }
    std::erase_if(m_joints, [](auto& h) { return !h; });
    for (auto& h : m_joints)
        if (!h->m_joint && h->IsActiveAndEnabled()) BuildJoint(*h);
}

void PhysicsWorld2D::SyncIfStale() {
    // A transform changed after this frame's sync is not seen by later queries in the frame until
    // something forces a sync, such as Physics2D::SyncTransforms.
    if (m_syncedFrame != GetWorld().GetTime().frameCount) SyncTransforms();
}

void PhysicsWorld2D::Step(float dt) {
    // A zero, negative or NaN step is skipped whole, which also protects the divisions by dt
    // further on. Pending forces and moves stay queued.
    if (!(dt > 0.0f) || !std::isfinite(dt)) return;
    SyncTransforms();
    struct Restore {
        Rigidbody2D* b;
        b2Vec2 velocity;
    };
    std::vector<Restore> restore;
    for (auto& h : m_bodies) {
        Rigidbody2D& b = *h;
        if (!b.m_body || !b.IsActiveAndEnabled()) continue;
        b2Body* body = b.m_body;
        body->SetGravityScale(Usable(b.gravityScale) ? b.gravityScale : 1.0f);
        body->SetLinearDamping(Usable(b.drag) && b.drag >= 0.0f ? b.drag : 0.0f);
        body->SetAngularDamping(Usable(b.angularDrag) && b.angularDrag >= 0.0f ? b.angularDrag : 0.0f);
        body->SetFixedRotation(b.freezeRotation);
        if (b.m_force != glm::vec2(0.0f)) body->ApplyForceToCenter(B2(b.m_force), true);
        if (b.m_impulse != glm::vec2(0.0f)) body->ApplyLinearImpulseToCenter(B2(b.m_impulse), true);
        // Cleared once applied, so a lasting push needs AddForce again before each step.
        b.m_force = b.m_impulse = glm::vec2(0.0f);
        if (b.m_move) {
            // Reaches the place in this step; the body's own velocity comes back afterwards.
            restore.push_back({&b, body->GetLinearVelocity()});
            // The velocity is chosen to cover the distance in one step: 0.5 units with dt = 0.02
            // gives 25 units per second. Moving by velocity lets the body meet others on the way,
            // unlike SetTransform.
            body->SetLinearVelocity(B2((*b.m_move - G(body->GetPosition())) / dt));
            body->SetAwake(true);
            b.m_move.reset();
        }
    }
    // Passed in before each step, so a change to gravity acts from the next step on. An unusable
    // value means no gravity.
    m_world->SetGravity(Usable(gravity) ? B2(gravity) : b2Vec2(0.0f, 0.0f));
    m_world->Step(dt, 8, 3);
    // This overwrites whatever the solver did to the velocity of a moved body during the step.
    for (auto& r : restore)
        if (r.b->m_body) r.b->m_body->SetLinearVelocity(r.velocity);
    for (auto& h : m_bodies) {
        Rigidbody2D& b = *h;
        if (!b.m_body || !b.IsActiveAndEnabled() || b.m_body->GetType() == b2_staticBody) continue;
        Transform* t = b.GetTransform();
        glm::vec2 p = G(b.m_body->GetPosition());
        float angle = b.m_body->GetAngle();
        // The transform keeps its own z, which physics does not know and queries use as depth.
        t->SetPosition(glm::vec3(p, t->Position().z));
        glm::quat world = glm::angleAxis(angle, glm::vec3(0.0f, 0.0f, 1.0f));
        // The parent's rotation is divided out so that the world rotation equals the body's angle
        // about z. Any tilt out of the plane is replaced.
        t->localRotation = t->Parent() ? glm::inverse(t->Parent()->Rotation()) * world : world;
        // What the transform reads now, so that rounding is not taken for a move.
        Pose read = PoseOf(t);
        b.m_pose = read.p;
        b.m_angle = read.angle;
    }
    BreakJoints(dt);
    Report();
}

// Records each joint's reaction force for this step and removes those above their breakForce.
// Broken ones are collected first, because the receivers called below may add or remove joints
// while m_joints would still be being walked.
void PhysicsWorld2D::BreakJoints(float dt) {
    std::vector<Handle<Joint2D>> broken;
    for (auto& h : m_joints) {
        if (!h || !h->m_joint) continue;
        h->m_reaction = G(h->m_joint->GetReactionForce(1.0f / dt));
        if (glm::length(h->m_reaction) > h->breakForce) broken.push_back(h);
    }
    for (auto& h : broken) {
        if (!h) continue;
        // The Box2D joint is gone before receivers are told, and the handle is tested again
        // afterwards because a receiver may have destroyed the component.
        UnbuildJoint(*h);
        Joint2D* j = h.Get();
        SendContact<Contact2DReceiver>(j->Object(), [j](Contact2DReceiver& r) { r.OnJointBreak2D(j); });
        if (h) GetWorld().Destroy(h.Get());
    }
}

// Turns Box2D's current contacts into enter, stay and exit calls by comparing them with the pairs
// of the previous step.
void PhysicsWorld2D::Report() {
    std::vector<Pair> now;
    for (b2Contact* ct = m_world->GetContactList(); ct; ct = ct->GetNext()) {
        if (!ct->IsTouching() || !ct->IsEnabled()) continue;
        Collider2D* a = ColliderOf(ct->GetFixtureA());
        Collider2D* b = ColliderOf(ct->GetFixtureB());
        if (!a || !b || a == b) continue;
        Pair p;
        b2WorldManifold wm;
        ct->GetWorldManifold(&wm);
        // Sensor contacts carry no manifold points, so their point stays zero. Trigger callbacks
        // pass only the other collider and do not use it.
        glm::vec2 normal = G(wm.normal), point = ct->GetManifold()->pointCount > 0 ? G(wm.points[0]) : glm::vec2(0.0f);
        b2Body* ba = ct->GetFixtureA()->GetBody();
        b2Body* bb = ct->GetFixtureB()->GetBody();
        glm::vec2 rel = G(bb->GetLinearVelocityFromWorldPoint(B2(point)) - ba->GetLinearVelocityFromWorldPoint(B2(point)));
        // Box2D may list a pair either way round. Putting the older collider first gives a stable
        // key, and the normal and velocity flip with it to keep their meaning from a to b.
        if (b->m_order < a->m_order) {
            std::swap(a, b);
            normal = -normal;
            rel = -rel;
        }
        p.a = a->m_order;
        p.b = b->m_order;
        p.ca = a;
        p.cb = b;
        p.trigger = ct->GetFixtureA()->IsSensor() || ct->GetFixtureB()->IsSensor();
        p.point = point;
        p.normal = normal;
        p.relative = rel;
        now.push_back(p);
    }
    auto less = [](const Pair& x, const Pair& y) { return x.a != y.a ? x.a < y.a : x.b < y.b; };
    // Sorting brings equal pairs together for the unique call below, and stability keeps the first
    // contact found as the one whose point and normal are reported.
    std::stable_sort(now.begin(), now.end(), less);
    // Several pieces of one pair touch once.
    now.erase(std::unique(now.begin(), now.end(), [](const Pair& x, const Pair& y) { return x.a == y.a && x.b == y.b; }),
              now.end());

    enum class Moment { Enter, Stay, Exit };
    struct Event {
        Moment moment;
        Pair pair;
    };
    std::vector<Event> events;
    // Merges two sorted lists. With (1,2), (1,3) touching before and (1,3), (2,4) now, the result
    // is exit for (1,2), stay for (1,3) and enter for (2,4). An exit carries the point and normal
    // stored at the last touch.
    size_t i = 0, j = 0;
    while (i < m_touching.size() || j < now.size()) {
        if (j == now.size() || (i < m_touching.size() && less(m_touching[i], now[j]))) events.push_back({Moment::Exit, m_touching[i++]});
        else if (i == m_touching.size() || less(now[j], m_touching[i])) events.push_back({Moment::Enter, now[j++]});
        else {
            events.push_back({Moment::Stay, now[j]});
            ++i, ++j;
        }
    }
    // The new state is stored before any receiver runs, and events holds copies, so callbacks may
    // enable, disable or destroy colliders without disturbing this loop.
    m_touching = std::move(now);

    for (auto& ev : events) {
        const Pair& p = ev.pair;
        for (int side = 0; side < 2; ++side) {
            // Looked up afresh for each side, as an earlier callback may have destroyed a
            // collider. A missing self is skipped, while a missing other is passed on as null, so
            // exit receivers must allow for that.
            Collider2D* self = side == 0 ? p.ca.Get() : p.cb.Get();
            Collider2D* other = side == 0 ? p.cb.Get() : p.ca.Get();
            if (!self) continue;
            for (auto& o : ContactObjects(self)) {
                if (p.trigger) {
                    SendContact<Contact2DReceiver>(o.Get(), [&](Contact2DReceiver& r) {
                        if (ev.moment == Moment::Enter) r.OnTriggerEnter2D(other);
                        else if (ev.moment == Moment::Stay) r.OnTriggerStay2D(other);
                        else r.OnTriggerExit2D(other);
                    });
                    continue;
                }
                Collision2D c;
                c.other = other ? other->Object() : nullptr;
                c.collider = other;
                c.point = p.point;
                // The normal points from the other collider to this one.
                c.normal = side == 0 ? -p.normal : p.normal;
                // Each side sees the other's velocity minus its own. If a rests and b moves at
                // (-3, 0), a is given (-3, 0) and b is given (3, 0).
                c.relativeVelocity = side == 0 ? p.relative : -p.relative;
                SendContact<Contact2DReceiver>(o.Get(), [&](Contact2DReceiver& r) {
                    if (ev.moment == Moment::Enter) r.OnCollisionEnter2D(c);
                    else if (ev.moment == Moment::Stay) r.OnCollisionStay2D(c);
                    else r.OnCollisionExit2D(c);
                });
            }
        }
    }
}

// ---------------------------------------------------------------- queries

namespace {
class Collect : public b2QueryCallback {
public:
    std::vector<b2Fixture*>* found = nullptr;
    bool ReportFixture(b2Fixture* f) override {
        found->push_back(f);
        // Returning true tells Box2D to go on; false would end the search at the first fixture.
        return true;
    }
};
}  // namespace

// Shared path of the overlap queries: Box2D finds fixtures by bounding box, test checks the real
// shape, then layer and depth filter the colliders. lo and hi must enclose the tested shape, or
// matches are lost. A layerMask of 5 accepts layers 0 and 2.
template <class Test>
std::vector<Collider2D*> PhysicsWorld2D::Query(glm::vec2 lo, glm::vec2 hi, const QueryFilter2D& f, Test&& test) {
    std::vector<Collider2D*> out;
    if (!Usable(lo) || !Usable(hi)) return out;
    SyncIfStale();
    // Scratch kept between queries: a query allocates only its answer.
    m_found.clear();
    Collect cb;
    cb.found = &m_found;
    b2AABB box;
    box.lowerBound = B2(lo);
    box.upperBound = B2(hi);
    m_world->QueryAABB(&cb, box);
    out.reserve(m_found.size());
    for (b2Fixture* fx : m_found) {
        // The shape test first: it rejects most of what the boxes find.
        if (!test(fx)) continue;
        Collider2D* c = ColliderOf(fx);
        // A collider built from several pieces can match several times but is listed once.
        if (!c || std::find(out.begin(), out.end(), c) != out.end()) continue;
        // Layer and depth as the last sync saw them, as the shapes are; only enabled
        // colliders have fixtures.
        if (c->m_layer < 0 || c->m_layer > 31 || !(static_cast<unsigned>(f.layerMask) & (1u << c->m_layer))) continue;
        // The negated form also refuses a NaN depth.
        if (!(c->m_depth >= f.minDepth && c->m_depth <= f.maxDepth)) continue;
        out.push_back(c);
    }
    if (out.size() > 1)
        std::sort(out.begin(), out.end(), [](const Collider2D* a, const Collider2D* b) {
            // Lowest depth comes first, and creation order settles ties, so results do not depend
            // on the order Box2D found them in. First relies on this to pick its single answer.
            return a->m_depth != b->m_depth ? a->m_depth < b->m_depth : a->m_order < b->m_order;
        });
    return out;
}

std::vector<Collider2D*> PhysicsWorld2D::OverlapPointAll(glm::vec2 p, const QueryFilter2D& f) {
    return Query(p, p, f, [p](b2Fixture* fx) { return fx->TestPoint(B2(p)); });
}

std::vector<Collider2D*> PhysicsWorld2D::OverlapCircleAll(glm::vec2 center, float radius, const QueryFilter2D& f) {
    // A radius of zero is allowed; a negative or unusable one gives an empty result.
    if (!Usable(radius) || radius < 0.0f) return {};
    b2CircleShape circle;
    circle.m_p = B2(center);
    circle.m_radius = radius;
    // The circle is already in world coordinates, so its own transform is the identity, while the
    // fixture's shape is placed by its body.
    b2Transform identity;
    identity.SetIdentity();
    return Query(center - glm::vec2(radius), center + glm::vec2(radius), f, [&](b2Fixture* fx) {
        for (int32 i = 0; i < fx->GetShape()->GetChildCount(); ++i)
            if (b2TestOverlap(&circle, 0, fx->GetShape(), i, identity, fx->GetBody()->GetTransform())) return true;
        return false;
    });
}

std::vector<Collider2D*> PhysicsWorld2D::OverlapBoxAll(glm::vec2 center, glm::vec2 size, float angle, const QueryFilter2D& f) {
    if (!Usable(size) || !Usable(angle) || !Usable(center) || size.x <= 0.0f || size.y <= 0.0f) return {};
    b2PolygonShape box;
    box.SetAsBox(size.x * 0.5f, size.y * 0.5f, B2(center), angle * kPi / 180.0f);
    b2Transform identity;
    identity.SetIdentity();
    // Half the diagonal reaches the corners at any angle, so the search box need not depend on the
    // rotation. Size (6, 8) gives a reach of 5.
    glm::vec2 reach(glm::length(size) * 0.5f);
    return Query(center - reach, center + reach, f, [&](b2Fixture* fx) {
        for (int32 i = 0; i < fx->GetShape()->GetChildCount(); ++i)
            if (b2TestOverlap(&box, 0, fx->GetShape(), i, identity, fx->GetBody()->GetTransform())) return true;
        return false;
    });
}

// ---------------------------------------------------------------- shortcuts

namespace {
// Gives the static shortcuts below a clear exception instead of a null dereference when there is
// no instance.
PhysicsWorld2D* W() {
    PhysicsWorld2D* w = PhysicsWorld2D::Instance();
    if (!w) throw std::runtime_error("no world is running");
    return w;
}
Collider2D* First(std::vector<Collider2D*> all) { return all.empty() ? nullptr : all.front(); }
}  // namespace

glm::vec2 Physics2D::Gravity() { return W()->gravity; }
void Physics2D::SetGravity(glm::vec2 g) { W()->gravity = g; }
Collider2D* Physics2D::OverlapPoint(glm::vec2 p, const QueryFilter2D& f) { return First(W()->OverlapPointAll(p, f)); }
std::vector<Collider2D*> Physics2D::OverlapPointAll(glm::vec2 p, const QueryFilter2D& f) { return W()->OverlapPointAll(p, f); }
Collider2D* Physics2D::OverlapCircle(glm::vec2 c, float r, const QueryFilter2D& f) { return First(W()->OverlapCircleAll(c, r, f)); }
std::vector<Collider2D*> Physics2D::OverlapCircleAll(glm::vec2 c, float r, const QueryFilter2D& f) {
    return W()->OverlapCircleAll(c, r, f);
}
Collider2D* Physics2D::OverlapBox(glm::vec2 c, glm::vec2 s, float a, const QueryFilter2D& f) { return First(W()->OverlapBoxAll(c, s, a, f)); }
std::vector<Collider2D*> Physics2D::OverlapBoxAll(glm::vec2 c, glm::vec2 s, float a, const QueryFilter2D& f) {
    return W()->OverlapBoxAll(c, s, a, f);
}
// Syncs at once, even if this frame has been synced, so that transforms moved a moment ago count
// in the next query.
void Physics2D::SyncTransforms() { W()->SyncTransforms(); }

}  // namespace lumo::engine
