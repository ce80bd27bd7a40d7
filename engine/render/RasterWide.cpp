#include "engine/render/RasterWide.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <limits>

#if defined(__x86_64__)
#if defined(__GNUC__) && !defined(__clang__)
// GCC 12's own vector headers trip this warning on their placeholder operands.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
#include <immintrin.h>
#define LUMO_WIDE __attribute__((target("avx512f,avx512bw,avx512vl,avx512dq")))
#define LUMO_WIDE_INLINE LUMO_WIDE __attribute__((always_inline)) inline
// Byte permutes across a whole vector, for the byte tables.
#define LUMO_WIDE_VBMI __attribute__((target("avx512f,avx512bw,avx512vl,avx512dq,avx512vbmi")))
#define LUMO_WIDE_VBMI_INLINE LUMO_WIDE_VBMI __attribute__((always_inline)) inline
#endif

#include "engine/render/Sampler.h"

namespace lumo::engine {
namespace {
bool g_wideEnabled = true;


uint64_t NextSerial() {
    static std::atomic<uint64_t> serial{0};
    return serial.fetch_add(1, std::memory_order_relaxed) + 1;
}
}  // namespace

void SetWidePathEnabled(bool enabled) { g_wideEnabled = enabled; }

#if defined(__x86_64__)
namespace {
bool g_tablesEnabled = true;
}  // namespace
void SetByteTablesEnabled(bool enabled) { g_tablesEnabled = enabled; }
#else
void SetByteTablesEnabled(bool) {}
#endif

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

// One byte of each pixel moved to the bottom of its lane, the rest zero: one shuffle.
LUMO_WIDE_INLINE __m512i Pick(int byteOffset) {
    const int b = byteOffset & 3;
    return _mm512_add_epi32(_mm512_set1_epi32(static_cast<int>(0x80808000u | static_cast<unsigned>(b))),
                            _mm512_setr_epi32(0, 4, 8, 12, 0, 4, 8, 12, 0, 4, 8, 12, 0, 4, 8, 12));
}

LUMO_WIDE_INLINE __m512i ByteOf(__m512i px, int byteOffset) { return _mm512_shuffle_epi8(px, Pick(byteOffset)); }

// The same with the shuffle's pattern made once (Pick) for a loop.
LUMO_WIDE_INLINE __m512 ChannelBy(__m512i px, __m512i pick) { return ToUnit(_mm512_shuffle_epi8(px, pick)); }

LUMO_WIDE_INLINE __m512 Channel(__m512i px, int byteOffset) { return ToUnit(ByteOf(px, byteOffset)); }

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

// x * 255 + 0.5 truncated. Fused into one rounding: for every float from -1 to 2
// the truncated result is the same as with the product rounded first (checked
// over all of them), and the values here stay within 0..1 but for tiny roundings.
LUMO_WIDE_INLINE __m512i ToBytes(__m512 x) {
    return _mm512_cvttps_epi32(_mm512_fmadd_ps(x, _mm512_set1_ps(255.0f), _mm512_set1_ps(0.5f)));
}

// Four channel vectors (0..255 in each lane) into RGBA pixels.
LUMO_WIDE_INLINE __m512i Pack(__m512i r, __m512i g, __m512i b, __m512i a) {
    const __m512i rgb = _mm512_ternarylogic_epi32(r, _mm512_slli_epi32(g, 8), _mm512_slli_epi32(b, 16), 0xFE);
    return _mm512_or_si512(rgb, _mm512_slli_epi32(a, 24));
}

// Clamps, comparisons and products by one that cannot change a value are left
// out: texels are bytes' values in 0..1 and their bilinear blends stay in 0..1
// (each weight is 0 or between kCentreSnap and 1 - kCentreSnap, far from the ends),
// products of numbers in 0..1 stay in 0..1, and with these blend codes a blend
// stays within 0..1 but for rounding far too small to reach the next byte.
struct Skips {
    bool inputClamp = false, outputClamp = false;
    bool cutoff = false;  // no value in 0..1 lies below it
    bool colour[4] = {false, false, false, false};  // a factor of 1: x * 1 is x
    bool factorA = false, alpha = false;
};

inline bool InUnit(float x) { return x >= 0.0f && x <= 1.0f; }

inline Skips SkipsFor(const WidePlain& k) {
    Skips s;
    s.inputClamp = InUnit(k.color[0]) && InUnit(k.color[1]) && InUnit(k.color[2]) && InUnit(k.color[3]) &&
                   InUnit(k.factorA) && InUnit(k.alpha);
    s.cutoff = s.inputClamp && k.cutoff <= 0.0f;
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
    const __mmask16 keep =
        skip.cutoff ? m : m & static_cast<__mmask16>(~_mm512_cmp_ps_mask(a, _mm512_set1_ps(k.cutoff), _CMP_LT_OQ));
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
    _mm512_mask_storeu_epi32(dst, write, Pack(ToBytes(r), ToBytes(g), ToBytes(b), ToBytes(a)));
}

inline __mmask16 Lanes(int left) {
    return left >= 16 ? static_cast<__mmask16>(0xFFFF) : left <= 0 ? 0 : static_cast<__mmask16>((1u << left) - 1u);
}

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

}  // namespace

