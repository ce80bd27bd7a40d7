/*
 * Tests world-space spheres and turned boxes against each other and against rays. Overlap picks
 * the test by the two kinds and gives a point and a normal from b to a, while RayEnter gives a
 * distance and the normal of the surface met. The functions keep no state and work only on the
 * shapes passed in. They rely on boxes having perpendicular unit axes and on half extents and
 * radii that are not negative.
 */
#include "engine/physics/Shape3D.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lumo::engine {
namespace {

// The point of box `b` nearest to `p`.
glm::vec3 Closest(const Shape3D& b, glm::vec3 p) {
    // Measures `p` along each box axis and clamps to the half extent: 3 along an axis of half
    // extent 1 becomes 1. A point inside the box comes back as itself, give or take rounding.
    glm::vec3 d = p - b.center, q = b.center;
    for (int i = 0; i < 3; ++i) {
        float t = std::clamp(glm::dot(d, b.axes[i]), -b.half[i], b.half[i]);
        q += t * b.axes[i];
    }
    return q;
}

std::optional<ShapeContact> SphereSphere(const Shape3D& a, const Shape3D& b) {
    glm::vec3 d = a.center - b.center;
    float len = glm::length(d), r = a.radius + b.radius;
    // Written as a negated test so that a NaN length counts as apart. Equality passes, so touching
    // is a contact.
    if (!(len <= r)) return std::nullopt;
    // Centres that coincide give no direction, and dividing by the length would give NaN; straight
    // up is taken instead.
    glm::vec3 n = len > 1e-6f ? d / len : glm::vec3(0, 1, 0);
    return ShapeContact{b.center + n * b.radius, n};
}

// Sphere `s` against box `b`; the normal points from the box to the sphere.
std::optional<ShapeContact> SphereBox(const Shape3D& s, const Shape3D& b) {
    glm::vec3 q = Closest(b, s.center);
    glm::vec3 d = s.center - q;
    float len = glm::length(d);
    if (!(len <= s.radius)) return std::nullopt;
    // A length near zero means the nearest point is the centre itself, so there is no direction to
    // normalise.
    if (len > 1e-6f) return ShapeContact{q, d / len};
    // The centre is inside: out through the nearest face.
    glm::vec3 local = glm::transpose(b.axes) * (s.center - b.center);
    int best = 0;
    float depth = std::numeric_limits<float>::infinity();
    // Finds the face with the least way out. With half extents (2, 1, 1) and the centre at (1.5,
    // 0, 0), the ways are 0.5, 1 and 1, so x wins and its sign picks the face.
    for (int i = 0; i < 3; ++i)
        if (b.half[i] - std::fabs(local[i]) < depth) depth = b.half[i] - std::fabs(local[i]), best = i;
    glm::vec3 n = b.axes[best] * (local[best] < 0.0f ? -1.0f : 1.0f);
    return ShapeContact{s.center, n};
}

// Separating axes of two turned boxes; the normal is the axis of least overlap, from b to a.
std::optional<ShapeContact> BoxBox(const Shape3D& a, const Shape3D& b) {
    // Two boxes are apart exactly when some axis separates them, and these 15 suffice: three face
    // axes of each box and the nine cross products of their edges.
    glm::vec3 t = a.center - b.center;
    glm::vec3 axes[15];
    int n = 0;
    for (int i = 0; i < 3; ++i) axes[n++] = a.axes[i];
    for (int i = 0; i < 3; ++i) axes[n++] = b.axes[i];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) axes[n++] = glm::cross(a.axes[i], b.axes[j]);
    float least = std::numeric_limits<float>::infinity();
    glm::vec3 normal(0, 1, 0);
    for (glm::vec3 ax : axes) {
        float len = glm::length(ax);
        if (len < 1e-5f) continue;  // parallel edges: the face axes decide
        ax /= len;
        // `ra` and `rb` are how far each box reaches along the axis from its centre. Reaches of 1
        // and 2 with centres 2.5 apart overlap by 0.5; 3.5 apart gives -0.5, and one such axis
        // ends the test.
        float ra = 0, rb = 0;
        for (int i = 0; i < 3; ++i) {
            ra += a.half[i] * std::fabs(glm::dot(a.axes[i], ax));
            rb += b.half[i] * std::fabs(glm::dot(b.axes[i], ax));
        }
        float dist = glm::dot(t, ax);
        float overlap = ra + rb - std::fabs(dist);
        if (!(overlap >= 0.0f)) return std::nullopt;
        // Strictly less, so on a tie the earlier axis stays, and the face axes come before the
        // edge ones.
        if (overlap < least) {
            least = overlap;
            normal = dist < 0.0f ? -ax : ax;
        }
    }
    // Halfway between the nearest points of each box to the other's centre.
    glm::vec3 p = (Closest(a, b.center) + Closest(b, a.center)) * 0.5f;
    return ShapeContact{p, normal};
}

}  // namespace

