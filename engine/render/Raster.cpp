/*
 * Rasterises triangles and quads into four-byte pixels, running one built-in program per pixel.
 * Triangles are clipped at the near plane, moved to screen space and walked over their bounding
 * box. Quads first try a faster route for axis-aligned rectangles: one step works out the bounds
 * and texture mapping, another draws rows from that, and programs simple enough have their rows
 * shared out in bands. A quad that does not fit falls back to two triangles. Both routes have to
 * agree on which pixels are covered and on the arithmetic, or the choice of route would show.
 */
#include "engine/render/Raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include <emmintrin.h>

#include "engine/bundles/Material.h"
#include "engine/render/RasterWide.h"
#include "engine/render/RowBands.h"
#include "engine/render/Sampler.h"
#include "engine/render/Shader.h"

namespace lumo::engine {
namespace {

// While false, DrawQuad and DrawQuads send everything through the triangle code.
bool g_rectPath = true;

TexelView ViewOf(const Texture* t) { return t ? t->View() : TexelView{}; }

// One blend factor of the engine's numbering for one channel.
inline float Factor(int code, float srcA, float dstA, float srcC, float dstC) {
    // Code 9 and other unlisted values count as one. With codes 5 and 10, a source alpha of 0.25
    // weighs the source by 0.25 and the destination by 0.75.
    switch (code) {
        case 0: return 0.0f;
        case 1: return 1.0f;
        case 2: return dstC;
        case 3: return srcC;
        case 4: return 1.0f - dstC;
        case 5: return srcA;
        case 6: return 1.0f - srcC;
        case 7: return dstA;
        case 8: return 1.0f - dstA;
        case 10: return 1.0f - srcA;
        default: return 1.0f;
    }
}

// NaN fails both comparisons and then x == x, so it ends up as 0.
inline float Clamp01(float x) { return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : (x == x ? x : 0.0f)); }

// Fixed light of the bump-mapped shading, toward the light, world space.
const glm::vec3 kLight = glm::normalize(glm::vec3(-0.4f, 0.6f, -1.0f));

// The built-in program for one pixel; false when it discards.
inline bool Shade(const Program& p, float u, float v, const float* vertexColor, const glm::vec3& normal, uint8_t* dst) {
    float c[4];
    if (p.sourceMode) {
        Sample(p.base, u, v, c);
        float r[4];
        // Only the alpha of the second texture is used; its colour is dropped.
        Sample(p.renderAlpha, u, v, r);
        c[3] *= r[3];
    } else if (p.hasBase) {
        Sample(p.base, u, v, c);
    } else {
        c[0] = c[1] = c[2] = c[3] = 1.0f;
    }
    if (p.hasMask) {
        float m[4];
        Sample(p.mask, u, v, m);
        c[3] *= m[3];
    }
    // The vertex colour replaces the material's colour; the two are not multiplied.
    const float* col = p.vertexColor ? vertexColor : &p.color[0];
    c[0] *= col[0];
    c[1] *= col[1];
    c[2] *= col[2];
    c[3] *= col[3];
    // factorA scales the colour channels and leaves alpha alone; alpha has its own factor.
    c[0] *= p.factorA;
    c[1] *= p.factorA;
    c[2] *= p.factorA;
    c[3] *= p.alpha;
    // Tested before clamping. With a cutoff of 0 a fully transparent pixel still passes, so the
    // caller may write its depth.
    if (c[3] < p.cutoff) return false;
    if (p.hasBump) {
        float b[4];
        Sample(p.bump, u, v, b);
        glm::vec3 n = glm::length(normal) > 0.0f ? glm::normalize(normal) : glm::vec3(0, 0, -1);
        // The helper axis must not be almost parallel to the normal, or the cross product below
        // would shrink toward zero; a normal along y therefore uses x.
        glm::vec3 up = std::fabs(n.y) < 0.99f ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0);
        glm::vec3 t = glm::normalize(glm::cross(up, n));
        glm::vec3 bt = glm::cross(n, t);
        // Stored channels run from 0 to 1 and stand for components from -1 to 1, so 0.5 means
        // none.
        glm::vec3 ts(b[0] * 2.0f - 1.0f, b[1] * 2.0f - 1.0f, b[2] * 2.0f - 1.0f);
        glm::vec3 shaded = t * ts.x + bt * ts.y + n * ts.z;
        if (glm::length(shaded) > 0.0f) shaded = glm::normalize(shaded);
        // Surfaces turned away from the light keep 0.35 of their colour; one facing it fully gets
        // 1.
        const float light = 0.35f + 0.65f * std::max(0.0f, glm::dot(shaded, kLight));
        c[0] *= light;
        c[1] *= light;
        c[2] *= light;
    }
    for (float& x : c) x = Clamp01(x);
    // Read before anything is written, because the blend of a later channel still needs the old
    // destination alpha.
    const float d[4] = {kByteToFloat.v[dst[0]], kByteToFloat.v[dst[1]], kByteToFloat.v[dst[2]], kByteToFloat.v[dst[3]]};
    if (p.blendSrc == 1 && p.blendDst == 0) {
        for (int i = 0; i < 4; ++i) dst[i] = ToByte(c[i]);
        return true;
    }
    for (int i = 0; i < 4; ++i) {
        // Alpha is blended by the same rule as colour: with codes 5 and 10, alpha 0.5 over 1 gives
        // 0.5 * 0.5 + 1 * 0.5 = 0.75.
        const float out = c[i] * Factor(p.blendSrc, c[3], d[3], c[i], d[i]) + d[i] * Factor(p.blendDst, c[3], d[3], c[i], d[i]);
        dst[i] = ToByte(out);
    }
    return true;
}

