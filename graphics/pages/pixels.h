// Raster primitives on pages: copies between the two formats, exchange,
// fills, constant-level blends, compositing through alpha pages, the add,
// multiply and lighten draw modes, a nearest-neighbour stretch, the table
// driven outline copy and table mapping of 8-bit pages.
//
// A level is a transparency: 0 draws the source fully, 255 leaves the
// destination. Copies take rectangles clipped by ClipRectPair (they clip
// again themselves, which changes nothing for clipped rectangles and keeps a
// careless caller inside the pages) and use the source rect's size; the
// destination rect gives only the position. Fills clip their own rect.
// Format pairs a routine does not support leave the destination unchanged.
// Only GrpFillRect and GrpBlendFillRect mark dirty; for the others the caller
// marks the destination rect.
#pragma once

#include <cstdint>

#include "graphics/pages/page.h"

namespace graphics {

void GrpCopy(const TPage* sp, const TRect& sr, TPage* dp, const TRect& dr);
void GrpSwap(TPage* pa, const TRect& ra, TPage* pb, const TRect& rb);
void GrpFillRect(TPage* page, const TRect& r, int colour);
// weight 1..256 is the old pixel's share (clamped to that range).
void GrpBlendFillRect(TPage* page, const TRect& r, int colour, int weight);
// Levels outside 0..255 are clamped.
void GrpBlendCopy(const TPage* sp, const TRect& sr, TPage* dp, const TRect& dr, int level);
// Through the source's alpha page (nothing without one); the destination's
// alpha page takes the product of the transparencies.
void GrpCopyThroughAlpha(const TPage* sp, const TRect& sr, TPage* dp, const TRect& dr, int level);
void GrpAddCopy(const TPage* sp, const TRect& sr, TPage* dp, const TRect& dr, int level);
void GrpMultiplyCopy(const TPage* sp, const TRect& sr, TPage* dp, const TRect& dr, int level);
void GrpLightenCopy(const TPage* sp, const TRect& sr, TPage* dp, const TRect& dr, int level);
// Paints a colour through an 8-bit coverage mask (inverted: 0 full ink).
void GrpFillMasked(const TPage* mask, const TRect& mr, TPage* dp, const TRect& dr, int colour);
void GrpMulCopy(const TPage* sp, const TRect& sr, TPage* dp, const TRect& dr);
void GrpRevMulCopy(const TPage* sp, const TRect& sr, TPage* dp, const TRect& dr);
// Nearest neighbour, with its own clipping of both rects.
void GrpStretchCopy(const TPage* sp, const TRect& sr, TPage* dp, const TRect& dr);
// Per-pixel operation chosen through table[tp pixel at the source position].
void GrpOutlineCopy(const TPage* sp, TPage* dp, const TPage* tp, const TRect& sr, const TRect& dr,
                    const int32_t table[256]);
void MapThroughTable(const TPage* src, TPage* dst, const uint8_t table[256]);
// A new unkept 8-bit page of the page's size filled through the table, or
// null when no page could be made.
TPage* MakeTabledAlphaPage(const TPage* page, const uint8_t table[256]);

}  // namespace graphics