namespace {

// With one source pixel throughout, each channel written is a function of the
// destination's byte in that channel alone (the source, colour and codes are
// fixed): a table of 256 bytes a channel, filled by shading every byte value
// with the vectors above, so looking up gives the bytes shading would.
struct ByteTables {
    alignas(64) uint8_t t[4][256];
    uint32_t source = 0;  // the source pixel's four bytes as stored
    ChannelOrder order{0, 1, 2, 3};
    bool valid = false;
    bool identity = false;  // every byte maps to itself (a transparent source): nothing to write
    unsigned used = 0;      // when last looked up
};

inline bool SameProgram(const WidePlain& a, const WidePlain& b) {
    return std::memcmp(a.color, b.color, sizeof a.color) == 0 && std::memcmp(&a.factorA, &b.factorA, sizeof(float)) == 0 &&
           std::memcmp(&a.alpha, &b.alpha, sizeof(float)) == 0 && std::memcmp(&a.cutoff, &b.cutoff, sizeof(float)) == 0 &&
           a.blendSrc == b.blendSrc && a.blendDst == b.blendDst;
}

// The tables of a few source pixels of one program (a layer's transparent part and
// its colours), each thread its own: the bands of one draw run on several.
struct TableCache {
    static constexpr int kEntries = 4;
    ByteTables entry[kEntries];
    WidePlain program;
    unsigned clock = 0;