// The program without source mode, mask or bump, blending with codes 0, 1, 5 or
// 10: the same arithmetic as Shade in the same order, without its branches.
bool IsPlain(const Program& p) {
    // These four factors depend on source alpha at most, so one number serves all four lanes. The
    // other codes look at the destination or at the channel itself and need Factor.
    auto simple = [](int c) { return c == 0 || c == 1 || c == 5 || c == 10; };
    return !p.sourceMode && !p.hasMask && !p.hasBump && simple(p.blendSrc) && simple(p.blendDst);
}

// Codes outside the four that IsPlain admits would come out as 0, so call it only for plain
// programs.
inline float PlainFactor(int code, float srcA) {
    return code == 5 ? srcA : (code == 10 ? 1.0f - srcA : (code == 1 ? 1.0f : 0.0f));
}

// Does no range check: x and y must already lie inside the view, as the taps or a clamp provide.
inline __m128 TexelPs(const TexelView& t, int x, int y) {
    const uint8_t* q = t.data + (static_cast<size_t>(y) * static_cast<size_t>(t.width) + static_cast<size_t>(x)) * 4;
    return _mm_setr_ps(kByteToFloat.v[q[t.order.r]], kByteToFloat.v[q[t.order.g]], kByteToFloat.v[q[t.order.b]],
                       kByteToFloat.v[q[t.order.a]]);
}

// Sample() four channels at once, with the same arithmetic.
inline void SamplePs(const TexelView& t, float u, float v, float* out) {
    // An empty view or a coordinate that is not finite reads as transparent black.
    if (t.Empty() || !std::isfinite(u) || !std::isfinite(v)) {
        _mm_storeu_ps(out, _mm_setzero_ps());
        return;
    }
    const Taps k = BilinearTaps(t, u, v);
    const __m128 a = TexelPs(t, k.x0, k.y0);
    // The point lies exactly on a texel centre, where the blend would return that texel anyway;
    // the other three reads are saved.
    if (k.fx == 0.0f && k.fy == 0.0f) {
        _mm_storeu_ps(out, a);
        return;
    }
    const __m128 b = TexelPs(t, k.x1, k.y0), c = TexelPs(t, k.x0, k.y1), d = TexelPs(t, k.x1, k.y1);
    const __m128 vfx = _mm_set1_ps(k.fx), vfy = _mm_set1_ps(k.fy);
    const __m128 bottom = _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), vfx));
    const __m128 top = _mm_add_ps(c, _mm_mul_ps(_mm_sub_ps(d, c), vfx));
    _mm_storeu_ps(out, _mm_add_ps(bottom, _mm_mul_ps(_mm_sub_ps(top, bottom), vfy)));
}

// `texel`: the base's colour at the pixel (already sampled). Four channels at
// once; every lane does the scalar operations of Shade in the same order.
inline void ShadePlain(const Program& p, const float* texel, const float* col, uint8_t* dst) {
    __m128 c = _mm_mul_ps(_mm_loadu_ps(texel), _mm_loadu_ps(col));
    c = _mm_mul_ps(c, _mm_setr_ps(p.factorA, p.factorA, p.factorA, p.alpha));
    float a;
    // The shuffle brings alpha, the highest lane, down to the lane that _mm_store_ss writes.
    _mm_store_ss(&a, _mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 3, 3, 3)));
    if (a < p.cutoff) return;
    // max(x, 0) first: a NaN lane becomes 0, as Clamp01 makes it.
    c = _mm_min_ps(_mm_max_ps(c, _mm_setzero_ps()), _mm_set1_ps(1.0f));
    __m128 out;
    if (p.blendSrc == 1 && p.blendDst == 0) {
        out = c;
    } else {
        // Alpha is taken again after clamping, because Shade also blends with the clamped value
        // but tests the cutoff with the raw one.
        _mm_store_ss(&a, _mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 3, 3, 3)));
        const __m128 d = _mm_setr_ps(kByteToFloat.v[dst[0]], kByteToFloat.v[dst[1]], kByteToFloat.v[dst[2]], kByteToFloat.v[dst[3]]);
        out = _mm_add_ps(_mm_mul_ps(c, _mm_set1_ps(PlainFactor(p.blendSrc, a))), _mm_mul_ps(d, _mm_set1_ps(PlainFactor(p.blendDst, a))));
        out = _mm_min_ps(_mm_max_ps(out, _mm_setzero_ps()), _mm_set1_ps(1.0f));
    }
    // ToByte: x * 255 + 0.5, truncated.
    const __m128i v = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(out, _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f)));
    // The values are already within 0 to 255, so the saturating packs change nothing; the low four
    // bytes hold the pixel in channel order.
    const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(v, v), _mm_setzero_si128());
    const int bytes = _mm_cvtsi128_si32(packed);
    std::memcpy(dst, &bytes, 4);
}

