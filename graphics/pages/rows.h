// Shared machinery of the pixel routines: the clipped plan of a copy, the
// row order that keeps overlapping copies on one page correct, and the
// 16-lane byte kernel that the byte-wise formulas run on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
// The vector half of a ByteRow call; without SSE2 only the scalar half runs.
#define SORVEK_VEC(...) __VA_ARGS__
#else
#define SORVEK_VEC(...) 0
#endif

#include "graphics/pages/page.h"

namespace graphics::rows {

// A copy's rectangles after ClipRectPair, and the order of its rows.
struct Plan {
    TRect s, d;
    bool bottom_up = false;  // the destination lies below the source on one page
    bool same_rows = false;  // one page, equal y: a row is read and written at once
};

// false when nothing is left to copy.
inline bool MakePlan(const TPage* sp, const TRect& sr, const TPage* dp, const TRect& dr, Plan* plan) {
    plan->s = sr;
    plan->d = dr;
    if (!sp || !dp || ClipRectPair(sp, &plan->s, dp, &plan->d)) return false;
    plan->same_rows = sp == dp && plan->s.y == plan->d.y;
    plan->bottom_up = sp == dp && plan->d.y > plan->s.y;
    return true;
}

// The same plan for another pair of pages at the same positions (the alpha
// pages of a copy's pages), with the row order of that pair.
inline Plan Retarget(const Plan& plan, const TPage* sp, const TPage* dp) {
    Plan p = plan;
    p.same_rows = sp == dp && p.s.y == p.d.y;
    p.bottom_up = sp == dp && p.d.y > p.s.y;
    return p;
}

// The alpha page of a page when it can be used with the page's coordinates.
inline TPage* UsableAlpha(const TPage* page) {
    TPage* a = page ? page->alphaPage : nullptr;
    if (!a || !a->is8bit || a->width < page->width || a->height < page->height) return nullptr;
    return a;
}

// Calls fn(i, source row, destination row) for the rows of a plan in a safe
// order; the row pointers point at the rects' first pixels. When a row is
// read and written at once, the source row is copied aside first so the
// result is the same as from a separate source.
template <class Fn>
void ForEachRow(const Plan& p, const TPage* sp, int sbpp, TPage* dp, int dbpp, Fn fn) {
    std::vector<uint8_t> aside;
    if (p.same_rows) aside.resize(static_cast<size_t>(p.s.w) * sbpp);
    for (int k = 0; k < p.s.h; ++k) {
        int i = p.bottom_up ? p.s.h - 1 - k : k;
        const uint8_t* s = sp->Row(p.s.y + i) + static_cast<ptrdiff_t>(p.s.x) * sbpp;
        uint8_t* d = dp->Row(p.d.y + i) + static_cast<ptrdiff_t>(p.d.x) * dbpp;
        if (p.same_rows) {
            std::memcpy(aside.data(), s, aside.size());
            s = aside.data();
        }
        fn(i, s, d);
    }
}

// d[i] = f(d[i], s[i]) over n bytes. vec computes f on eight 16-bit lanes
// that hold bytes (results above 255 saturate to 255 when packed); one is
// the same formula for one byte, clamped the same way. The tests hold every
// routine to a plain reference over all byte pairs, so the two cannot drift.
template <class Vec, class One>
inline void ByteRow(uint8_t* __restrict d, const uint8_t* __restrict s, size_t n, Vec vec, One one) {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
        __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        __m128i lo = vec(_mm_unpacklo_epi8(dv, zero), _mm_unpacklo_epi8(sv, zero));
        __m128i hi = vec(_mm_unpackhi_epi8(dv, zero), _mm_unpackhi_epi8(sv, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_packus_epi16(lo, hi));
    }
#else
    (void)vec;
#endif
    for (; i < n; ++i) {
        int v = one(d[i], s[i]);
        d[i] = static_cast<uint8_t>(v > 255 ? 255 : v);
    }
}

// d[i] = ((256 - w[i]) d[i] + (w[i] + 1) s[i]) >> 8 over n bytes: a blend
// whose two weights add up to 257, so one byte w per channel carries it and
// every sum fits 16 bits. w = 0 keeps d exactly, w = 255 takes s exactly.
inline void WeightedRow(uint8_t* __restrict d, const uint8_t* __restrict s, const uint8_t* __restrict w, size_t n) {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128(), c256 = _mm_set1_epi16(256), one = _mm_set1_epi16(1);
    auto half = [&](__m128i dv, __m128i sv, __m128i wv) {
        return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(dv, _mm_sub_epi16(c256, wv)),
                                            _mm_mullo_epi16(sv, _mm_add_epi16(wv, one))),
                              8);
    };
    for (; i + 16 <= n; i += 16) {
        __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
        __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        __m128i wv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + i));
        __m128i lo = half(_mm_unpacklo_epi8(dv, zero), _mm_unpacklo_epi8(sv, zero), _mm_unpacklo_epi8(wv, zero));
        __m128i hi = half(_mm_unpackhi_epi8(dv, zero), _mm_unpackhi_epi8(sv, zero), _mm_unpackhi_epi8(wv, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_packus_epi16(lo, hi));
    }
#endif
    for (; i < n; ++i) d[i] = static_cast<uint8_t>(((256 - w[i]) * d[i] + (w[i] + 1) * s[i]) >> 8);
}

// The weight byte of each pixel (from a 256-entry table indexed by its alpha
// or mask byte) repeated over its three bytes. out needs one spare byte: each
// pixel is written as four bytes and the next pixel overwrites the fourth.
inline void SpreadWeights(const uint8_t* key, int w, const uint32_t* table3, uint8_t* out) {
    for (int x = 0; x < w; ++x) std::memcpy(out + 3 * x, &table3[key[x]], 4);
}

// table3 entries from a byte table: the byte in the low three bytes.
inline void MakeSpreadTable(const uint8_t* weights, uint32_t* table3) {
    for (int i = 0; i < 256; ++i) table3[i] = weights[i] * 0x010101u;
}

// A scratch buffer of at least n bytes, reused by the calls of one thread
// (glyph cells are drawn by the thousand; an allocation each would dominate).
inline uint8_t* Scratch(int slot, size_t n) {
    thread_local std::vector<uint8_t> buffers[3];
    std::vector<uint8_t>& b = buffers[slot];
    if (b.size() < n) b.resize(n);
    return b.data();
}

// Colour channels of a script colour 0x00BBGGRR in pixel byte order.
inline void ColourBytes(int colour, uint8_t out[3]) {
    out[0] = static_cast<uint8_t>(colour >> 16);
    out[1] = static_cast<uint8_t>(colour >> 8);
    out[2] = static_cast<uint8_t>(colour);
}

}  // namespace graphics::rows
