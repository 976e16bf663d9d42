// Fills: a solid colour, a colour blended in by weight, and a colour painted
// through a coverage mask (the glyphs of text).
#include <algorithm>
#include <cstring>

#include "graphics/pages/ink_row.h"
#include "graphics/pages/pixels.h"
#include "graphics/pages/rows.h"
#include "graphics/screen/dirty.h"

namespace graphics {

// Nothing is drawn or marked when the page is null or the rect misses it.
void GrpFillRect(TPage* page, const TRect& rect, int colour) {
    TRect r = rect;
    if (!page || ClipRect(page, &r)) return;
    if (page->is8bit) {
        // On 8-bit pages the colour's low byte is the palette index.
        for (int y = 0; y < r.h; ++y) std::memset(page->Row(r.y + y) + r.x, colour & 0xFF, static_cast<size_t>(r.w));
    } else {
        uint8_t c[3];
        rows::ColourBytes(colour, c);
        // The first row is built pixel by pixel and then copied to the others, which lie stride
        // bytes apart.
        uint8_t* first = page->Row(r.y) + static_cast<ptrdiff_t>(r.x) * 3;
        for (int x = 0; x < r.w; ++x) std::memcpy(first + 3 * x, c, 3);
        for (int y = 1; y < r.h; ++y) std::memcpy(first + static_cast<ptrdiff_t>(y) * page->stride, first, static_cast<size_t>(r.w) * 3);
    }
    MarkDirtyRect(page, r);
}

// The weight is the share the page keeps, and the colour gets 257 less it. The ends are exact: 256
// leaves each byte as it is and 1 gives the plain colour. At 128, a page byte of 200 and a colour
// byte of 100 give (200 * 128 + 100 * 129) >> 8 = 150.
void GrpBlendFillRect(TPage* page, const TRect& rect, int colour, int weight) {
    TRect r = rect;
    if (!page || ClipRect(page, &r)) return;
    const int w = std::clamp(weight, 1, 256);
    const int cw = 257 - w;
    // On 8-bit pages the palette indices themselves are mixed, not the colours they stand for.
    if (page->is8bit) {
        // The colour's low byte: a whole colour value would overflow the byte.
        const int c = colour & 0xFF;
        for (int y = 0; y < r.h; ++y) {
            uint8_t* p = page->Row(r.y + y) + r.x;
            for (int x = 0; x < r.w; ++x) p[x] = static_cast<uint8_t>((p[x] * w + c * cw) >> 8);
        }
    } else {
        uint8_t c[3];
        rows::ColourBytes(colour, c);
        // The colour's part is the same for each pixel, so it is multiplied once.
        const int s0 = c[0] * cw, s1 = c[1] * cw, s2 = c[2] * cw;
        for (int y = 0; y < r.h; ++y) {
            uint8_t* p = page->Row(r.y + y) + static_cast<ptrdiff_t>(r.x) * 3;
            for (int x = 0; x < r.w; ++x, p += 3) {
                p[0] = static_cast<uint8_t>((s0 + p[0] * w) >> 8);
                p[1] = static_cast<uint8_t>((s1 + p[1] * w) >> 8);
                p[2] = static_cast<uint8_t>((s2 + p[2] * w) >> 8);
            }
        }
    }
    MarkDirtyRect(page, r);
}

// Marks nothing dirty, unlike the two fills above; that is left to the caller.
void GrpFillMasked(const TPage* mask, const TRect& mr, TPage* dp, const TRect& dr, int colour) {
    rows::Plan p;
    if (!mask || !dp || !mask->is8bit || dp->is8bit || !rows::MakePlan(mask, mr, dp, dr, &p)) return;
    uint8_t c[3];
    rows::ColourBytes(colour, c);
    rows::ForEachRow(p, mask, 1, dp, 3, [&](int, const uint8_t* m, uint8_t* d) { rows::InkRow(d, m, c, p.s.w); });
    if (TPage* da = rows::UsableAlpha(dp)) {
        // Ink makes the destination opaque where it covers it.
        rows::ForEachRow(rows::Retarget(p, mask, da), mask, 1, da, 1, [&](int, const uint8_t* m, uint8_t* a) {
            // Mask bytes count as transparency: 0 makes the alpha 0, 255 leaves it alone, and 127
            // turns an alpha of 200 into 100.
            rows::ByteRow(a, m, static_cast<size_t>(p.s.w),
                          SORVEK_VEC([](__m128i dv, __m128i sv) {
                              return _mm_srli_epi16(_mm_mullo_epi16(dv, _mm_add_epi16(sv, _mm_set1_epi16(1))), 8);
                          }),
                          [](int dv, int sv) { return (dv * (sv + 1)) >> 8; });
        });
    }
}

}  // namespace graphics