    // Forgets every table when the program changes.
    void Use(const WidePlain& k) {
        if (SameProgram(program, k)) return;
        for (ByteTables& e : entry) e.valid = false;
        program = k;
    }
    ByteTables* Find(uint32_t source, ChannelOrder o) {
        for (ByteTables& e : entry)
            if (e.valid && e.source == source && e.order.r == o.r && e.order.g == o.g && e.order.b == o.b && e.order.a == o.a) {
                e.used = ++clock;
                return &e;
            }
        return nullptr;
    }
    // The entry to fill next: an empty one or the one looked up longest ago.
    ByteTables& Spare() {
        ByteTables* spare = &entry[0];
        for (ByteTables& e : entry)
            if (!e.valid || (spare->valid && e.used < spare->used)) spare = &e;
        spare->used = ++clock;
        return *spare;
    }
};

TableCache& Tables() {
    thread_local TableCache cache;
    return cache;
}

LUMO_WIDE ByteTables& FillTables(const WidePlain& k, Skips skip, uint32_t source, ChannelOrder order, TableCache& cache) {
    ByteTables& out = cache.Spare();
    alignas(64) uint32_t px[256];
    const __m512i step = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    for (int g = 0; g < 16; ++g)
        _mm512_store_si512(px + g * 16, _mm512_mullo_epi32(_mm512_add_epi32(step, _mm512_set1_epi32(g * 16)),
                                                         _mm512_set1_epi32(0x01010101)));
    const Px src = Unpack(_mm512_set1_epi32(static_cast<int>(source)), order);
    for (int g = 0; g < 16; ++g) Shade(k, skip, src, reinterpret_cast<uint8_t*>(px + g * 16), 0xFFFF);
    __mmask64 moved = 0;
    for (int g = 0; g < 16; ++g) {
        const __m512i v = _mm512_load_si512(px + g * 16);
        const __m128i same = _mm512_cvtepi32_epi8(_mm512_add_epi32(step, _mm512_set1_epi32(g * 16)));
        for (int c = 0; c < 4; ++c) {
            const __m128i bytes = _mm512_cvtepi32_epi8(_mm512_srli_epi32(v, static_cast<unsigned>(8 * c)));
            _mm_store_si128(reinterpret_cast<__m128i*>(out.t[c] + g * 16), bytes);
            moved |= _mm_cmpneq_epi8_mask(bytes, same);
        }
    }
    out.identity = moved == 0;
    out.source = source;
    out.order = order;
    out.valid = true;
    return out;
}

// Every byte of 16 destination pixels through its channel's table. The eight
// permutes do not wait for one another; masks then pick each byte's result.
// The low 7 bits of each byte pick one of 128 entries; bit 7 (`high`) says which half of the table.
LUMO_WIDE_VBMI_INLINE __m512i LookUpChannel(const __m512i (&t)[4], __m512i d, __mmask64 high) {
    return _mm512_mask_blend_epi8(high, _mm512_permutex2var_epi8(t[0], d, t[1]), _mm512_permutex2var_epi8(t[2], d, t[3]));
}

LUMO_WIDE_VBMI_INLINE __m512i LookUp(const __m512i (&q)[4][4], __m512i d) {
    const __mmask64 high = _mm512_movepi8_mask(d);
    const __m512i r = LookUpChannel(q[0], d, high), g = LookUpChannel(q[1], d, high);
    const __m512i b = LookUpChannel(q[2], d, high), a = LookUpChannel(q[3], d, high);
    const __m512i rg = _mm512_mask_blend_epi8(0x2222222222222222ull, r, g);
    const __m512i ba = _mm512_mask_blend_epi8(0x8888888888888888ull, b, a);
    return _mm512_mask_blend_epi8(0xCCCCCCCCCCCCCCCCull, rg, ba);
}

bool HasVbmi() {
    static const bool cpu = __builtin_cpu_supports("avx512vbmi");
    return cpu && g_tablesEnabled;
}

// A table costs about as much as shading 16 groups of 16 pixels: made for runs
// of one source pixel at least this long.
constexpr int kTableRun = 256;

// Destination pixels x .. up to n through the tables while the source pixels
// equal `source`; returns where it stopped.
LUMO_WIDE_VBMI int TableRun(const ByteTables& t, const int* src, uint32_t source, uint8_t* dst, int x, int n) {
    const __m512i q[4][4] = {
        {_mm512_load_si512(t.t[0]), _mm512_load_si512(t.t[0] + 64), _mm512_load_si512(t.t[0] + 128), _mm512_load_si512(t.t[0] + 192)},
        {_mm512_load_si512(t.t[1]), _mm512_load_si512(t.t[1] + 64), _mm512_load_si512(t.t[1] + 128), _mm512_load_si512(t.t[1] + 192)},
        {_mm512_load_si512(t.t[2]), _mm512_load_si512(t.t[2] + 64), _mm512_load_si512(t.t[2] + 128), _mm512_load_si512(t.t[2] + 192)},
        {_mm512_load_si512(t.t[3]), _mm512_load_si512(t.t[3] + 64), _mm512_load_si512(t.t[3] + 128), _mm512_load_si512(t.t[3] + 192)}};
    const __m512i key = _mm512_set1_epi32(static_cast<int>(source));
    for (; x < n; x += 16) {
        const __mmask16 m = Lanes(n - x);
        if (src && _mm512_mask_cmpeq_epi32_mask(m, _mm512_maskz_loadu_epi32(m, src + x), key) != m) break;
        if (t.identity) continue;
        uint8_t* out = dst + static_cast<size_t>(x) * 4;
        _mm_prefetch(reinterpret_cast<const char*>(out + 1024), _MM_HINT_T0);
        if (src) _mm_prefetch(reinterpret_cast<const char*>(src + x + 256), _MM_HINT_T0);
        _mm512_mask_storeu_epi32(out, m, LookUp(q, _mm512_maskz_loadu_epi32(m, out)));
    }
    return x;
}

// Runs of one source pixel at least kTableRun long through the tables, the rest shaded.
LUMO_WIDE_VBMI void TableAlignedRow(const WidePlain& k, Skips skip, const uint8_t* texels, ChannelOrder order,
                                    uint8_t* dst, int n) {
    TableCache& cache = Tables();
    cache.Use(k);
    const int* src = reinterpret_cast<const int*>(texels);
    int plainUntil = 0;  // groups before this lie in no run long enough
    for (int x = 0; x < n;) {
        const __mmask16 m = Lanes(n - x);
        uint8_t* out = dst + static_cast<size_t>(x) * 4;
        const __m512i px = _mm512_maskz_loadu_epi32(m, src + x);
        const uint32_t first = static_cast<uint32_t>(src[x]);
        if (x >= plainUntil && _mm512_mask_cmpeq_epi32_mask(m, px, _mm512_set1_epi32(static_cast<int>(first))) == m) {
            ByteTables* tables = cache.Find(first, order);
            if (!tables) {
                int run = x + 16;
                while (run < n && run - x < kTableRun &&
                       _mm512_mask_cmpeq_epi32_mask(Lanes(n - run), _mm512_maskz_loadu_epi32(Lanes(n - run), src + run),
                                                    _mm512_set1_epi32(static_cast<int>(first))) == Lanes(n - run))
                    run += 16;
                if (run - x >= kTableRun) tables = &FillTables(k, skip, first, order, cache);
                else plainUntil = run;
            }
            if (tables) {
                x = TableRun(*tables, src, first, dst, x, n);
                continue;
            }
        }
        _mm_prefetch(reinterpret_cast<const char*>(texels + static_cast<size_t>(x) * 4 + 1024), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(out + 1024), _MM_HINT_T0);
        Shade(k, skip, Unpack(px, order), out, m);
        x += 16;
    }
}

// The tables of `source` under program k, made if no thread-kept ones exist.
LUMO_WIDE_VBMI ByteTables& TablesFor(const WidePlain& k, Skips skip, uint32_t source, ChannelOrder order) {
    TableCache& cache = Tables();
    cache.Use(k);
    if (ByteTables* t = cache.Find(source, order)) return *t;
    return FillTables(k, skip, source, order, cache);
}

LUMO_WIDE_VBMI void TableWhiteRow(const WidePlain& k, Skips skip, uint8_t* dst, int n) {
    TableRun(TablesFor(k, skip, 0xFFFFFFFFu, ChannelOrder{0, 1, 2, 3}), nullptr, 0xFFFFFFFFu, dst, 0, n);
}

}  // namespace