// A vertex after the perspective divide: x and y in pixels, z as depth from 0 to 1, and iw as one
// over clip w. It only points to the original vertex for its attributes, so that vertex must stay
// alive while the triangle is drawn.
struct ScreenVertex {
    float x, y, z, iw;
    const RasterVertex* v;
};

// Edge value of p against the edge p0 -> p1, computed from the lower endpoint so
// that the two triangles sharing an edge get exactly opposite values.
struct Edge {
    float x0, y0, dx, dy, sign;
    bool topLeft;
    Edge(const ScreenVertex& a, const ScreenVertex& b) {
        const float ddx = b.x - a.x, ddy = b.y - a.y;
        // With corners running counter-clockwise and y up, a left edge goes down and a top edge
        // goes toward smaller x.
        topLeft = ddy < 0.0f || (ddy == 0.0f && ddx < 0.0f);
        const bool swap = (b.y < a.y) || (b.y == a.y && b.x < a.x);
        const ScreenVertex& p = swap ? b : a;
        const ScreenVertex& q = swap ? a : b;
        x0 = p.x, y0 = p.y, dx = q.x - p.x, dy = q.y - p.y;
        sign = swap ? -1.0f : 1.0f;
    }
    // Positive to the left of the edge, which is the inside of a counter-clockwise triangle. For
    // an edge from (0, 0) to (4, 0), the point (1, 1) gives 4.
    float At(float px, float py) const { return sign * (dx * (py - y0) - dy * (px - x0)); }
    // A centre exactly on a shared edge belongs to one of the two triangles: they see the edge in
    // opposite directions, so only one calls it top or left. Without this, blended quads would
    // show their diagonal.
    bool Covers(float e) const { return e > 0.0f || (e == 0.0f && topLeft); }
};

void RasterTriangle(const RasterTarget& t, const Program& p, const RasterState& s, ScreenVertex a, ScreenVertex b,
                    ScreenVertex c) {
    float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    // A triangle without area has no inside, and its inverse area is needed further down.
    if (!std::isfinite(area) || area == 0.0f) return;
    if (s.cull) {
        // Front faces wind clockwise on screen (negative area with y up).
        if (p.cullMode == 2 && area > 0.0f) return;
        // Mode 1 is the reverse and drops front faces; values other than 1 and 2 keep both sides.
        if (p.cullMode == 1 && area < 0.0f) return;
    }
    // From here on the corners run counter-clockwise, as Edge expects. This has to follow the
    // culling, which needs the original sign.
    if (area < 0.0f) {
        std::swap(b, c);
        area = -area;
    }
    const float minX = std::min({a.x, b.x, c.x}), maxX = std::max({a.x, b.x, c.x});
    const float minY = std::min({a.y, b.y, c.y}), maxY = std::max({a.y, b.y, c.y});
    if (!(maxX > 0.0f) || !(maxY > 0.0f) || !(minX < static_cast<float>(t.width)) || !(minY < static_cast<float>(t.height)))
        return;
    // Limiting the box to the target is what keeps the pixel writes below inside its memory.
    const int i0 = std::max(0, static_cast<int>(std::floor(minX)));
    const int i1 = std::min(t.width - 1, static_cast<int>(std::ceil(maxX)));
    const int j0 = std::max(0, static_cast<int>(std::floor(minY)));
    const int j1 = std::min(t.height - 1, static_cast<int>(std::ceil(maxY)));
    // Each edge lies opposite the corner it weighs: e0 for a, e1 for b, e2 for c.
    const Edge e0(b, c), e1(c, a), e2(a, b);
    const bool affine = a.iw == 1.0f && b.iw == 1.0f && c.iw == 1.0f;
    const float inv = 1.0f / area;
    const bool needColor = p.vertexColor;
    for (int j = j0; j <= j1; ++j) {
        const float py = static_cast<float>(j) + 0.5f;
        uint8_t* row = t.color + static_cast<size_t>(j) * static_cast<size_t>(t.width) * 4;
        float* depthRow = t.depth ? t.depth + static_cast<size_t>(j) * static_cast<size_t>(t.width) : nullptr;
        for (int i = i0; i <= i1; ++i) {
            const float px = static_cast<float>(i) + 0.5f;
            const float w0 = e0.At(px, py), w1 = e1.At(px, py), w2 = e2.At(px, py);
            if (!e0.Covers(w0) || !e1.Covers(w1) || !e2.Covers(w2)) continue;
            float l0 = w0 * inv, l1 = w1 * inv, l2 = w2 * inv;
            // Depth after the divide is linear on screen, so it uses the plain weights, before the
            // perspective correction changes them.
            const float z = l0 * a.z + l1 * b.z + l2 * c.z;
            if (s.depthTest && depthRow) {
                // Equal depth passes, so of two surfaces at the same depth the one drawn later
                // wins. The negated range test also rejects NaN.
                if (!(z >= 0.0f && z <= 1.0f) || z > depthRow[i]) continue;
            }
            if (!affine) {
                // Attributes are linear in the world, not on screen, so each weight is scaled by
                // 1/w and normalised. Halfway between corners with w = 1 and w = 4, the shares 0.5
                // and 0.125 become 0.8 and 0.2.
                const float q0 = l0 * a.iw, q1 = l1 * b.iw, q2 = l2 * c.iw;
                const float sum = q0 + q1 + q2;
                if (!(sum > 0.0f)) continue;
                l0 = q0 / sum, l1 = q1 / sum, l2 = q2 / sum;
            }
            const float u = l0 * a.v->uv.x + l1 * b.v->uv.x + l2 * c.v->uv.x;
            const float v = l0 * a.v->uv.y + l1 * b.v->uv.y + l2 * c.v->uv.y;
            glm::vec4 col(1.0f);
            if (needColor) col = l0 * a.v->color + l1 * b.v->color + l2 * c.v->color;
            glm::vec3 n(0.0f, 0.0f, -1.0f);
            if (p.hasBump) n = l0 * a.v->normal + l1 * b.v->normal + l2 * c.v->normal;
            // Shade runs first, so a discarded pixel keeps its old depth and does not hide what is
            // drawn later.
            if (Shade(p, u, v, &col[0], n, row + static_cast<size_t>(i) * 4) && s.depthWrite && depthRow) depthRow[i] = z;
        }
    }
}

