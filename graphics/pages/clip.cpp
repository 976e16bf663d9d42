// Clipping of rectangles to pages. Every sum is taken in 64 bits, so no
// script value (x = 100 with w = INT_MAX - 50, say) wraps around into the
// page; the clipped results always fit an int.
#include "graphics/pages/page.h"

namespace graphics {

namespace {

struct Wide {
    int64_t x, y, w, h;
};

Wide Widen(const TRect& r) { return {r.x, r.y, r.w, r.h}; }

TRect Narrow(const Wide& r) {
    return {static_cast<int>(r.x), static_cast<int>(r.y), static_cast<int>(r.w), static_cast<int>(r.h)};
}

}  // namespace

int ClipRect(const TPage* page, TRect* rect) {
    Wide r = Widen(*rect);
    if (page) {
        if (r.x < 0) { r.w += r.x; r.x = 0; }
        if (r.y < 0) { r.h += r.y; r.y = 0; }
        if (r.x + r.w > page->width) r.w = page->width - r.x;
        if (r.y + r.h > page->height) r.h = page->height - r.y;
        if (r.w > 0 && r.h > 0) {
            *rect = Narrow(r);
            return 0;
        }
    }
    *rect = TRect{};
    return 1;
}

int ClipRectPair(const TPage* sp, TRect* src, const TPage* dp, TRect* dst) {
    Wide s = Widen(*src);
    Wide d = Widen(*dst);
    if (sp && dp) {
        if (s.x < 0) { d.x -= s.x; s.w += s.x; s.x = 0; }
        if (s.y < 0) { d.y -= s.y; s.h += s.y; s.y = 0; }
        if (s.x + s.w > sp->width) s.w = sp->width - s.x;
        if (s.y + s.h > sp->height) s.h = sp->height - s.y;
        if (d.x < 0) { s.x -= d.x; s.w += d.x; d.x = 0; }
        if (d.y < 0) { s.y -= d.y; s.h += d.y; d.y = 0; }
        if (d.x + s.w > dp->width) s.w = dp->width - d.x;
        if (d.y + s.h > dp->height) s.h = dp->height - d.y;
        d.w = s.w;
        d.h = s.h;
        if (s.w > 0 && s.h > 0) {
            *src = Narrow(s);
            *dst = Narrow(d);
            return 0;
        }
    }
    *src = TRect{};
    *dst = TRect{};
    return 1;
}

}  // namespace graphics
