// GrpModifyCopy: the general scaled and rotated copy.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "graphics/pages/modify.h"
#include "graphics/pages/pixels.h"

namespace graphics {

namespace {

// Sets the destination rect, clipped to the alpha page, to 0 (opaque).
void MakeOpaque(TPage* alpha, const TRect& dr) {
    TRect r = dr;
    if (ClipRect(alpha, &r)) return;
    for (int y = 0; y < r.h; ++y) std::fill_n(alpha->Row(r.y + y) + r.x, r.w, uint8_t{0});
}

TPage* AlphaOf(const TPage* page) {
    TPage* a = page->alphaPage;
    return a && a->is8bit && a->width >= page->width && a->height >= page->height ? a : nullptr;
}

// 16.16 fixed point of a double, truncated toward zero (|v| is far below
// 2^31 for every scale that gets here).
int64_t Fixed(double v) { return static_cast<int64_t>(v); }

// The nearest-neighbour loop for rotations and mirrors.
void RotateLoop(const TPage* sp, const TRect& sr, TPage* dp, const TRect& dr, double angle, double xs, double ys) {
    TRect c = sr, d = dr;
    if (ClipRect(sp, &c) || ClipRect(dp, &d)) return;
    // Compatibility: this approximation of pi / 180, not the exact one.
    const double theta = -angle * 0.017453292519444445;
    const int64_t H = Fixed(65536 * std::cos(theta) / xs), D = Fixed(65536 * std::sin(theta) / ys);
    const int64_t G = Fixed(-65536 * std::sin(theta) / xs), C = Fixed(65536 * std::cos(theta) / ys);
    const int64_t scx = int64_t{sr.x} + sr.w / 2, scy = int64_t{sr.y} + sr.h / 2;
    const int64_t dcx = int64_t{dr.x} + dr.w / 2, dcy = int64_t{dr.y} + dr.h / 2;
    const int64_t X0 = scx * 65536 - H * (dcx - d.x) - G * (dcy - d.y);
    const int64_t Y0 = scy * 65536 - D * (dcx - d.x) - C * (dcy - d.y);
    const int64_t xlo = int64_t{c.x} * 65536, xhi = (int64_t{c.x} + c.w) * 65536;
    const int64_t ylo = int64_t{c.y} * 65536, yhi = (int64_t{c.y} + c.h) * 65536;
    const TPage* sa = AlphaOf(sp);
    TPage* da = AlphaOf(dp);
    const int sbpp = sp->BytesPerPixel(), dbpp = dp->BytesPerPixel();
    for (int i = 0; i < d.h; ++i) {
        int64_t X = X0 + i * G, Y = Y0 + i * C;
        uint8_t* out = dp->Row(d.y + i) + static_cast<ptrdiff_t>(d.x) * dbpp;
        uint8_t* aout = da ? da->Row(d.y + i) + d.x : nullptr;
        bool inside_run = false;
        for (int jx = 0; jx < d.w; ++jx, X += H, Y += D) {
            if (X < xlo || X >= xhi || Y < ylo || Y >= yhi) {
                if (inside_run) break;  // the inside part of a row is one run
                continue;
            }
            inside_run = true;
            const int sx = static_cast<int>(X / 65536), sy = static_cast<int>(Y / 65536);
            const uint8_t* in = sp->Row(sy) + static_cast<ptrdiff_t>(sx) * sbpp;
            uint8_t* o = out + static_cast<ptrdiff_t>(jx) * dbpp;
            if (sbpp == dbpp) {
                for (int b = 0; b < sbpp; ++b) o[b] = in[b];
            } else {
                const RgbQuad& q = sp->palette[in[0]];
                o[0] = q.blue, o[1] = q.green, o[2] = q.red;
            }
            if (aout) aout[jx] = sa ? sa->Row(sy)[sx] : 0;
        }
    }
}

}  // namespace

void GrpModifyCopy(const TPage* sp, const TRect& sr, TPage* dp, const TRect& dr, double angle, double xs, double ys) {
    if (!sp || !dp) return;
    // NaN scales fail every comparison below; they draw nothing.
    if (std::isnan(xs) || std::isnan(ys) || !std::isfinite(angle)) return;
    if ((xs >= -0.002 && xs <= 0.002) || (ys >= -0.002 && ys <= 0.002)) return;
    if (!sp->is8bit && dp->is8bit) return;
    const double milli = std::trunc(angle * 1000);
    const bool whole_turn = std::fabs(milli) < 9.2e18 && static_cast<int64_t>(milli) % 360000 == 0;
    if (whole_turn && xs == 1.0 && ys == 1.0) {
        // The source placed centred in the destination rect; a source larger
        // than that rect is cut to it, since the rect is all that may be
        // written.
        int64_t x = int64_t{dr.x} + (int64_t{dr.w} - sr.w + 1) / 2, y = int64_t{dr.y} + (int64_t{dr.h} - sr.h + 1) / 2;
        int64_t sx = sr.x, sy = sr.y, w = sr.w, h = sr.h;
        if (x < dr.x) sx += dr.x - x, w -= dr.x - x, x = dr.x;
        if (y < dr.y) sy += dr.y - y, h -= dr.y - y, y = dr.y;
        w = std::min(w, int64_t{dr.x} + dr.w - x);
        h = std::min(h, int64_t{dr.y} + dr.h - y);
        if (w <= 0 || h <= 0) return;
        TRect s{static_cast<int>(sx), static_cast<int>(sy), static_cast<int>(w), static_cast<int>(h)};
        TRect d{static_cast<int>(x), static_cast<int>(y), 0, 0};
        if (ClipRectPair(sp, &s, dp, &d)) return;
        GrpCopy(sp, s, dp, d);
        if (TPage* da = AlphaOf(dp)) {
            if (const TPage* sa = AlphaOf(sp)) GrpCopy(sa, s, da, d);
            else MakeOpaque(da, dr);
        }
        return;
    }
    if (whole_turn && xs > 0 && ys > 0) {
        HQGrpModifyCopy(sp, sr, dp, dr, xs, ys);
        if (TPage* da = AlphaOf(dp)) {
            if (const TPage* sa = AlphaOf(sp)) HQGrpModifyCopy(sa, sr, da, dr, xs, ys);
            else MakeOpaque(da, dr);
        }
        return;
    }
    RotateLoop(sp, sr, dp, dr, angle, xs, ys);
}

}  // namespace graphics
