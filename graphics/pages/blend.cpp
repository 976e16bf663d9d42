// Constant-level blends and the copy through a source alpha page.
#include <algorithm>
#include <cstdint>
#include <vector>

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
        // Per alpha value, the source's weight less one (the destination's
        // is 256 minus it): s = alpha + level + 1 at 255 or more keeps the
        // destination, at 2 or less takes the source, else weighs the
        // destination s and the source 257 - s.
        // Built for the level of the last call (sprites redraw cell after
        // cell at one level).
        thread_local int table_level = INT32_MIN;
        thread_local uint32_t table3[256];
        if (table_level != level || level == INT32_MIN) {
            uint8_t weights[256];
            for (int a = 0; a < 256; ++a) {
                int64_t w = a + int64_t{level} + 1;
                weights[a] = static_cast<uint8_t>(w >= 255 ? 0 : w <= 2 ? 255 : 256 - w);
            }
            rows::MakeSpreadTable(weights, table3);
            table_level = level;
        }
        const int sbpp = sp->BytesPerPixel();
        const size_t n = static_cast<size_t>(p.s.w) * 3;
        uint8_t* wrow = rows::Scratch(0, n + 1);
        uint8_t* colours = sbpp == 1 ? rows::Scratch(1, n) : nullptr;
        const RgbQuad* pal = sp->palette;
        rows::ForEachRow(p, sp, sbpp, dp, 3, [&](int i, const uint8_t* s, uint8_t* d) {
            rows::SpreadWeights(sa->Row(p.s.y + i) + p.s.x, p.s.w, table3, wrow);
            if (sbpp == 1) {
                for (int x = 0; x < p.s.w; ++x) {
                    const RgbQuad& q = pal[s[x]];
                    colours[3 * x] = q.blue, colours[3 * x + 1] = q.green, colours[3 * x + 2] = q.red;
                }
                s = colours;
            }
            rows::WeightedRow(d, s, wrow, n);
        });
    }
    if (TPage* da = rows::UsableAlpha(dp)) {
        // Transparencies multiply, whatever the level.
        rows::ForEachRow(rows::Retarget(p, sa, da), sa, 1, da, 1, [&](int, const uint8_t* s, uint8_t* d) {
            rows::ByteRow(d, s, static_cast<size_t>(p.s.w),
                          SORVEK_VEC([](__m128i dv, __m128i sv) {
                              return _mm_srli_epi16(_mm_mullo_epi16(dv, _mm_add_epi16(sv, _mm_set1_epi16(1))), 8);
                          }),
                          [](int dv, int sv) { return (dv * (sv + 1)) >> 8; });
        });
    }
}

}  // namespace graphics