ScreenVertex ToScreen(const RasterTarget& t, const RasterVertex& v) {
    // Clip x from -1 to 1 maps to 0 to the width, so 0 on a 640 pixel target lands at 320. The
    // caller must have ruled out w = 0.
    const float iw = v.clip.w == 1.0f ? 1.0f : 1.0f / v.clip.w;
    return ScreenVertex{(v.clip.x * iw * 0.5f + 0.5f) * static_cast<float>(t.width),
                        (v.clip.y * iw * 0.5f + 0.5f) * static_cast<float>(t.height), v.clip.z * iw * 0.5f + 0.5f, iw, &v};
}

RasterVertex Lerp(const RasterVertex& a, const RasterVertex& b, float t) {
    RasterVertex r;
    // Interpolated in clip space, before the divide, where position and attributes change linearly
    // along an edge.
    r.clip = a.clip + (b.clip - a.clip) * t;
    r.uv = a.uv + (b.uv - a.uv) * t;
    r.color = a.color + (b.color - a.color) * t;
    r.normal = a.normal + (b.normal - a.normal) * t;
    return r;
}

// The calling thread's texel columns, reused from draw to draw (one set a
// rectangle of a batch).
std::vector<WideColumns>& ColumnsBuffers(size_t count) {
    thread_local std::vector<WideColumns> columns;
    // The list grows and does not shrink. Growing can move its elements, so ask for the full count
    // before keeping pointers to any of them.
    if (columns.size() < count) columns.resize(count);
    return columns;
}

// An axis-aligned rectangle drawn with w = 1 and affine attributes, worked out
// once and then drawn row by row (by any thread: it only reads what it holds).
struct RectDraw {
    RasterTarget t;
    // Points to the caller's program, which has to outlive the drawing.
    const Program* p = nullptr;
    // Inclusive pixel bounds; the starting values describe an empty rectangle.
    int i0 = 0, i1 = -1, j0 = 0, j1 = -1;
    float ax = 0, ay = 0;        // the first corner on screen
    glm::vec2 uv0{0.0f};         // its texture coordinate
    float ux = 0, uy = 0, vx = 0, vy = 0;  // texture coordinate per pixel across and up
    glm::vec4 col{1.0f};         // the corners' colour
    // How the rows are drawn: plain allows the simplified shading, aligned reads texels without
    // filtering, byColumns uses prepared texel columns, and wide permits the wide row functions.
    bool plain = false, aligned = false, byColumns = false, wide = false;
    int ox = 0, oy = 0;          // aligned: texel = pixel + offset
    WidePlain wk;
    const WideColumns* columns = nullptr;

    size_t Pixels() const { return static_cast<size_t>(i1 - i0 + 1) * static_cast<size_t>(j1 - j0 + 1); }
};

// NotARect asks the caller to use triangles. Empty means that no pixel is covered, so the quad is
// already dealt with.
enum class RectPrep { NotARect, Empty, Ready };