Shape3D Shape3D::Sphere(glm::vec3 c, float r) {
    Shape3D s;
    s.kind = Kind::Sphere;
    s.center = c;
    s.radius = r;
    return s;
}

Shape3D Shape3D::Box(glm::vec3 c, const glm::mat3& axes, glm::vec3 half) {
    Shape3D s;
    s.kind = Kind::Box;
    s.center = c;
    s.axes = axes;
    s.half = half;
    return s;
}

std::optional<ShapeContact> Overlap(const Shape3D& a, const Shape3D& b) {
    using K = Shape3D::Kind;
    if (a.kind == K::Sphere && b.kind == K::Sphere) return SphereSphere(a, b);
    if (a.kind == K::Sphere) return SphereBox(a, b);
    if (b.kind == K::Sphere) {
        // SphereBox wants the sphere first, so the arguments are swapped and the normal is turned
        // back to point from b to a.
        auto c = SphereBox(b, a);
        if (c) c->normal = -c->normal;
        return c;
    }
    return BoxBox(a, b);
}

std::optional<float> RayEnter(const Shape3D& s, const Ray& ray, float maxDistance, glm::vec3* normal) {
    if (s.kind == Shape3D::Kind::Sphere) {
        // Solves the sphere's quadratic with its leading factor taken as 1, which holds only for a
        // unit direction. From x -5 along +x at a sphere of radius 1 around 0: b = -5, c = 24,
        // disc = 1, so d = 5 - 1 = 4.
        glm::vec3 m = ray.origin - s.center;
        float b = glm::dot(m, ray.direction), c = glm::dot(m, m) - s.radius * s.radius;
        if (c <= 0.0f) return std::nullopt;  // inside
        float disc = b * b - c;
        // With the origin outside, a positive `b` means the ray points away; a negative `disc`
        // means its line misses the sphere.
        if (b > 0.0f || disc < 0.0f) return std::nullopt;
        float d = -b - std::sqrt(disc);
        if (!(d >= 0.0f) || d > maxDistance) return std::nullopt;
        if (normal) *normal = glm::normalize(ray.origin + ray.direction * d - s.center);
        return d;
    }
    // Slabs in the box's own axes.
    glm::vec3 o = glm::transpose(s.axes) * (ray.origin - s.center);
    glm::vec3 dir = glm::transpose(s.axes) * ray.direction;
    float enter = -std::numeric_limits<float>::infinity(), leave = std::numeric_limits<float>::infinity();
    int face = -1;
    float faceSign = 1.0f;
    for (int i = 0; i < 3; ++i) {
        // Parallel to this pair of faces, the ray can never cross them: it misses if it starts
        // outside them, otherwise they set no limit. This also avoids dividing by zero.
        if (std::fabs(dir[i]) < 1e-12f) {
            if (o[i] < -s.half[i] || o[i] > s.half[i]) return std::nullopt;
            continue;
        }
        float t1 = (-s.half[i] - o[i]) / dir[i], t2 = (s.half[i] - o[i]) / dir[i];
        float sign = -1.0f;
        // Going along +axis, the ray enters by the face at -half, so the normal's sign is -1;
        // going the other way, the distances swap and so does the sign.
        if (t1 > t2) std::swap(t1, t2), sign = 1.0f;
        if (t1 > enter) enter = t1, face = i, faceSign = sign;
        leave = std::min(leave, t2);
    }
    // The ray is in the box from the last entry to the first exit, so an entry after the exit is a
    // miss. A negative entry means it started inside or past the box, and no face at all means a
    // zero direction.
    if (face < 0 || enter > leave || enter < 0.0f || enter > maxDistance) return std::nullopt;
    if (normal) *normal = s.axes[face] * faceSign;
    return enter;
}

}  // namespace lumo::engine