LUMO_WIDE void WideAlignedRow(const WidePlain& k, const uint8_t* texels, ChannelOrder order, uint8_t* dst, int n) {
    const Skips skip = SkipsFor(k);
    if (HasVbmi() && n >= kTableRun) {
        TableAlignedRow(k, skip, texels, order, dst, n);
        return;
    }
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
    const Skips skip = SkipsFor(k);
    if (HasVbmi() && n >= kTableRun) {
        TableWhiteRow(k, skip, dst, n);
        return;
    }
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
    const Skips skip = SkipsFor(k);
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
    out.kind.resize(static_cast<size_t>(groups));
    const __m512i step = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m512 inf = _mm512_set1_ps(std::numeric_limits<float>::infinity());
    out.xlo = t.width - 1, out.xhi = 0;
    for (bool& u : out.uniform) u = false;
    out.constant = false;
    out.serial = NextSerial();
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
        const int lo = _mm512_mask_reduce_min_epi32(m, a.i0), hi = _mm512_mask_reduce_max_epi32(m, a.i1);
        const size_t at = static_cast<size_t>(g);
        if ((straight & m) == m) {
            out.first[at] = first, out.kind[at] = WideColumns::Straight;
        } else if (hi - lo < 32) {
            // Within 32 texels (a stamp's edge columns, clamped; a magnified stamp): two loads and a permute.
            out.first[at] = lo, out.kind[at] = WideColumns::Near;
        } else {
            out.first[at] = lo, out.kind[at] = WideColumns::Gather;
        }
        out.xlo = std::min(out.xlo, lo);
        out.xhi = std::max(out.xhi, hi);
    }
    return true;
}

