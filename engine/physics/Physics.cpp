/*
 * Answers ray casts and overlap queries by testing the enabled colliders one after another, with
 * no spatial index. Colliders join and leave a shared list as they are enabled and disabled; the
 * Physics queries walk that list, filter by layer and then ask each collider for a hit or a world
 * shape. Rays against a mesh test its triangles, whereas overlaps use the box from WorldShape.
 */
#include "engine/physics/Physics.h"

#include <algorithm>
#include <cmath>

#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/render/EnabledList.h"
#include "engine/render/Renderer.h"

namespace lumo::engine {
namespace {

EnabledList<Collider>& Colliders() {
    static EnabledList<Collider> list;
    return list;
}

// Bit n of the mask admits layer n: mask 5 admits layers 0 and 2, and -1 admits 0 to 31. The range
// test comes first because shifting by a negative count or by 32 is undefined.
bool OnLayers(const Component* c, int mask) {
    const int layer = c->Object()->layer;
    return layer >= 0 && layer < 32 && (static_cast<unsigned>(mask) & (1u << layer)) != 0;
}

}  // namespace

void Collider::OnEnabled() { Colliders().Add(this); }
void Collider::OnDisabled() { Colliders().Remove(this); }
std::vector<Collider*> Collider::All() { return Colliders().Live(); }

void MeshCollider::OnCreated() {
    // A mesh that is already set wins over the filter's.
    if (!sharedMesh)
        if (auto* filter = Object()->GetComponent<MeshFilter>()) sharedMesh = filter->mesh.Get();
}

std::optional<RaycastHit> MeshCollider::Raycast(const Ray& ray, float maxDistance) const {
    const Mesh* mesh = sharedMesh.Get();
    if (!mesh) return std::nullopt;
    const glm::mat4 m = GetTransform()->WorldMatrix();
    std::optional<RaycastHit> best;
    const glm::vec3 dir = ray.direction;
    for (size_t t = 0; t + 2 < mesh->triangles.size(); t += 3) {
        if (!mesh->ValidTriangle(t)) continue;
        const int ia = mesh->triangles[t], ib = mesh->triangles[t + 1], ic = mesh->triangles[t + 2];
        // Vertices go to world space first, so distance and normal need no conversion back from a
        // scaled or turned object.
        const glm::vec3 a = glm::vec3(m * glm::vec4(mesh->vertices[ia], 1.0f));
        const glm::vec3 b = glm::vec3(m * glm::vec4(mesh->vertices[ib], 1.0f));
        const glm::vec3 c = glm::vec3(m * glm::vec4(mesh->vertices[ic], 1.0f));
        const glm::vec3 e1 = b - a, e2 = c - a;
        const glm::vec3 n = glm::cross(e1, e2);
        // The normal must point against the ray. Written as a negation so that a NaN result is
        // skipped too.
        if (!(glm::dot(n, dir) < 0.0f)) continue;  // back face, or edge-on
        // Moller-Trumbore.
        const glm::vec3 p = glm::cross(dir, e2);
        const float det = glm::dot(e1, p);
        if (det == 0.0f || !std::isfinite(det)) continue;
        const float inv = 1.0f / det;
        const glm::vec3 s = ray.origin - a;
        // u and v are the weights of corners b and c, leaving 1 - u - v for a. A hit with u = 0.25
        // and v = 0.5 weighs a by 0.25; the texture coordinate below uses the same weights.
        const float u = glm::dot(s, p) * inv;
        if (u < 0.0f || u > 1.0f) continue;
        const glm::vec3 q = glm::cross(s, e1);
        const float v = glm::dot(dir, q) * inv;
        if (v < 0.0f || u + v > 1.0f) continue;
        const float d = glm::dot(e2, q) * inv;
        // Drops hits behind the origin, beyond the limit or no nearer than the best so far, so the
        // earlier triangle wins a tie.
        if (!(d >= 0.0f) || d > maxDistance || (best && d >= best->distance)) continue;
        RaycastHit hit;
        hit.collider = this;
        hit.distance = d;
        hit.point = ray.origin + dir * d;
        hit.normal = glm::normalize(n);
        hit.triangleIndex = static_cast<int>(t / 3);
        // Only a mesh with one uv per vertex can be indexed by vertex number here; otherwise the
        // coordinate stays zero.
        if (mesh->uv.size() == mesh->vertices.size())
            hit.textureCoord = mesh->uv[ia] * (1.0f - u - v) + mesh->uv[ib] * u + mesh->uv[ic] * v;
        best = hit;
    }
    return best;
}

std::optional<RaycastHit> Collider::Raycast(const Ray& ray, float maxDistance) const {
    glm::vec3 normal;
    auto d = RayEnter(WorldShape(), ray, maxDistance, &normal);
    if (!d) return std::nullopt;
    RaycastHit hit;
    hit.collider = const_cast<Collider*>(this);
    hit.distance = *d;
    hit.point = ray.GetPoint(*d);
    hit.normal = normal;
    return hit;
}

Shape3D MeshCollider::WorldShape() const {
    const Transform* t = GetTransform();
    const Mesh* mesh = sharedMesh.Get();
    Bounds b = mesh ? mesh->bounds : Bounds{};
    // The absolute value keeps half extents positive under mirroring: scale (2, -1, 1) with size
    // (1, 4, 2) gives (1, 2, 1).
    return Shape3D::Box(glm::vec3(t->WorldMatrix() * glm::vec4(b.center, 1.0f)), glm::mat3_cast(t->Rotation()),
                        glm::abs(t->LossyScale() * b.size) * 0.5f);
}

namespace {
std::vector<Collider*> Overlapping(const Shape3D& query, int layerMask) {
    std::vector<Collider*> out;
    for (Collider* c : Collider::All())
        if (OnLayers(c, layerMask) && Overlap(c->WorldShape(), query)) out.push_back(c);
    return out;
}
bool Usable(glm::vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
}  // namespace

std::vector<Collider*> Physics::OverlapSphere(glm::vec3 center, float radius, int layerMask) {
    // The negated comparison also refuses a NaN radius; zero is accepted.
    if (!Usable(center) || !(radius >= 0.0f) || !std::isfinite(radius)) return {};
    return Overlapping(Shape3D::Sphere(center, radius), layerMask);
}

std::vector<Collider*> Physics::OverlapBox(glm::vec3 center, glm::vec3 half, const glm::quat& rotation, int layerMask) {
    if (!Usable(center) || !Usable(half)) return {};
    // A quaternion of zero length cannot be normalized, so it counts as no rotation.
    glm::quat q = glm::length(rotation) > 0.0f ? glm::normalize(rotation) : glm::quat(1, 0, 0, 0);
    return Overlapping(Shape3D::Box(center, glm::mat3_cast(q), glm::abs(half)), layerMask);
}

std::vector<RaycastHit> Physics::RaycastAll(const Ray& ray, float maxDistance, int layerMask) {
    std::vector<RaycastHit> hits;
    if (!(glm::length(ray.direction) > 0.0f)) return hits;
    Ray r = ray;
    // With a unit direction, distances are in world units: for direction (0, 0, 2), a surface 6
    // units away reports 6, not 3, and maxDistance is measured likewise.
    r.direction = glm::normalize(ray.direction);
    for (Collider* c : Collider::All()) {
        if (!OnLayers(c, layerMask)) continue;
        if (auto hit = c->Raycast(r, maxDistance)) hits.push_back(*hit);
    }
    // The stable sort leaves hits at equal distance in the order their colliders were enabled,
    // which also decides which one Raycast returns.
    std::stable_sort(hits.begin(), hits.end(), [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
    return hits;
}

std::optional<RaycastHit> Physics::Raycast(const Ray& ray, float maxDistance, int layerMask) {
    auto hits = RaycastAll(ray, maxDistance, layerMask);
    if (hits.empty()) return std::nullopt;
    return hits.front();
}

}  // namespace lumo::engine
