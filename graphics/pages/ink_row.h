// The row kernel of a fill through a coverage mask (the glyphs of text):
// one mask byte per pixel weighs a colour against the pixel's three bytes.
// The vector form reads 16 mask bytes and writes 48 pixel bytes a step; the
// plain form is the definition and handles the tail, so both give the same
// bytes (the tests compare them over many masks, widths and offsets).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace graphics::rows {

// The colour's weight less one for a mask byte (the pixel's is 256 minus
// it): 254 and up keeps the pixel, 1 and below paints the colour, else the
// pixel weighs b + 1 and the colour 256 - b.
constexpr int InkWeight(int b) { return b >= 254 ? 0 : b <= 1 ? 255 : 255 - b; }

// d = ((256 - w) d + (w + 1) ink) >> 8 per byte, w = InkWeight(mask byte),
// for the w pixels of a row of three-byte pixels.
inline void InkRowPlain(uint8_t* __restrict d, const uint8_t* __restrict m, const uint8_t ink[3], int w) {
    for (int x = 0; x < w; ++x, d += 3) {
        const int k = InkWeight(m[x]);
        d[0] = static_cast<uint8_t>(((256 - k) * d[0] + (k + 1) * ink[0]) >> 8);
        d[1] = static_cast<uint8_t>(((256 - k) * d[1] + (k + 1) * ink[1]) >> 8);
        d[2] = static_cast<uint8_t>(((256 - k) * d[2] + (k + 1) * ink[2]) >> 8);
    }
}

#if defined(__SSE2__)
namespace ink_detail {

// Eight 16-bit weights of pixels p0..p7 spread over 24 lanes, three per pixel.
inline void Spread3(__m128i v, __m128i out[3]) {
    out[0] = _mm_shufflehi_epi16(_mm_shufflelo_epi16(_mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 0, 0)), _MM_SHUFFLE(1, 0, 0, 0)),
                                 _MM_SHUFFLE(2, 2, 1, 1));
    out[1] = _mm_shufflehi_epi16(_mm_shufflelo_epi16(_mm_shuffle_epi32(v, _MM_SHUFFLE(2, 2, 1, 1)), _MM_SHUFFLE(1, 1, 1, 0)),
                                 _MM_SHUFFLE(1, 0, 0, 0));
    out[2] = _mm_shufflehi_epi16(_mm_shufflelo_epi16(_mm_shuffle_epi32(v, _MM_SHUFFLE(3, 3, 3, 2)), _MM_SHUFFLE(2, 2, 1, 1)),
                                 _MM_SHUFFLE(1, 1, 1, 0));
}

// ((256 - w) d + (w + 1) s) >> 8 on eight lanes; the sum is at most
// 257 * 255 and fits 16 bits unsigned.
inline __m128i Weigh(__m128i dv, __m128i sv, __m128i wv) {
    const __m128i c256 = _mm_set1_epi16(256), one = _mm_set1_epi16(1);
    return _mm_srli_epi16(
        _mm_add_epi16(_mm_mullo_epi16(dv, _mm_sub_epi16(c256, wv)), _mm_mullo_epi16(sv, _mm_add_epi16(wv, one))), 8);
}

}  // namespace ink_detail
#endif

// The same as InkRowPlain, 16 pixels a step where SSE2 is there.
inline void InkRow(uint8_t* __restrict d, const uint8_t* __restrict m, const uint8_t ink[3], int w) {
    int x = 0;
#if defined(__SSE2__)
    using namespace ink_detail;
    const __m128i zero = _mm_setzero_si128();
    // The colour over eight 16-bit lanes starting at its first, third and
    // second byte: the 8-lane parts of a 48-byte step start at lanes 0, 8,
    // 16, 24, 32, 40, whose colour bytes are 0, 2, 1, 0, 2, 1.
    __m128i phase[3];
    for (int p = 0; p < 3; ++p) {
        alignas(16) uint16_t lanes[8];
        static constexpr int kStart[3] = {0, 2, 1};
        for (int i = 0; i < 8; ++i) lanes[i] = ink[(kStart[p] + i) % 3];
        phase[p] = _mm_load_si128(reinterpret_cast<const __m128i*>(lanes));
    }
    alignas(16) uint8_t solid[48];
    for (int i = 0; i < 48; ++i) solid[i] = ink[i % 3];
    const __m128i s0 = _mm_load_si128(reinterpret_cast<const __m128i*>(solid));
    const __m128i s1 = _mm_load_si128(reinterpret_cast<const __m128i*>(solid + 16));
    const __m128i s2 = _mm_load_si128(reinterpret_cast<const __m128i*>(solid + 32));
    const __m128i c254 = _mm_set1_epi8(static_cast<char>(254)), c1 = _mm_set1_epi8(1), ones = _mm_set1_epi8(-1);
    for (; x + 16 <= w; x += 16, d += 48) {
        const __m128i mv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m + x));
        // 255 - b, then 254 -> 255 and 1 -> 0 (mask bytes 1 and 254).
        const __m128i u = _mm_xor_si128(mv, ones);
        const __m128i k = _mm_add_epi8(_mm_sub_epi8(u, _mm_cmpeq_epi8(u, c254)), _mm_cmpeq_epi8(u, c1));
        const int none = _mm_movemask_epi8(_mm_cmpeq_epi8(k, zero));
        if (none == 0xFFFF) continue;  // every pixel kept exactly
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(k, ones)) == 0xFFFF) {  // every pixel the colour exactly
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d), s0);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16), s1);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 32), s2);
            continue;
        }
        __m128i wt[6];
        Spread3(_mm_unpacklo_epi8(k, zero), wt);
        Spread3(_mm_unpackhi_epi8(k, zero), wt + 3);
        for (int j = 0; j < 3; ++j) {
            __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 16 * j));
            __m128i lo = Weigh(_mm_unpacklo_epi8(dv, zero), phase[(2 * j) % 3], wt[2 * j]);
            __m128i hi = Weigh(_mm_unpackhi_epi8(dv, zero), phase[(2 * j + 1) % 3], wt[2 * j + 1]);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16 * j), _mm_packus_epi16(lo, hi));
        }
    }
#endif
    InkRowPlain(d, m + x, ink, w - x);
}

}  // namespace graphics::rows
