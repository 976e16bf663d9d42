// Scaled and rotated copies. Both routines map the centre of the source rect
// (x + w / 2, y + h / 2) onto the centre of the destination rect and scale
// about it; the destination rect is only the region that may be written, and
// pixels of it that no source pixel maps onto stay as they are. Neither marks
// anything dirty.
#pragma once

#include "graphics/pages/page.h"

namespace graphics {

// The general entry: a centred plain copy, the smooth scaler, or a
// nearest-neighbour rotate-and-scale loop (rotations, mirrors by negative
// scales). Alpha pages are carried along. NaN scales and NaN or infinite
// angles draw nothing.
void GrpModifyCopy(const TPage* sp, const TRect& sr, TPage* dp, const TRect& dr, double angle, double xs, double ys);

// The smooth (bilinear, fixed-point) scaler for positive scales, 24 to 24 or
// 8 to 8 bits. A source of 100 rows or more is split into bands of
// destination rows over several threads; the call returns when all are done.
void HQGrpModifyCopy(const TPage* sp, const TRect& sr, TPage* dp, const TRect& dr, double xs, double ys);

// The same with a given number of bands (1 works on the calling thread), for
// the tests and benchmarks that compare band counts.
void HQGrpModifyCopyInBands(const TPage* sp, const TRect& sr, TPage* dp, const TRect& dr, double xs, double ys,
                            int bands);

// The band count HQGrpModifyCopy uses for a clipped source of sh rows on a
// machine with the given number of processors.
int ScalerBandCount(int sh, int processors);

}  // namespace graphics