// `look` (may be null): what the rectangle before in the same batch found in its texels.
RectPrep PrepareRect(const RasterTarget& t, const Program& p, const RasterState& s, const RasterVertex* const q[4],
                     WideColumns& columns, RectDraw& d, WideTexelLook* look) {
    // Depth tests, culling and bump mapping exist only in the triangle code.
    if (s.depthTest || s.cull || p.hasBump) return RectPrep::NotARect;
    for (int k = 0; k < 4; ++k)
        if (q[k]->clip.w != 1.0f) return RectPrep::NotARect;
    ScreenVertex v[4];
    for (int k = 0; k < 4; ++k) v[k] = ToScreen(t, *q[k]);
    // Either a-b horizontal and b-c vertical, or a-b vertical and b-c horizontal.
    const bool h = v[0].y == v[1].y && v[1].x == v[2].x && v[2].y == v[3].y && v[3].x == v[0].x;
    const bool vert = v[0].x == v[1].x && v[1].y == v[2].y && v[2].x == v[3].x && v[3].y == v[0].y;
    if (!h && !vert) return RectPrep::NotARect;
    for (int k = 0; k < 4; ++k)
        if (!std::isfinite(v[k].x) || !std::isfinite(v[k].y)) return RectPrep::NotARect;
    // One colour serves the whole rectangle, so corners of different colours need the triangle
    // code.
    if (p.vertexColor && !(q[0]->color == q[1]->color && q[1]->color == q[2]->color && q[2]->color == q[3]->color))
        return RectPrep::NotARect;
    // Affine texture coordinates: opposite corners sum alike.
    if (q[0]->uv + q[2]->uv != q[1]->uv + q[3]->uv) return RectPrep::NotARect;
    const float minX = std::min(v[0].x, v[2].x), maxX = std::max(v[0].x, v[2].x);
    const float minY = std::min(v[0].y, v[2].y), maxY = std::max(v[0].y, v[2].y);
    if (minX == maxX || minY == maxY) return RectPrep::Empty;
    // Left and top edges cover their centres; right and bottom do not.
    d.i0 = std::max(0, static_cast<int>(std::ceil(minX - 0.5f)));
    // Edges at 2.0 and 5.0 give columns 2 to 4. Edges on the centres 2.5 and 5.5 give the same, as
    // the left centre counts and the right one does not.
    d.i1 = std::min(t.width - 1, static_cast<int>(std::ceil(maxX - 0.5f)) - 1);
    // Upward the rule is mirrored: with edges at 2.5 and 5.5 the bottom centre is left out and the
    // top one kept, giving rows 3 to 5, as the edge test of the triangles does.
    d.j0 = std::max(0, static_cast<int>(std::floor(minY - 0.5f)) + 1);
    d.j1 = std::min(t.height - 1, static_cast<int>(std::floor(maxY - 0.5f)));
    if (d.i0 > d.i1 || d.j0 > d.j1) return RectPrep::Empty;
    d.t = t;
    d.p = &p;
    // Plane of the texture coordinate through the three corners a, b, c.
    const ScreenVertex& A = v[0];
    const ScreenVertex& B = v[1];
    const ScreenVertex& C = v[2];
    d.ax = A.x, d.ay = A.y;
    d.uv0 = q[0]->uv;
    // Twice the signed area of a, b, c; it is not zero for the ordinary sizes that pass the check
    // above.
    const float det = (B.x - A.x) * (C.y - A.y) - (B.y - A.y) * (C.x - A.x);
    // Solves for the change of a value per pixel across and up. For corners (0, 0), (100, 0),
    // (100, 50) with u of 0, 1, 1, det is 5000, gx is 50 / 5000 = 0.01 and gy is 0.
    auto plane = [&](float fa, float fb, float fc, float& gx, float& gy) {
        gx = ((fb - fa) * (C.y - A.y) - (fc - fa) * (B.y - A.y)) / det;
        gy = ((fc - fa) * (B.x - A.x) - (fb - fa) * (C.x - A.x)) / det;
    };
    plane(q[0]->uv.x, q[1]->uv.x, q[2]->uv.x, d.ux, d.uy);
    plane(q[0]->uv.y, q[1]->uv.y, q[2]->uv.y, d.vx, d.vy);
    d.col = q[0]->color;
    d.plain = IsPlain(p);
    d.aligned = d.byColumns = d.wide = false;
    d.columns = nullptr;
    // The general shading needs only the bounds, the planes and the colour; the rest is for plain
    // programs.
    if (!d.plain) return RectPrep::Ready;
    const float* k = p.vertexColor ? &d.col[0] : &p.color[0];
    // Texels one to one with pixels at whole offsets read directly.
    const TexelView& b = p.base;
    const int i0 = d.i0, i1 = d.i1, j0 = d.j0, j1 = d.j1;
    // The texel position of the first pixel centre; 0.5 comes off because texel centres lie at
    // halves. A 64 texel texture drawn 64 pixels wide from x = 10 gives 0, and so the offset ox =
    // -10.
    const float tx0 = (d.uv0.x + d.ux * (static_cast<float>(i0) + 0.5f - A.x) + d.uy * (static_cast<float>(j0) + 0.5f - A.y)) * b.width - 0.5f;
    const float ty0 = (d.uv0.y + d.vx * (static_cast<float>(i0) + 0.5f - A.x) + d.vy * (static_cast<float>(j0) + 0.5f - A.y)) * b.height - 0.5f;
    // The step must be one texel per pixel in the positive direction, so a texture drawn upside
    // down does not qualify. The tolerances absorb rounding in the planes.
    d.aligned = p.hasBase && !b.Empty() && d.uy == 0.0f && d.vx == 0.0f && std::fabs(d.ux * b.width - 1.0f) < 1e-6f &&
                std::fabs(d.vy * b.height - 1.0f) < 1e-6f && std::fabs(tx0 - std::round(tx0)) < kCentreSnap &&
                std::fabs(ty0 - std::round(ty0)) < kCentreSnap;
    d.ox = static_cast<int>(std::round(tx0)) - i0, d.oy = static_cast<int>(std::round(ty0)) - j0;
    d.wide = WideAvailable();
    for (int c = 0; c < 4; ++c) d.wk.color[c] = k[c];
    d.wk.factorA = p.factorA, d.wk.alpha = p.alpha, d.wk.cutoff = p.cutoff;
    d.wk.blendSrc = p.blendSrc, d.wk.blendDst = p.blendDst;
    // A mapping without rotation (stamps): the texel columns once for all rows.
    d.byColumns = d.wide && !d.aligned && p.hasBase && d.uy == 0.0f && d.vx == 0.0f &&
                  WidePrepareColumns(b, d.uv0.x, d.ux, A.x, i0, i1 - i0 + 1, columns);
    if (d.byColumns) {
        // Borrowed from the caller's buffer, which must stay untouched until the rows are drawn.
        d.columns = &columns;
        // The texel rows of the first and last pixel rows bound those of all (v is linear in j).
        const float v0 = d.uv0.y + d.vy * (static_cast<float>(j0) + 0.5f - A.y);
        const float v1 = d.uv0.y + d.vy * (static_cast<float>(j1) + 0.5f - A.y);
        if (std::isfinite(v0) && std::isfinite(v1)) {
            // The 0 for u is a filler, as only the row taps are used. Taking the minimum and
            // maximum of both ends also covers a mapping that runs downward.
            const Taps first = BilinearTaps(b, 0.0f, v0), last = BilinearTaps(b, 0.0f, v1);
            WidePrepareTexels(b, std::min({first.y0, first.y1, last.y0, last.y1}),
                              std::max({first.y0, first.y1, last.y0, last.y1}), d.Pixels(), columns, look);
        }
    }
    return RectPrep::Ready;
}