LUMO_WIDE bool WidePrepareTexels(const TexelView& t, int ylo, int yhi, size_t pixels, WideColumns& c, WideTexelLook* last) {
    for (bool& u : c.uniform) u = false;
    c.constant = false;
    c.pixels = pixels;
    if (ylo < 0 || yhi >= t.height || ylo > yhi || c.xlo > c.xhi) return false;
    const int cols = c.xhi - c.xlo + 1, rows = yhi - ylo + 1;
    // A minified draw reads few of the texels in its block: not worth a look at all.
    if (static_cast<size_t>(cols) * static_cast<size_t>(rows) > pixels * 2) return false;
    const int* base = reinterpret_cast<const int*>(t.data);
    const uint32_t first = static_cast<uint32_t>(base[static_cast<size_t>(ylo) * static_cast<size_t>(t.width) + c.xlo]);
    uint64_t differ = 0;  // the bytes of a pixel (16 times over) that differ from the first texel's somewhere
    const bool again = last && last->data == t.data && last->width == t.width && last->xlo == c.xlo && last->xhi == c.xhi &&
                       last->ylo == ylo && last->yhi == yhi;
    if (again) {
        differ = last->differ;
    } else {
        const __m512i key = _mm512_set1_epi32(static_cast<int>(first));
        const uint64_t everyChannel = 0xFull;
        for (int y = ylo; y <= yhi; ++y) {
            const int* row = base + static_cast<size_t>(y) * static_cast<size_t>(t.width) + c.xlo;
            for (int x = 0; x < cols; x += 16) {
                const __mmask16 m = Lanes(cols - x);
                const __mmask64 bytes = _mm512_movepi8_mask(_mm512_movm_epi32(m));
                differ |= _mm512_mask_cmpneq_epi8_mask(bytes, _mm512_maskz_loadu_epi32(m, row + x), key);
            }
            // Every channel differs somewhere: nothing more to learn.
            uint64_t seen = differ;
            seen |= seen >> 32, seen |= seen >> 16, seen |= seen >> 8, seen |= seen >> 4;
            if ((seen & everyChannel) == everyChannel) break;
        }
        if (last) *last = WideTexelLook{t.data, t.width, c.xlo, c.xhi, ylo, yhi, differ};
    }
    const int offsets[4] = {t.order.r, t.order.g, t.order.b, t.order.a};
    bool all = true;
    for (int ch = 0; ch < 4; ++ch) {
        c.uniform[ch] = (differ & (0x1111111111111111ull << offsets[ch])) == 0;
        c.value[ch] = kByteToFloat.v[(first >> (8 * offsets[ch])) & 0xFFu];
        all = all && c.uniform[ch];
    }
    c.source = first;
    bool finite = true;
    for (size_t g = 0; g < c.finite.size(); ++g) finite = finite && c.finite[g] == Lanes(c.n - static_cast<int>(g) * 16);
    c.constant = all && finite;
    return true;
}

