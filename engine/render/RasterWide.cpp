#include "engine/render/RasterWide.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#if defined(__x86_64__)
#if defined(__GNUC__) && !defined(__clang__)
// GCC 12's own vector headers trip this warning on their placeholder operands.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#define LUMO_WIDE __attribute__((target("avx512f,avx512bw,avx512vl,avx512dq")))
#define LUMO_WIDE_INLINE LUMO_WIDE __attribute__((always_inline)) inline
#endif

#include "engine/render/Sampler.h"

namespace lumo::engine {
namespace {
bool g_wideEnabled = true;
}  // namespace

void SetWidePathEnabled(bool enabled) { g_wideEnabled = enabled; }

#if defined(__x86_64__)

bool WideAvailable() {
    static const bool cpu = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                            __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq");
    return cpu && g_wideEnabled;
}

namespace {

// Byte values 0..255 (one a lane) to i / 255.0f exactly: i / 256 + i / 65280
// rounds to the same float for every byte (the raster tests check all 256).
// i / 256 is exact, so adding it in a fused multiply-add rounds the same sum once,
// as the separate add does: the same bits, one instruction less.
LUMO_WIDE_INLINE __m512 ToUnit(__m512i bytes) {
    const __m512 f = _mm512_cvtepi32_ps(bytes);
    return _mm512_fmadd_ps(f, _mm512_set1_ps(1.0f / 256.0f), _mm512_mul_ps(f, _mm512_set1_ps(1.0f / 65280.0f)));
}

LUMO_WIDE_INLINE __m512 Channel(__m512i px, int byteOffset) {
    return ToUnit(_mm512_and_si512(_mm512_srlv_epi32(px, _mm512_set1_epi32(byteOffset * 8)), _mm512_set1_epi32(0xFF)));
}

struct Px {
    __m512 r, g, b, a;
};

LUMO_WIDE_INLINE Px Unpack(__m512i px, ChannelOrder o) {
    return Px{Channel(px, o.r), Channel(px, o.g), Channel(px, o.b), Channel(px, o.a)};
}

LUMO_WIDE_INLINE __m512 Clamp01(__m512 x) {
    // max(x, 0) first: a NaN lane becomes 0.
    return _mm512_min_ps(_mm512_max_ps(x, _mm512_setzero_ps()), _mm512_set1_ps(1.0f));
}

LUMO_WIDE_INLINE __m512 Factor(int code, __m512 srcA) {
    switch (code) {
        case 5: return srcA;
        case 10: return _mm512_sub_ps(_mm512_set1_ps(1.0f), srcA);
        case 1: return _mm512_set1_ps(1.0f);
        default: return _mm512_setzero_ps();
    }
}

LUMO_WIDE_INLINE __m512i ToBytes(__m512 x) {
    return _mm512_cvttps_epi32(_mm512_add_ps(_mm512_mul_ps(x, _mm512_set1_ps(255.0f)), _mm512_set1_ps(0.5f)));
}

// Clamps and products by one that cannot change a value are left out: products of numbers in 0..1
// stay in 0..1, and with these blend codes a blend stays within 0..1 but for
// rounding far too small to reach the next byte.
struct Skips {
    bool inputClamp = false, outputClamp = false;
    bool colour[4] = {false, false, false, false};  // a factor of 1: x * 1 is x
    bool factorA = false, alpha = false;
};

inline bool InUnit(float x) { return x >= 0.0f && x <= 1.0f; }

// `exactTexels`: every texel channel is a byte's value (or one), not a blend of them.
inline Skips SkipsFor(const WidePlain& k, bool exactTexels) {
    Skips s;
    s.inputClamp = exactTexels && InUnit(k.color[0]) && InUnit(k.color[1]) && InUnit(k.color[2]) &&
                   InUnit(k.color[3]) && InUnit(k.factorA) && InUnit(k.alpha);
    const bool pair = (k.blendSrc == 5 && k.blendDst == 10) || (k.blendSrc == 10 && k.blendDst == 5);
    s.outputClamp = pair || k.blendSrc == 0 || k.blendDst == 0;
    for (int i = 0; i < 4; ++i) s.colour[i] = k.color[i] == 1.0f;
    s.factorA = k.factorA == 1.0f;
    s.alpha = k.alpha == 1.0f;
    return s;
}

// ShadePlain of Raster.cpp for the pixels of `m`; `t` is each pixel's texel.
LUMO_WIDE_INLINE void Shade(const WidePlain& k, Skips skip, const Px& t, uint8_t* dst, __mmask16 m) {
    __m512 r = skip.colour[0] ? t.r : _mm512_mul_ps(t.r, _mm512_set1_ps(k.color[0]));
    __m512 g = skip.colour[1] ? t.g : _mm512_mul_ps(t.g, _mm512_set1_ps(k.color[1]));
    __m512 b = skip.colour[2] ? t.b : _mm512_mul_ps(t.b, _mm512_set1_ps(k.color[2]));
    __m512 a = skip.colour[3] ? t.a : _mm512_mul_ps(t.a, _mm512_set1_ps(k.color[3]));
    if (!skip.factorA) {
        const __m512 fa = _mm512_set1_ps(k.factorA);
        r = _mm512_mul_ps(r, fa);
        g = _mm512_mul_ps(g, fa);
        b = _mm512_mul_ps(b, fa);
    }
    if (!skip.alpha) a = _mm512_mul_ps(a, _mm512_set1_ps(k.alpha));
    const __mmask16 keep = m & static_cast<__mmask16>(~_mm512_cmp_ps_mask(a, _mm512_set1_ps(k.cutoff), _CMP_LT_OQ));
    if (!keep) return;
    if (!skip.inputClamp) r = Clamp01(r), g = Clamp01(g), b = Clamp01(b), a = Clamp01(a);
    __mmask16 write = keep;
    if (k.blendSrc == 5 && k.blendDst == 10) {
        // Alpha 0 gives c * 0 + d * 1 = d, which rounds back to the byte it was.
        write &= static_cast<__mmask16>(~_mm512_cmp_ps_mask(a, _mm512_setzero_ps(), _CMP_EQ_OQ));
        if (!write) return;
    }
    if (!(k.blendSrc == 1 && k.blendDst == 0)) {
        // Loaded under the lane mask, not the write mask, so the load need not wait for the source.
        const Px d = Unpack(_mm512_maskz_loadu_epi32(m, dst), ChannelOrder{0, 1, 2, 3});
        const __m512 fs = Factor(k.blendSrc, a), fd = Factor(k.blendDst, a);
        r = _mm512_add_ps(_mm512_mul_ps(r, fs), _mm512_mul_ps(d.r, fd));
        g = _mm512_add_ps(_mm512_mul_ps(g, fs), _mm512_mul_ps(d.g, fd));
        b = _mm512_add_ps(_mm512_mul_ps(b, fs), _mm512_mul_ps(d.b, fd));
        a = _mm512_add_ps(_mm512_mul_ps(a, fs), _mm512_mul_ps(d.a, fd));
        if (!skip.outputClamp) r = Clamp01(r), g = Clamp01(g), b = Clamp01(b), a = Clamp01(a);
    }
    __m512i px = ToBytes(r);
    px = _mm512_or_si512(px, _mm512_slli_epi32(ToBytes(g), 8));
    px = _mm512_or_si512(px, _mm512_slli_epi32(ToBytes(b), 16));
    px = _mm512_or_si512(px, _mm512_slli_epi32(ToBytes(a), 24));
    _mm512_mask_storeu_epi32(dst, write, px);
}

inline __mmask16 Lanes(int left) { return left >= 16 ? static_cast<__mmask16>(0xFFFF) : static_cast<__mmask16>((1u << left) - 1u); }

// BilinearTaps of Sampler.h for one axis: first texel, second texel, weight.
struct Axis {
    __m512i i0, i1;
    __m512 f;
};

LUMO_WIDE_INLINE Axis AxisTaps(__m512 coord, int size) {
    const __m512 one = _mm512_set1_ps(1.0f);
    const float limit = 1.0e8f;
    __m512 x = _mm512_sub_ps(_mm512_mul_ps(coord, _mm512_set1_ps(static_cast<float>(size))), _mm512_set1_ps(0.5f));
    x = _mm512_min_ps(_mm512_max_ps(x, _mm512_set1_ps(-limit)), _mm512_set1_ps(limit));
    const __m512 t = _mm512_cvtepi32_ps(_mm512_cvttps_epi32(x));
    __m512 x0 = _mm512_mask_sub_ps(t, _mm512_cmp_ps_mask(t, x, _CMP_GT_OQ), t, one);
    __m512 f = _mm512_sub_ps(x, x0);
    const __mmask16 low = _mm512_cmp_ps_mask(f, _mm512_set1_ps(kCentreSnap), _CMP_LT_OQ);
    const __mmask16 high = static_cast<__mmask16>(_mm512_cmp_ps_mask(f, _mm512_set1_ps(1.0f - kCentreSnap), _CMP_GT_OQ) & ~low);
    f = _mm512_maskz_mov_ps(static_cast<__mmask16>(~(low | high)), f);
    x0 = _mm512_mask_add_ps(x0, high, x0, one);
    const __m512i ix = _mm512_cvttps_epi32(x0);
    const __m512i zero = _mm512_setzero_si512(), last = _mm512_set1_epi32(size - 1);
    const __m512i a = _mm512_min_epi32(_mm512_max_epi32(ix, zero), last);
    const __m512i b = _mm512_min_epi32(_mm512_max_epi32(_mm512_add_epi32(ix, _mm512_set1_epi32(1)), zero), last);
    return Axis{a, b, f};
}

LUMO_WIDE_INLINE __m512 Lerp(__m512 a, __m512 b, __m512 f) { return _mm512_add_ps(a, _mm512_mul_ps(_mm512_sub_ps(b, a), f)); }

// One channel of SamplePs from the four texels (x0 y0, x1 y0, x0 y1, x1 y1).
LUMO_WIDE_INLINE __m512 Bilinear(const __m512i q[4], int offset, __m512 fx, __m512 fy, __mmask16 finite) {
    const __m512 bottom = Lerp(Channel(q[0], offset), Channel(q[1], offset), fx);
    const __m512 top = Lerp(Channel(q[2], offset), Channel(q[3], offset), fx);
    return _mm512_maskz_mov_ps(finite, Lerp(bottom, top, fy));
}

// The same from texels already converted: a at `row0`, b one column on, c and d in `row1`.
LUMO_WIDE_INLINE __m512 PlaneBilinear(const float* row0, const float* row1, __m512 fx, __m512 fy, __mmask16 finite) {
    const __m512 bottom = Lerp(_mm512_loadu_ps(row0), _mm512_loadu_ps(row0 + 1), fx);
    const __m512 top = Lerp(_mm512_loadu_ps(row1), _mm512_loadu_ps(row1 + 1), fx);
    return _mm512_maskz_mov_ps(finite, Lerp(bottom, top, fy));
}

}  // namespace

LUMO_WIDE void WideAlignedRow(const WidePlain& k, const uint8_t* texels, ChannelOrder order, uint8_t* dst, int n) {
    const Skips skip = SkipsFor(k, true);
    for (int x = 0; x < n; x += 16) {
        const __mmask16 m = Lanes(n - x);
        _mm_prefetch(reinterpret_cast<const char*>(texels + static_cast<size_t>(x) * 4 + 1024), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(dst + static_cast<size_t>(x) * 4 + 1024), _MM_HINT_T0);
        const Px t = Unpack(_mm512_maskz_loadu_epi32(m, texels + static_cast<size_t>(x) * 4), order);
        Shade(k, skip, t, dst + static_cast<size_t>(x) * 4, m);
    }
}

LUMO_WIDE void WideWhiteRow(const WidePlain& k, uint8_t* dst, int n) {
    const __m512 one = _mm512_set1_ps(1.0f);
    const Skips skip = SkipsFor(k, true);
    for (int x = 0; x < n; x += 16) Shade(k, skip, Px{one, one, one, one}, dst + static_cast<size_t>(x) * 4, Lanes(n - x));
}

LUMO_WIDE bool WideSampledRow(const WidePlain& k, const TexelView& t, float u0, float ux, float uy, float v0, float vx,
                              float vy, float ax, float py, int i0, int n, uint8_t* dst) {
    if (t.Empty() || t.filter == FilterMode::Point) return false;
    if (static_cast<int64_t>(t.width) * t.height > std::numeric_limits<int32_t>::max()) return false;
    const __m512i step = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m512 inf = _mm512_set1_ps(std::numeric_limits<float>::infinity());
    // The row's part of each coordinate, as the scalar path forms it.
    const __m512 uRow = _mm512_set1_ps(uy * py), vRow = _mm512_set1_ps(vy * py);
    const __m512i width = _mm512_set1_epi32(t.width);
    const int* base = reinterpret_cast<const int*>(t.data);
    const Skips skip = SkipsFor(k, false);
    for (int x = 0; x < n; x += 16) {
        const __mmask16 m = Lanes(n - x);
        const __m512 i = _mm512_cvtepi32_ps(_mm512_add_epi32(_mm512_set1_epi32(i0 + x), step));
        const __m512 px = _mm512_sub_ps(_mm512_add_ps(i, _mm512_set1_ps(0.5f)), _mm512_set1_ps(ax));
        __m512 u = _mm512_add_ps(_mm512_add_ps(_mm512_set1_ps(u0), _mm512_mul_ps(_mm512_set1_ps(ux), px)), uRow);
        __m512 v = _mm512_add_ps(_mm512_add_ps(_mm512_set1_ps(v0), _mm512_mul_ps(_mm512_set1_ps(vx), px)), vRow);
        // A coordinate that is not finite reads transparent black.
        const __mmask16 finite = _mm512_cmp_ps_mask(_mm512_abs_ps(u), inf, _CMP_LT_OQ) &
                                 _mm512_cmp_ps_mask(_mm512_abs_ps(v), inf, _CMP_LT_OQ);
        u = _mm512_maskz_mov_ps(finite, u);
        v = _mm512_maskz_mov_ps(finite, v);
        const Axis tx = AxisTaps(u, t.width), ay = AxisTaps(v, t.height);
        const __m512i row0 = _mm512_mullo_epi32(ay.i0, width), row1 = _mm512_mullo_epi32(ay.i1, width);
        __m512i q[4];
        // Texels one to one with pixels (a stamp at its own size): plain loads.
        const int first = _mm_cvtsi128_si32(_mm512_castsi512_si128(tx.i0));
        const int r0 = _mm_cvtsi128_si32(_mm512_castsi512_si128(row0)), r1 = _mm_cvtsi128_si32(_mm512_castsi512_si128(row1));
        const __m512i columns = _mm512_add_epi32(_mm512_set1_epi32(first), step);
        const __mmask16 straight = _mm512_cmpeq_epi32_mask(tx.i0, columns) &
                                   _mm512_cmpeq_epi32_mask(tx.i1, _mm512_add_epi32(columns, _mm512_set1_epi32(1))) &
                                   _mm512_cmpeq_epi32_mask(row0, _mm512_set1_epi32(r0)) &
                                   _mm512_cmpeq_epi32_mask(row1, _mm512_set1_epi32(r1));
        if ((straight & m) == m) {
            const int* p0 = base + static_cast<size_t>(r0) + static_cast<size_t>(first);
            const int* p1 = base + static_cast<size_t>(r1) + static_cast<size_t>(first);
            q[0] = _mm512_maskz_loadu_epi32(m, p0);
            q[1] = _mm512_maskz_loadu_epi32(m, p0 + 1);
            q[2] = _mm512_maskz_loadu_epi32(m, p1);
            q[3] = _mm512_maskz_loadu_epi32(m, p1 + 1);
        } else {
            const __m512i zero = _mm512_setzero_si512();
            q[0] = _mm512_mask_i32gather_epi32(zero, m, _mm512_add_epi32(row0, tx.i0), base, 4);
            q[1] = _mm512_mask_i32gather_epi32(zero, m, _mm512_add_epi32(row0, tx.i1), base, 4);
            q[2] = _mm512_mask_i32gather_epi32(zero, m, _mm512_add_epi32(row1, tx.i0), base, 4);
            q[3] = _mm512_mask_i32gather_epi32(zero, m, _mm512_add_epi32(row1, tx.i1), base, 4);
        }
        const Px s{Bilinear(q, t.order.r, tx.f, ay.f, finite), Bilinear(q, t.order.g, tx.f, ay.f, finite),
                   Bilinear(q, t.order.b, tx.f, ay.f, finite), Bilinear(q, t.order.a, tx.f, ay.f, finite)};
        Shade(k, skip, s, dst + static_cast<size_t>(x) * 4, m);
    }
    return true;
}

LUMO_WIDE bool WidePrepareColumns(const TexelView& t, float u0, float ux, float ax, int i0, int n, WideColumns& out) {
    if (t.Empty() || t.filter == FilterMode::Point || n <= 0) return false;
    if (static_cast<int64_t>(t.width) * t.height > std::numeric_limits<int32_t>::max()) return false;
    const int groups = (n + 15) / 16;
    out.n = n;
    out.x0.resize(static_cast<size_t>(groups) * 16);
    out.x1.resize(out.x0.size());
    out.fx.resize(out.x0.size());
    out.finite.resize(static_cast<size_t>(groups));
    out.first.resize(static_cast<size_t>(groups));
    const __m512i step = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m512 inf = _mm512_set1_ps(std::numeric_limits<float>::infinity());
    out.xlo = t.width - 1, out.xhi = 0;
    out.yhi = -1;
    for (int g = 0; g < groups; ++g) {
        const int x = g * 16;
        const __mmask16 m = Lanes(n - x);
        const __m512 i = _mm512_cvtepi32_ps(_mm512_add_epi32(_mm512_set1_epi32(i0 + x), step));
        const __m512 px = _mm512_sub_ps(_mm512_add_ps(i, _mm512_set1_ps(0.5f)), _mm512_set1_ps(ax));
        // The row's part uy * py is zero here (it can only change the sign of a zero u).
        __m512 u = _mm512_add_ps(_mm512_set1_ps(u0), _mm512_mul_ps(_mm512_set1_ps(ux), px));
        const __mmask16 finite = _mm512_cmp_ps_mask(_mm512_abs_ps(u), inf, _CMP_LT_OQ);
        u = _mm512_maskz_mov_ps(finite, u);
        const Axis a = AxisTaps(u, t.width);
        _mm512_storeu_si512(out.x0.data() + x, a.i0);
        _mm512_storeu_si512(out.x1.data() + x, a.i1);
        _mm512_storeu_ps(out.fx.data() + x, a.f);
        out.finite[static_cast<size_t>(g)] = finite;
        const int first = _mm_cvtsi128_si32(_mm512_castsi512_si128(a.i0));
        const __m512i columns = _mm512_add_epi32(_mm512_set1_epi32(first), step);
        const __mmask16 straight = _mm512_cmpeq_epi32_mask(a.i0, columns) &
                                   _mm512_cmpeq_epi32_mask(a.i1, _mm512_add_epi32(columns, _mm512_set1_epi32(1)));
        out.first[static_cast<size_t>(g)] = (straight & m) == m ? first : -1;
        out.xlo = std::min(out.xlo, _mm512_mask_reduce_min_epi32(m, a.i0));
        out.xhi = std::max(out.xhi, _mm512_mask_reduce_max_epi32(m, a.i1));
    }
    return true;
}

LUMO_WIDE bool WidePrepareTexels(const TexelView& t, int ylo, int yhi, size_t pixels, WideColumns& c) {
    c.yhi = -1;
    if (ylo < 0 || yhi >= t.height || ylo > yhi || c.xlo > c.xhi) return false;
    const int cols = c.xhi - c.xlo + 1, rows = yhi - ylo + 1;
    // Each texel of a one-to-one stamp is read four times; a minified draw reads few of them.
    const size_t texels = static_cast<size_t>(cols) * static_cast<size_t>(rows);
    if (texels > pixels * 2 || texels > (1u << 20)) return false;
    c.ylo = ylo, c.yhi = yhi;
    c.pitch = (cols + 16 + 15) & ~15;  // room for a row's last load of 16 one column on
    const size_t plane = static_cast<size_t>(c.pitch) * static_cast<size_t>(rows);
    // Kept from draw to draw: every float read for a written pixel is set below
    // (the padding only feeds lanes that are not written).
    c.planes.resize(plane * 4);
    const int offsets[4] = {t.order.r, t.order.g, t.order.b, t.order.a};
    const int* base = reinterpret_cast<const int*>(t.data);
    for (int y = 0; y < rows; ++y) {
        const int* src = base + static_cast<size_t>(ylo + y) * static_cast<size_t>(t.width) + c.xlo;
        for (int x = 0; x < cols; x += 16) {
            const __m512i px = _mm512_maskz_loadu_epi32(Lanes(cols - x), src + x);
            for (int ch = 0; ch < 4; ++ch)
                _mm512_storeu_ps(c.planes.data() + plane * static_cast<size_t>(ch) + static_cast<size_t>(y) * c.pitch + x,
                                 Channel(px, offsets[ch]));
        }
    }
    return true;
}

LUMO_WIDE void WideSampledColumnsRow(const WidePlain& k, const TexelView& t, const WideColumns& c, int y0, int y1,
                                     float fy, uint8_t* dst) {
    const Skips skip = SkipsFor(k, false);
    const int* base = reinterpret_cast<const int*>(t.data);
    const int* row0 = base + static_cast<size_t>(y0) * static_cast<size_t>(t.width);
    const int* row1 = base + static_cast<size_t>(y1) * static_cast<size_t>(t.width);
    const __m512 vfy = _mm512_set1_ps(fy);
    const bool planes = c.yhi >= c.ylo && y0 >= c.ylo && y0 <= c.yhi && y1 >= c.ylo && y1 <= c.yhi;
    const size_t plane = static_cast<size_t>(c.pitch) * static_cast<size_t>(c.yhi - c.ylo + 1);
    const float* p0 = planes ? c.planes.data() + static_cast<size_t>(y0 - c.ylo) * c.pitch : nullptr;
    const float* p1 = planes ? c.planes.data() + static_cast<size_t>(y1 - c.ylo) * c.pitch : nullptr;
    for (int x = 0, g = 0; x < c.n; x += 16, ++g) {
        const __mmask16 m = Lanes(c.n - x);
        __m512i q[4];
        const int first = c.first[static_cast<size_t>(g)];
        if (first >= 0 && planes) {
            const __m512 fx = _mm512_loadu_ps(c.fx.data() + x);
            const size_t at = static_cast<size_t>(first - c.xlo);
            const __mmask16 finite = c.finite[static_cast<size_t>(g)];
            const Px s{PlaneBilinear(p0 + at, p1 + at, fx, vfy, finite),
                       PlaneBilinear(p0 + plane + at, p1 + plane + at, fx, vfy, finite),
                       PlaneBilinear(p0 + plane * 2 + at, p1 + plane * 2 + at, fx, vfy, finite),
                       PlaneBilinear(p0 + plane * 3 + at, p1 + plane * 3 + at, fx, vfy, finite)};
            Shade(k, skip, s, dst + static_cast<size_t>(x) * 4, m);
            continue;
        }
        if (first >= 0) {
            q[0] = _mm512_maskz_loadu_epi32(m, row0 + first);
            q[1] = _mm512_maskz_loadu_epi32(m, row0 + first + 1);
            q[2] = _mm512_maskz_loadu_epi32(m, row1 + first);
            q[3] = _mm512_maskz_loadu_epi32(m, row1 + first + 1);
        } else {
            const __m512i zero = _mm512_setzero_si512();
            const __m512i i0 = _mm512_loadu_si512(c.x0.data() + x), i1 = _mm512_loadu_si512(c.x1.data() + x);
            q[0] = _mm512_mask_i32gather_epi32(zero, m, i0, row0, 4);
            q[1] = _mm512_mask_i32gather_epi32(zero, m, i1, row0, 4);
            q[2] = _mm512_mask_i32gather_epi32(zero, m, i0, row1, 4);
            q[3] = _mm512_mask_i32gather_epi32(zero, m, i1, row1, 4);
        }
        const __m512 fx = _mm512_loadu_ps(c.fx.data() + x);
        const __mmask16 finite = c.finite[static_cast<size_t>(g)];
        const Px s{Bilinear(q, t.order.r, fx, vfy, finite), Bilinear(q, t.order.g, fx, vfy, finite),
                   Bilinear(q, t.order.b, fx, vfy, finite), Bilinear(q, t.order.a, fx, vfy, finite)};
        Shade(k, skip, s, dst + static_cast<size_t>(x) * 4, m);
    }
}

#else

bool WideAvailable() { return false; }
bool WidePrepareColumns(const TexelView&, float, float, float, int, int, WideColumns&) { return false; }
void WideSampledColumnsRow(const WidePlain&, const TexelView&, const WideColumns&, int, int, float, uint8_t*) {}
void WideAlignedRow(const WidePlain&, const uint8_t*, ChannelOrder, uint8_t*, int) {}
void WideWhiteRow(const WidePlain&, uint8_t*, int) {}
bool WideSampledRow(const WidePlain&, const TexelView&, float, float, float, float, float, float, float, float, int, int,
                    uint8_t*) {
    return false;
}

#endif

}  // namespace lumo::engine