// Rows from..to of the rectangle (clipped to its own).
void RectRows(const RectDraw& d, int from, int to) {
    // A band may reach beyond this rectangle, so the rows are limited to those it has.
    from = std::max(from, d.j0), to = std::min(to, d.j1);
    const Program& p = *d.p;
    const RasterTarget& t = d.t;
    const int i0 = d.i0, i1 = d.i1;
    if (!d.plain) {
        // A fixed normal is enough, since bump-mapped programs do not get this far.
        const glm::vec3 n(0.0f, 0.0f, -1.0f);
        for (int j = from; j <= to; ++j) {
            const float py = static_cast<float>(j) + 0.5f - d.ay;
            uint8_t* row = t.color + static_cast<size_t>(j) * static_cast<size_t>(t.width) * 4;
            for (int i = i0; i <= i1; ++i) {
                const float px = static_cast<float>(i) + 0.5f - d.ax;
                const float u = d.uv0.x + d.ux * px + d.uy * py;
                const float vv = d.uv0.y + d.vx * px + d.vy * py;
                Shade(p, u, vv, &d.col[0], n, row + static_cast<size_t>(i) * 4);
            }
        }
        return;
    }
    const float* k = p.vertexColor ? &d.col[0] : &p.color[0];
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const TexelView& b = p.base;
    const bool wide = d.wide, aligned = d.aligned;
    const int ox = d.ox, oy = d.oy;
    for (int j = from; j <= to; ++j) {
        const float py = static_cast<float>(j) + 0.5f - d.ay;
        uint8_t* row = t.color + static_cast<size_t>(j) * static_cast<size_t>(t.width) * 4;
        // Rows beyond the texture repeat its edge row. The inner max keeps the clamp range valid
        // when there is no texture and the height is 0.
        const int ty = std::clamp(j + oy, 0, std::max(b.height - 1, 0));
        // Rows lie a whole target width apart, too far for the CPU to guess: the
        // pixels two rows on are fetched while this one is shaded.
        if (wide && j + 2 <= to) {
            // Eight bytes per target pixel are two rows of four-byte pixels.
            const char* ahead = reinterpret_cast<const char*>(row + static_cast<size_t>(t.width) * 8);
            // One fetch per 64 bytes and no more than 1024 bytes, the first 256 pixels of the row.
            for (int x = i0 * 4, end = std::min((i1 + 1) * 4, i0 * 4 + 1024); x < end; x += 64)
                _mm_prefetch(ahead + x, _MM_HINT_T0);
        }
        // Draws columns x0 to x1 one at a time. A span with x0 > x1 draws nothing, which the calls
        // on either side of a wide span depend on.
        auto scalar = [&](int x0, int x1) {
            for (int i = x0; i <= x1; ++i) {
                float texel[4];
                if (aligned) {
                    Texel(b, std::clamp(i + ox, 0, b.width - 1), ty, texel);
                } else if (p.hasBase) {
                    const float px = static_cast<float>(i) + 0.5f - d.ax;
                    SamplePs(b, d.uv0.x + d.ux * px + d.uy * py, d.uv0.y + d.vx * px + d.vy * py, texel);
                } else {
                    for (int c = 0; c < 4; ++c) texel[c] = white[c];
                }
                ShadePlain(p, texel, k, row + static_cast<size_t>(i) * 4);
            }
        };
        if (!wide) {
            scalar(i0, i1);
        } else if (aligned) {
            // The wide rows read texels straight across; clamped columns stay scalar.
            const int lo = std::max(i0, -ox), hi = std::min(i1, b.width - 1 - ox);
            // No column has its texel inside the texture, so all read a clamped edge. Otherwise,
            // with ox = -10 and a width of 64, columns 10 to 73 can go wide.
            if (lo > hi) {
                scalar(i0, i1);
                continue;
            }
            scalar(i0, lo - 1);
            const uint8_t* texels =
                b.data + (static_cast<size_t>(ty) * static_cast<size_t>(b.width) + static_cast<size_t>(lo + ox)) * 4;
            WideAlignedRow(d.wk, texels, b.order, row + static_cast<size_t>(lo) * 4, hi - lo + 1);
            scalar(hi + 1, i1);
        } else if (p.hasBase && d.byColumns && std::isfinite(d.uv0.y + d.vy * py)) {
            // v is the same along the row (vx = 0): its texel rows once.
            const Taps rows = BilinearTaps(b, 0.0f, d.uv0.y + d.vy * py);
            // The row taps and their fraction are shared by the whole row; the column taps were
            // prepared once for the rectangle.
            WideSampledColumnsRow(d.wk, b, *d.columns, rows.y0, rows.y1, rows.fy, row + static_cast<size_t>(i0) * 4);
        } else if (p.hasBase) {
            // When the wide function returns false, the row goes through the per-pixel code.
            if (!WideSampledRow(d.wk, b, d.uv0.x, d.ux, d.uy, d.uv0.y, d.vx, d.vy, d.ax, py, i0, i1 - i0 + 1,
                                row + static_cast<size_t>(i0) * 4))
                scalar(i0, i1);
        } else {
            WideWhiteRow(d.wk, row + static_cast<size_t>(i0) * 4, i1 - i0 + 1);
        }
    }
}

