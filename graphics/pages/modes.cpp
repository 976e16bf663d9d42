// The draw modes of sprites on 24-bit pages (add, multiply, lighten) and the
// multiply and inverse multiply of 8-bit pages. Each formula is byte-wise, so
// a row of pixels is one run of bytes.
#include <algorithm>

#include "graphics/pages/pixels.h"
#include "graphics/pages/rows.h"

namespace graphics {

namespace {

// Runs a byte formula over a copy between two pages of the given format.
template <class Vec, class One>
void ByteCopy(const TPage* sp, const TRect& sr, TPage* dp, const TRect& dr, bool eight_bit, Vec vec, One one) {
    rows::Plan p;
    if (!rows::MakePlan(sp, sr, dp, dr, &p)) return;
    // Both pages must have the format the formula was written for; a mixed pair draws nothing.
    if (sp->is8bit != static_cast<int>(eight_bit) || dp->is8bit != static_cast<int>(eight_bit)) return;
    const int bpp = eight_bit ? 1 : 3;
    // Counts bytes, not pixels, because the formula treats each channel alike.
    const size_t n = static_cast<size_t>(p.s.w) * bpp;
    rows::ForEachRow(p, sp, bpp, dp, bpp, [&](int, const uint8_t* s, uint8_t* d) { rows::ByteRow(d, s, n, vec, one); });
}

#if defined(__SSE2__)
// Keeps the low 16 bits of each product, so the formulas below must stay within 65535; their
// largest value is 255 * 256 = 65280. Shr8 shifts in zeros, which reads the lanes as unsigned.
inline __m128i Mul(__m128i a, __m128i b) { return _mm_mullo_epi16(a, b); }
inline __m128i Shr8(__m128i a) { return _mm_srli_epi16(a, 8); }
inline __m128i Lanes(int v) { return _mm_set1_epi16(static_cast<short>(v)); }
#endif

}  // namespace

void GrpAddCopy(const TPage* sp, const TRect& sr, TPage* dp, const TRect& dr, int level) {
    if (level == 255) return;
    // Full strength needs its own path: k = 255 would turn a source of 200 into 199. The sum can
    // reach 510 and is handed to ByteRow unclamped.
    if (level == 0) {
        ByteCopy(sp, sr, dp, dr, false, SORVEK_VEC([](__m128i d, __m128i s) { return _mm_add_epi16(d, s); }),
                 [](int d, int s) { return d + s; });
        return;
    }
    // Computed in 64 bits so that no level overflows. Level 127 gives k = 128, so a source of 200
    // adds 100; levels above 255 add nothing.
    const int k = static_cast<int>(std::clamp<int64_t>(255 - int64_t{level}, 0, 255));
#if defined(__SSE2__)
    const __m128i vk = Lanes(k);
#endif
    ByteCopy(sp, sr, dp, dr, false, SORVEK_VEC([&](__m128i d, __m128i s) { return _mm_add_epi16(d, Shr8(Mul(s, vk))); }),
             [&](int d, int s) { return d + ((k * s) >> 8); });
}

void GrpMultiplyCopy(const TPage* sp, const TRect& sr, TPage* dp, const TRect& dr, int level) {
    // m is the share the destination keeps and k the share of the product. Level 127 gives 128
    // each: d = 200 and s = 127 give a product of 100 and a result of 150. Level 255 leaves d as
    // it was.
    const int m = static_cast<int>(std::clamp<int64_t>(int64_t{level} + 1, 1, 256));
    const int k = 256 - m;
#if defined(__SSE2__)
    const __m128i vm = Lanes(m), vk = Lanes(k), one = Lanes(1);
#endif
    ByteCopy(
        sp, sr, dp, dr, false,
        SORVEK_VEC([&](__m128i d, __m128i s) {
            __m128i t = Shr8(Mul(d, _mm_add_epi16(s, one)));
            return Shr8(_mm_add_epi16(Mul(d, vm), Mul(t, vk)));
        }),
        [&](int d, int s) { return (m * d + k * ((d * (s + 1)) >> 8)) >> 8; });
}

void GrpLightenCopy(const TPage* sp, const TRect& sr, TPage* dp, const TRect& dr, int level) {
    // A negative level draws nothing here, while GrpAddCopy clamps it to nearly full strength.
    if (level == 255 || level < 0) return;
    if (level == 0) {
        ByteCopy(sp, sr, dp, dr, false, SORVEK_VEC([](__m128i d, __m128i s) { return _mm_max_epi16(d, s); }),
                 [](int d, int s) { return std::max(d, s); });
        return;
    }
    // Levels of 256 and up give the destination all the weight and leave it unchanged. Level 128
    // with d = 100 and s = 200 gives (12800 + 25600) >> 8 = 150.
    const int a = std::min(level, 256);
#if defined(__SSE2__)
    const __m128i va = Lanes(a), vb = Lanes(256 - a);
#endif
    ByteCopy(
        sp, sr, dp, dr, false,
        SORVEK_VEC([&](__m128i d, __m128i s) { return Shr8(_mm_add_epi16(Mul(d, va), Mul(_mm_max_epi16(d, s), vb))); }),
        [&](int d, int s) { return (a * d + (256 - a) * std::max(d, s)) >> 8; });
}

// Works on the page bytes as plain levels without consulting a palette: a source of 255 keeps d
// and 0 clears it.
void GrpMulCopy(const TPage* sp, const TRect& sr, TPage* dp, const TRect& dr) {
#if defined(__SSE2__)
    const __m128i one = Lanes(1);
#endif
    ByteCopy(sp, sr, dp, dr, true, SORVEK_VEC([&](__m128i d, __m128i s) { return Shr8(Mul(d, _mm_add_epi16(s, one))); }),
             [](int d, int s) { return (d * (s + 1)) >> 8; });
}

// Multiplies the inverted values, so the result never gets darker: a source of 0 keeps d and 255
// gives 255. With d = 100 and s = 128, (155 * 128) >> 8 = 77 and the result is 178.
void GrpRevMulCopy(const TPage* sp, const TRect& sr, TPage* dp, const TRect& dr) {
#if defined(__SSE2__)
    const __m128i c255 = Lanes(255), c256 = Lanes(256);
#endif
    ByteCopy(sp, sr, dp, dr, true,
             SORVEK_VEC([&](__m128i d, __m128i s) {
                 return _mm_sub_epi16(c255, Shr8(Mul(_mm_sub_epi16(c255, d), _mm_sub_epi16(c256, s))));
             }),
             [](int d, int s) { return 255 - (((255 - d) * (256 - s)) >> 8); });
}

}  // namespace graphics
