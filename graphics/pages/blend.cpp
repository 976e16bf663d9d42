// Constant-level blends and the copy through a source alpha page.
#include <algorithm>

#include "graphics/pages/pixels.h"
#include "graphics/pages/rows.h"

namespace graphics {

void GrpBlendCopy(const TPage* sp, const TRect& sr, TPage* dp, const TRect& dr, int level) {
    rows::Plan p;
    if (!rows::MakePlan(sp, sr, dp, dr, &p) || (!sp->is8bit && dp->is8bit)) return;
    const int a = std::clamp(level, 0, 255);
    if (sp->is8bit == dp->is8bit) {
        // One formula for every byte, ((a + 1) dst + (256 - a) src) >> 8: the
        // two weights add up to 257, so the sum stays within 16 bits.
        const int wd = a + 1, ws = 256 - a;
        const size_t n = static_cast<size_t>(p.s.w) * sp->BytesPerPixel();
#if defined(__SSE2__)
        const __m128i vwd = _mm_set1_epi16(static_cast<short>(wd)), vws = _mm_set1_epi16(static_cast<short>(ws));
#endif
        rows::ForEachRow(p, sp, sp->BytesPerPixel(), dp, dp->BytesPerPixel(),
                         [&](int, const uint8_t* s, uint8_t* d) {
                             rows::ByteRow(
                                 d, s, n, SORVEK_VEC([&](__m128i dv, __m128i sv) {
                                     return _mm_srli_epi16(
                                         _mm_add_epi16(_mm_mullo_epi16(dv, vwd), _mm_mullo_epi16(sv, vws)), 8);
                                 }),
                                 [&](int dv, int sv) { return (wd * dv + ws * sv) >> 8; });
                         });
        return;
    }
    // 8 to 24 bits: the palette colour through two tables, each product
    // rounded down on its own.
    uint8_t t1[256], t2[256];
    for (int v = 0; v < 256; ++v) {
        t1[v] = static_cast<uint8_t>((v * (a + 1)) >> 8);
        t2[v] = static_cast<uint8_t>((v * (256 - a)) >> 8);
    }
    const RgbQuad* pal = sp->palette;
    rows::ForEachRow(p, sp, 1, dp, 3, [&](int, const uint8_t* s, uint8_t* d) {
        for (int x = 0; x < p.s.w; ++x, d += 3) {
            const RgbQuad& c = pal[s[x]];
            d[0] = static_cast<uint8_t>(t1[d[0]] + t2[c.blue]);
            d[1] = static_cast<uint8_t>(t1[d[1]] + t2[c.green]);
            d[2] = static_cast<uint8_t>(t1[d[2]] + t2[c.red]);
        }
    });
}

void GrpCopyThroughAlpha(const TPage* sp, const TRect& sr, TPage* dp, const TRect& dr, int level) {
    rows::Plan p;
    const TPage* sa = rows::UsableAlpha(sp);
    if (!sa || !rows::MakePlan(sp, sr, dp, dr, &p) || dp->is8bit) return;
    if (level < 255) {
        const int64_t bias = int64_t{level} + 1;
        const int sbpp = sp->BytesPerPixel();
        const RgbQuad* pal = sp->palette;
        rows::ForEachRow(p, sp, sbpp, dp, 3, [&](int i, const uint8_t* s, uint8_t* d) {
            const uint8_t* alpha = sa->Row(p.s.y + i) + p.s.x;
            for (int x = 0; x < p.s.w; ++x, d += 3, s += sbpp) {
                int64_t w = alpha[x] + bias;
                if (w >= 255) continue;
                uint8_t c[3];
                if (sbpp == 3) {
                    c[0] = s[0], c[1] = s[1], c[2] = s[2];
                } else {
                    const RgbQuad& q = pal[s[0]];
                    c[0] = q.blue, c[1] = q.green, c[2] = q.red;
                }
                if (w <= 2) {
                    d[0] = c[0], d[1] = c[1], d[2] = c[2];
                    continue;
                }
                int k = static_cast<int>(w), ck = 257 - k;
                d[0] = static_cast<uint8_t>((k * d[0] + ck * c[0]) >> 8);
                d[1] = static_cast<uint8_t>((k * d[1] + ck * c[1]) >> 8);
                d[2] = static_cast<uint8_t>((k * d[2] + ck * c[2]) >> 8);
            }
        });
    }
    if (TPage* da = rows::UsableAlpha(dp)) {
        // Transparencies multiply, whatever the level.
        rows::ForEachRow(rows::Retarget(p, sa, da), sa, 1, da, 1, [&](int, const uint8_t* s, uint8_t* d) {
            for (int x = 0; x < p.s.w; ++x) d[x] = static_cast<uint8_t>((d[x] * (s[x] + 1)) >> 8);
        });
    }
}

}  // namespace graphics