bool DrawRect(const RasterTarget& t, const Program& p, const RasterState& s, const RasterVertex* const q[4]) {
    RectDraw d;
    const RectPrep r = PrepareRect(t, p, s, q, ColumnsBuffers(1)[0], d, nullptr);
    // An empty rectangle counts as drawn; false is kept for quads that still need triangles.
    if (r != RectPrep::Ready) return r == RectPrep::Empty;
    if (!d.plain) {
        RectRows(d, d.j0, d.j1);
        return true;
    }
    // Bands cover separate rows, so threads do not write the same pixel. The lambda can borrow d
    // only because the bands finish before this function returns.
    ForRowBands(d.j0, d.j1, static_cast<size_t>(d.i1 - d.i0 + 1), [&](int from, int to) { RectRows(d, from, to); });
    return true;
}

}  // namespace

Program Program::From(const Material* m, const Texture* mainOverride, bool vertexColor) {
    Program p;
    p.vertexColor = vertexColor;
    if (!m) {
        p.base = ViewOf(mainOverride);
        p.hasBase = mainOverride != nullptr;
        return p;
    }
    const Texture* source = m->GetTexture(prop::SourceTex());
    const Texture* render = m->GetTexture(prop::RenderTex());
    // Both textures must be present for this mode, and the override is then not used.
    if (source && render) {
        p.sourceMode = true;
        p.base = ViewOf(source);
        p.renderAlpha = ViewOf(render);
    } else {
        // The caller's texture comes first, then the material's main texture, then its base map.
        const Texture* main = mainOverride ? mainOverride : m->GetTexture(prop::MainTex());
        if (!main) main = m->GetTexture(prop::BaseMap());
        p.base = ViewOf(main);
        p.hasBase = main != nullptr;
    }
    if (const Texture* mask = m->GetTexture(prop::MaskTex())) p.mask = ViewOf(mask), p.hasMask = true;
    if (const Texture* bump = m->GetTexture(prop::BumpMap())) p.bump = ViewOf(bump), p.hasBump = true;
    const Color c = m->GetColor(prop::Color(), Color{1, 1, 1, 1});
    p.color = glm::vec4(c.r, c.g, c.b, c.a);
    p.factorA = m->GetFloat(prop::FactorA(), 1.0f);
    p.alpha = m->GetFloat(prop::Alpha(), 1.0f);
    p.cutoff = m->GetFloat(prop::Cutoff(), 0.0f);
    // Codes are stored as floats and cut to whole numbers. Without the properties, the material
    // blends by source alpha and culls back faces.
    p.blendSrc = static_cast<int>(m->GetFloat(prop::BlendSrc(), 5.0f));
    p.blendDst = static_cast<int>(m->GetFloat(prop::BlendDst(), 10.0f));
    p.cullMode = static_cast<int>(m->GetFloat(prop::CullMode(), 2.0f));
    return p;
}

Program Program::Copy(const Texture* source) {
    Program p;
    p.base = ViewOf(source);
    p.hasBase = source != nullptr;
    // Source factor one and destination factor zero overwrite the target, alpha included.
    p.blendSrc = 1;
    p.blendDst = 0;
    return p;
}

void SetRectPathEnabled(bool enabled) { g_rectPath = enabled; }

