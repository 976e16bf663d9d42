// Plain copies between pages, the exchange of two rectangles, and the
// nearest-neighbour stretch.
#include <algorithm>
#include <cstring>
#include <vector>

#include "graphics/pages/pixels.h"
#include "graphics/pages/rows.h"

namespace graphics {

void GrpCopy(const TPage* sp, const TRect& sr, TPage* dp, const TRect& dr) {
    rows::Plan p;
    if (!rows::MakePlan(sp, sr, dp, dr, &p)) return;
    if (sp->is8bit == dp->is8bit) {
        int bpp = sp->BytesPerPixel();
        size_t n = static_cast<size_t>(p.s.w) * bpp;
        // Whole rows at once; memmove also covers rows that overlap themselves.
        for (int k = 0; k < p.s.h; ++k) {
            int i = p.bottom_up ? p.s.h - 1 - k : k;
            std::memmove(dp->Row(p.d.y + i) + static_cast<ptrdiff_t>(p.d.x) * bpp,
                         sp->Row(p.s.y + i) + static_cast<ptrdiff_t>(p.s.x) * bpp, n);
        }
        return;
    }
    if (!sp->is8bit) return;  // 24 to 8 bits: nothing
    const RgbQuad* pal = sp->palette;
    rows::ForEachRow(p, sp, 1, dp, 3, [&](int, const uint8_t* s, uint8_t* d) {
        for (int x = 0; x < p.s.w; ++x, d += 3) {
            const RgbQuad& c = pal[s[x]];
            d[0] = c.blue;
            d[1] = c.green;
            d[2] = c.red;
        }
    });
}

void GrpSwap(TPage* pa, const TRect& ra, TPage* pb, const TRect& rb) {
    rows::Plan p;
    if (!rows::MakePlan(pa, ra, pb, rb, &p) || pa->is8bit != pb->is8bit) return;
    int bpp = pa->BytesPerPixel();
    size_t n = static_cast<size_t>(p.s.w) * bpp;
    std::vector<uint8_t> row(n);
    for (int k = 0; k < p.s.h; ++k) {
        int i = p.bottom_up ? p.s.h - 1 - k : k;
        uint8_t* a = pa->Row(p.s.y + i) + static_cast<ptrdiff_t>(p.s.x) * bpp;
        uint8_t* b = pb->Row(p.d.y + i) + static_cast<ptrdiff_t>(p.d.x) * bpp;
        std::memcpy(row.data(), a, n);
        std::memmove(a, b, n);
        std::memmove(b, row.data(), n);
    }
}

namespace {

// For each of m destination elements, the index of the source element (of
// n) it shows, by the error counters of the stretch.
std::vector<int> StretchMap(int n, int m) {
    std::vector<int> map(static_cast<size_t>(m));
    if (n >= m) {
        // Shrink (equal sizes included): a source element is taken each time
        // the counter drops below zero.
        int64_t e = n / 2;
        int written = 0;
        for (int i = 0; i < n && written < m; ++i) {
            e -= m;
            if (e < 0) {
                map[static_cast<size_t>(written++)] = i;
                e += n;
            }
        }
    } else {
        int src = 0;
        int64_t e = m - 1;
        map[0] = 0;
        for (int j = 1; j < m; ++j) {
            e -= n;
            if (e < 0) {
                ++src;
                e += m;
            }
            map[static_cast<size_t>(j)] = src;
        }
    }
    return map;
}

struct Span {
    int64_t pos, len;
};

// ClipRect along one axis, in 64 bits.
bool ClipSpan(Span* a, int64_t limit) {
    if (a->pos < 0) {
        a->len += a->pos;
        a->pos = 0;
    }
    if (a->pos + a->len > limit) a->len = limit - a->pos;
    return a->len > 0;
}

// After one rect of a stretch was clipped from `before` to `after`, the
// other one moves by the clipped-off part and narrows with it.
void FollowClip(const Span& before, const Span& after, Span* other) {
    if (after.len == before.len) return;
    if (before.pos < 0) other->pos -= before.pos * other->len / before.len;
    other->len = after.len * other->len / before.len;
}

}  // namespace

void GrpStretchCopy(const TPage* sp, const TRect& sr, TPage* dp, const TRect& dr) {
    if (!sp || !dp || (!sp->is8bit && dp->is8bit)) return;
    const Span sx0{sr.x, sr.w}, sy0{sr.y, sr.h};
    Span sx = sx0, sy = sy0;
    if (!ClipSpan(&sx, sp->width) || !ClipSpan(&sy, sp->height)) return;
    Span dx{dr.x, dr.w}, dy{dr.y, dr.h};
    FollowClip(sx0, sx, &dx);
    FollowClip(sy0, sy, &dy);
    const Span dx1 = dx, dy1 = dy;
    if (!ClipSpan(&dx, dp->width) || !ClipSpan(&dy, dp->height)) return;
    Span tx = sx, ty = sy;
    FollowClip(dx1, dx, &tx);
    FollowClip(dy1, dy, &ty);
    // Rounding only ever narrows the source; keep it inside its clip anyway.
    tx.len = std::min(tx.len, sx.pos + sx.len - tx.pos);
    ty.len = std::min(ty.len, sy.pos + sy.len - ty.pos);
    if (tx.len <= 0 || ty.len <= 0 || tx.pos < sx.pos || ty.pos < sy.pos) return;

    const int dw = static_cast<int>(dx.len), dh = static_cast<int>(dy.len);
    std::vector<int> cols = StretchMap(static_cast<int>(tx.len), dw);
    std::vector<int> lines = StretchMap(static_cast<int>(ty.len), dh);
    const int sbpp = sp->BytesPerPixel(), dbpp = dp->BytesPerPixel();
    const size_t drow_bytes = static_cast<size_t>(dw) * dbpp;
    for (int j = 0; j < dh; ++j) {
        uint8_t* out = dp->Row(static_cast<int>(dy.pos) + j) + dx.pos * dbpp;
        if (j > 0 && lines[j] == lines[j - 1] && sp != dp) {
            // The same source row again: repeat the row just built.
            std::memcpy(out, out - dp->stride, drow_bytes);
            continue;
        }
        const uint8_t* in = sp->Row(static_cast<int>(ty.pos) + lines[j]) + tx.pos * sbpp;
        if (sbpp == 3) {
            for (int x = 0; x < dw; ++x) std::memcpy(out + 3 * x, in + 3 * cols[x], 3);
        } else if (dbpp == 1) {
            for (int x = 0; x < dw; ++x) out[x] = in[cols[x]];
        } else {
            for (int x = 0; x < dw; ++x) {
                const RgbQuad& c = sp->palette[in[cols[x]]];
                out[3 * x] = c.blue;
                out[3 * x + 1] = c.green;
                out[3 * x + 2] = c.red;
            }
        }
    }
}

}  // namespace graphics
