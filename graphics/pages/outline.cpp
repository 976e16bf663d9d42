// The table-driven outline copy (text outlines and shadows) and the mapping
// of 8-bit pages through a byte table.
#include <algorithm>

#include "graphics/pages/pixels.h"
#include "graphics/pages/rows.h"

namespace graphics {

namespace {

// One channel of the outline copy; c is the table entry's channel.
inline uint8_t OutlineChannel(int mode, int lo, int kind, int src, int dst, int c) {
    if (mode == 0) return static_cast<uint8_t>(src);
    if (mode < 64) {
        switch (kind) {
        case 0x00: return static_cast<uint8_t>((lo * dst + (15 - lo) * src) / 15);
        case 0x10: return static_cast<uint8_t>(std::min(255, src + c));
        case 0x20: return static_cast<uint8_t>(std::max(0, src - c));
        default: return static_cast<uint8_t>(dst);
        }
    }
    if (mode < 128) {
        if (kind == 0x10) return static_cast<uint8_t>(std::min(255, dst + c));
        if (kind == 0x20) return static_cast<uint8_t>(std::max(0, dst - c));
        return static_cast<uint8_t>(dst);
    }
    if (mode < 192) return static_cast<uint8_t>(c);
    return static_cast<uint8_t>(dst);
}

inline int OutlineAlpha(int mode, int lo, int kind, int sa, int da) {
    if (mode < 64 && (mode == 0 || kind != 0x30)) return sa;
    if (mode == 128) return (da * sa) >> 8;
    if (mode > 128 && mode < 192) return std::min({da, sa, lo * 17});
    return da;
}

}  // namespace

void GrpOutlineCopy(const TPage* sp, TPage* dp, const TPage* tp, const TRect& sr, const TRect& dr,
                    const int32_t table[256]) {
    rows::Plan p;
    if (!tp || !tp->is8bit || !rows::MakePlan(sp, sr, dp, dr, &p) || sp->is8bit || dp->is8bit) return;
    // The table page is read at the source's positions; it must cover them.
    if (p.s.x + p.s.w > tp->width || p.s.y + p.s.h > tp->height) return;
    const TPage* sa = rows::UsableAlpha(sp);
    TPage* da = rows::UsableAlpha(dp);
    const bool alpha = sa && da;
    const rows::Plan pa = rows::Retarget(p, sa, da);
    // The colours and the alpha of one row go together, so the alpha rows
    // are copied aside like the colour rows when they are read and written
    // at once.
    std::vector<uint8_t> alpha_aside(static_cast<size_t>(p.s.w));
    rows::ForEachRow(p, sp, 3, dp, 3, [&](int i, const uint8_t* s, uint8_t* d) {
        const uint8_t* t = tp->Row(p.s.y + i) + p.s.x;
        const uint8_t* sar = nullptr;
        uint8_t* dar = nullptr;
        if (alpha) {
            sar = sa->Row(p.s.y + i) + p.s.x;
            dar = da->Row(p.d.y + i) + p.d.x;
            if (pa.same_rows) {
                std::copy(sar, sar + p.s.w, alpha_aside.begin());
                sar = alpha_aside.data();
            }
        }
        for (int x = 0; x < p.s.w; ++x, s += 3, d += 3) {
            const uint32_t e = static_cast<uint32_t>(table[t[x]]);
            const int mode = static_cast<int>(e >> 24), lo = mode & 0x0F, kind = mode & 0x30;
            const int c[3] = {static_cast<int>((e >> 16) & 0xFF), static_cast<int>((e >> 8) & 0xFF),
                              static_cast<int>(e & 0xFF)};
            for (int ch = 0; ch < 3; ++ch) d[ch] = OutlineChannel(mode, lo, kind, s[ch], d[ch], c[ch]);
            if (alpha) dar[x] = static_cast<uint8_t>(OutlineAlpha(mode, lo, kind, sar[x], dar[x]));
        }
    });
}

void MapThroughTable(const TPage* src, TPage* dst, const uint8_t table[256]) {
    if (!src || !dst || !src->is8bit || !dst->is8bit) return;
    const int w = std::min(src->width, dst->width), h = std::min(src->height, dst->height);
    for (int y = 0; y < h; ++y) {
        const uint8_t* s = src->Row(y);
        uint8_t* d = dst->Row(y);
        for (int x = 0; x < w; ++x) d[x] = table[s[x]];
    }
}

TPage* MakeTabledAlphaPage(const TPage* page, const uint8_t table[256]) {
    if (!page) return nullptr;
    TPage* out = CreatePage8(page->width, page->height, 0);
    if (out) MapThroughTable(page, out, table);
    return out;
}

}  // namespace graphics