void DrawTriangle(const RasterTarget& t, const Program& p, const RasterState& s, const RasterVertex& a,
                  const RasterVertex& b, const RasterVertex& c) {
    if (!t.color || t.width <= 0 || t.height <= 0) return;
    // Clip against the near plane (z >= -w) so nothing behind the eye is drawn.
    const RasterVertex* in[3] = {&a, &b, &c};
    auto dist = [](const RasterVertex& v) { return v.clip.z + v.clip.w; };
    // w is checked as well, because ToScreen divides by it and a negative w would mirror the
    // point.
    const bool allIn = dist(a) >= 0.0f && dist(b) >= 0.0f && dist(c) >= 0.0f && a.clip.w > 0.0f && b.clip.w > 0.0f &&
                       c.clip.w > 0.0f;
    if (allIn) {
        RasterTriangle(t, p, s, ToScreen(t, a), ToScreen(t, b), ToScreen(t, c));
        return;
    }
    // Cutting a triangle by one plane leaves four corners at most.
    RasterVertex poly[4];
    int n = 0;
    for (int k = 0; k < 3; ++k) {
        const RasterVertex& cur = *in[k];
        const RasterVertex& next = *in[(k + 1) % 3];
        const float dc = dist(cur), dn = dist(next);
        if (dc >= 0.0f && cur.clip.w > 0.0f) poly[n++] = cur;
        // An edge that crosses the plane adds the point where z + w is 0. Distances 1 and -3 give
        // 1 / (1 + 3) = 0.25 of the way.
        if ((dc >= 0.0f) != (dn >= 0.0f) && n < 4) poly[n++] = Lerp(cur, next, dc / (dc - dn));
    }
    // A fan around the first corner: four corners make two triangles, and fewer than three make
    // none.
    for (int k = 1; k + 1 < n; ++k) {
        if (poly[0].clip.w <= 0.0f || poly[k].clip.w <= 0.0f || poly[k + 1].clip.w <= 0.0f) continue;
        RasterTriangle(t, p, s, ToScreen(t, poly[0]), ToScreen(t, poly[k]), ToScreen(t, poly[k + 1]));
    }
}

void DrawQuad(const RasterTarget& t, const Program& p, const RasterState& s, const RasterVertex& a,
              const RasterVertex& b, const RasterVertex& c, const RasterVertex& d) {
    if (!t.color || t.width <= 0 || t.height <= 0) return;
    const RasterVertex* q[4] = {&a, &b, &c, &d};
    if (g_rectPath && DrawRect(t, p, s, q)) return;
    // The halves share the diagonal from a to c, whose centres the edge rule gives to only one of
    // them.
    DrawTriangle(t, p, s, a, b, c);
    DrawTriangle(t, p, s, a, c, d);
}

void DrawQuads(const RasterTarget& t, const Program& p, const RasterState& s, const RasterVertex* corners, size_t count) {
    if (!t.color || t.width <= 0 || t.height <= 0 || count == 0) return;
    // A few hundred at a time keep the per-quad state small.
    constexpr size_t kChunk = 256;
    // Full chunks are drawn first and in order: 600 quads go as 256, 256 and a last 88, which this
    // call draws itself.
    for (; count > kChunk; corners += kChunk * 4, count -= kChunk) DrawQuads(t, p, s, corners, kChunk);
    thread_local std::vector<RectDraw> buffer;
    // A local reference: the bands of other threads must read this thread's list.
    std::vector<RectDraw>& draws = buffer;
    draws.clear();
    // Sized for the whole chunk up front, because the prepared rectangles keep pointers into it.
    std::vector<WideColumns>& columns = ColumnsBuffers(count);
    bool rects = g_rectPath;
    WideTexelLook look;
    for (size_t i = 0; i < count && rects; ++i) {
        const RasterVertex* q[4] = {corners + i * 4, corners + i * 4 + 1, corners + i * 4 + 2, corners + i * 4 + 3};
        RectDraw d;
        const RectPrep r = PrepareRect(t, p, s, q, columns[i], d, &look);
        // One quad that is not a rectangle sends the whole chunk to DrawQuad. Nothing has been
        // drawn by then, so no quad is blended twice and the order is kept.
        rects = r != RectPrep::NotARect;
        if (r == RectPrep::Ready) draws.push_back(d);
    }
    if (!rects) {
        for (size_t i = 0; i < count; ++i)
            DrawQuad(t, p, s, corners[i * 4], corners[i * 4 + 1], corners[i * 4 + 2], corners[i * 4 + 3]);
        return;
    }
    if (draws.empty()) return;
    int first = draws[0].j0, last = draws[0].j1;
    size_t pixels = 0;
    for (const RectDraw& d : draws) first = std::min(first, d.j0), last = std::max(last, d.j1), pixels += d.Pixels();
    auto rows = [&](int from, int to) {
        for (const RectDraw& d : draws)
            if (d.j0 <= to && d.j1 >= from) RectRows(d, from, to);
    };
    // Whether shading is plain depends on the program alone, so the first rectangle speaks for
    // all.
    if (!draws[0].plain) {
        rows(first, last);
        return;
    }
    // Each band draws every rectangle's rows in it in order, so each pixel still
    // sees them one after the other.
    const size_t perRow = (pixels + static_cast<size_t>(last - first)) / static_cast<size_t>(last - first + 1);
    // perRow is the average number of pixels per row, rounded up: 201 pixels over 20 rows give 220
    // / 20 = 11.
    ForRowBands(first, last, perRow, rows);
}

}  // namespace lumo::engine