namespace {

// Texel rows blended across (the bottom and top of the bilinear blend) for the
// columns of a draw, kept per thread: a row of pixels usually needs the top row
// of the pixel row before it as its bottom.
struct BlendedRows {
    std::vector<float> data[2];  // four channels of n floats each (padded to 16)
    int y[2] = {-1, -1};
    uint64_t serial[2] = {0, 0};
};

BlendedRows& RowsCache() {
    thread_local BlendedRows rows;
    return rows;
}

inline size_t Stride(int n) { return (static_cast<size_t>(n) + 15) & ~static_cast<size_t>(15); }

// Texel row `row` blended across the columns of group g (from pixel x): the
// alpha into out[3] and, unless `alphaOnly`, the colour channels into out[0..2].
template <bool alphaOnly>
LUMO_WIDE_INLINE void BlendGroup(const TexelView& t, const WideColumns& c, const int* row, const __m512i (&pick)[4], int g,
                                 int x, __mmask16 m, __m512 (&out)[4]) {
    const int first = c.first[static_cast<size_t>(g)];
    __m512i a, b;
    switch (c.kind[static_cast<size_t>(g)]) {
        case WideColumns::Straight:
            a = _mm512_maskz_loadu_epi32(m, row + first);
            b = _mm512_maskz_loadu_epi32(m, row + first + 1);
            break;
        case WideColumns::Near: {
            const __m512i lo = _mm512_maskz_loadu_epi32(Lanes(t.width - first), row + first);
            const __m512i hi = _mm512_maskz_loadu_epi32(Lanes(t.width - first - 16), row + first + 16);
            const __m512i base = _mm512_set1_epi32(first);
            a = _mm512_permutex2var_epi32(lo, _mm512_sub_epi32(_mm512_loadu_si512(c.x0.data() + x), base), hi);
            b = _mm512_permutex2var_epi32(lo, _mm512_sub_epi32(_mm512_loadu_si512(c.x1.data() + x), base), hi);
            break;
        }
        default:
            a = _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), m, _mm512_loadu_si512(c.x0.data() + x), row, 4);
            b = _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), m, _mm512_loadu_si512(c.x1.data() + x), row, 4);
    }
    const __m512 fx = _mm512_loadu_ps(c.fx.data() + x);
    out[3] = Lerp(ChannelBy(a, pick[3]), ChannelBy(b, pick[3]), fx);
    if (alphaOnly) return;
#pragma GCC unroll 3
    for (int ch = 0; ch < 3; ++ch) out[ch] = Lerp(ChannelBy(a, pick[ch]), ChannelBy(b, pick[ch]), fx);
}

inline const int* TexelRow(const TexelView& t, int y) {
    return reinterpret_cast<const int*>(t.data) + static_cast<size_t>(y) * static_cast<size_t>(t.width);
}

// The slot of `rows` holding texel row y of this draw, or -1.
inline int FindRow(const BlendedRows& rows, const WideColumns& c, int y) {
    for (int s = 0; s < 2; ++s)
        if (rows.y[s] == y && rows.serial[s] == c.serial) return s;
    return -1;
}

// Claims the slot other than `keep` for texel row y (its floats to be written).
inline int ClaimRow(BlendedRows& rows, const WideColumns& c, int y, int keep) {
    const int s = keep == 0 ? 1 : 0;
    if (rows.data[s].size() < Stride(c.n) * 4) rows.data[s].resize(Stride(c.n) * 4);
    rows.y[s] = y;
    rows.serial[s] = c.serial;
    return s;
}

// The slot holding texel row y, blending it across into a slot other than `keep` if none does.
template <bool alphaOnly>
LUMO_WIDE int RowSlot(BlendedRows& rows, const TexelView& t, const WideColumns& c, int y, int keep) {
    const int found = FindRow(rows, c, y);
    if (found >= 0) return found;
    const int s = ClaimRow(rows, c, y, keep);
    float* out = rows.data[s].data();
    const size_t stride = Stride(c.n);
    const __m512i pick[4] = {Pick(t.order.r), Pick(t.order.g), Pick(t.order.b), Pick(t.order.a)};
    const int* row = TexelRow(t, y);
    for (int x = 0, g = 0; x < c.n; x += 16, ++g) {
        __m512 v[4];
        BlendGroup<alphaOnly>(t, c, row, pick, g, x, Lanes(c.n - x), v);
#pragma GCC unroll 4
        for (int ch = alphaOnly ? 3 : 0; ch < 4; ++ch)
            _mm512_storeu_ps(out + stride * static_cast<size_t>(ch) + static_cast<size_t>(x), v[ch]);
    }
    return s;
}

// One row of pixels between texel rows y0 and y1. The bottom row usually is the
// top one of the pixel row before (kept); the top one is blended across in the
// same pass as the pixels and kept for the next row. With `alphaOnly` the colour
// channels are the uniform values (a blend of equal texels is that texel).
template <bool alphaOnly>
LUMO_WIDE void ColumnsRow(const WidePlain& k, Skips skip, const TexelView& t, const WideColumns& c, int y0, int y1,
                          float fy, uint8_t* dst) {
    BlendedRows& rows = RowsCache();
    const int s0 = RowSlot<alphaOnly>(rows, t, c, y0, -1);
    // A weight of 0 gives the bottom row back exactly: the top one is not needed.
    const bool blend = fy != 0.0f;
    int s1 = blend ? FindRow(rows, c, y1) : s0;
    const bool fresh = s1 < 0;
    if (fresh) s1 = ClaimRow(rows, c, y1, s0);
    const float* bottom = rows.data[s0].data();
    float* top = rows.data[s1].data();
    const int* topRow = TexelRow(t, y1);
    const __m512i pick[4] = {Pick(t.order.r), Pick(t.order.g), Pick(t.order.b), Pick(t.order.a)};
    const size_t stride = Stride(c.n);
    const __m512 vfy = _mm512_set1_ps(fy);
    const __m512 value[3] = {_mm512_set1_ps(c.value[0]), _mm512_set1_ps(c.value[1]), _mm512_set1_ps(c.value[2])};
    for (int x = 0, g = 0; x < c.n; x += 16, ++g) {
        const __mmask16 m = Lanes(c.n - x);
        const __mmask16 finite = c.finite[static_cast<size_t>(g)];
        const size_t at = static_cast<size_t>(x);
        __m512 up[4];
        if (fresh) {
            BlendGroup<alphaOnly>(t, c, topRow, pick, g, x, m, up);
#pragma GCC unroll 4
            for (int ch = alphaOnly ? 3 : 0; ch < 4; ++ch)
                _mm512_storeu_ps(top + stride * static_cast<size_t>(ch) + at, up[ch]);
        } else if (blend) {
#pragma GCC unroll 4
            for (int ch = alphaOnly ? 3 : 0; ch < 4; ++ch)
                up[ch] = _mm512_loadu_ps(top + stride * static_cast<size_t>(ch) + at);
        }
        __m512 v[4];
#pragma GCC unroll 4
        for (int ch = alphaOnly ? 3 : 0; ch < 4; ++ch) {
            const __m512 b = _mm512_loadu_ps(bottom + stride * static_cast<size_t>(ch) + at);
            v[ch] = _mm512_maskz_mov_ps(finite, blend ? Lerp(b, up[ch], vfy) : b);
        }
        if (alphaOnly)
            for (int ch = 0; ch < 3; ++ch) v[ch] = _mm512_maskz_mov_ps(finite, value[ch]);
        Shade(k, skip, Px{v[0], v[1], v[2], v[3]}, dst + at * 4, m);
    }
}

}  // namespace

LUMO_WIDE void WideSampledColumnsRow(const WidePlain& k, const TexelView& t, const WideColumns& c, int y0, int y1,
                                     float fy, uint8_t* dst) {
    const Skips skip = SkipsFor(k);
    if (c.constant && HasVbmi()) {
        // One texel throughout (a solid pen): every blend of it is that texel.
        TableCache& cache = Tables();
        cache.Use(k);
        ByteTables* tables = cache.Find(c.source, t.order);
        if (tables || c.pixels >= static_cast<size_t>(kTableRun)) {
            TableRun(tables ? *tables : FillTables(k, skip, c.source, t.order, cache), nullptr, 0, dst, 0, c.n);
            return;
        }
    }
    if (c.uniform[0] && c.uniform[1] && c.uniform[2]) ColumnsRow<true>(k, skip, t, c, y0, y1, fy, dst);
    else ColumnsRow<false>(k, skip, t, c, y0, y1, fy, dst);
}

#else

bool WideAvailable() { return false; }
bool WidePrepareColumns(const TexelView&, float, float, float, int, int, WideColumns&) { return false; }
bool WidePrepareTexels(const TexelView&, int, int, size_t, WideColumns&, WideTexelLook*) { return false; }
void WideSampledColumnsRow(const WidePlain&, const TexelView&, const WideColumns&, int, int, float, uint8_t*) {}
void WideAlignedRow(const WidePlain&, const uint8_t*, ChannelOrder, uint8_t*, int) {}
void WideWhiteRow(const WidePlain&, uint8_t*, int) {}
bool WideSampledRow(const WidePlain&, const TexelView&, float, float, float, float, float, float, float, float, int, int,
                    uint8_t*) {
    return false;
}

#endif

}  // namespace lumo::engine
