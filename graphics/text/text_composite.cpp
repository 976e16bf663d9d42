/*
 * Turns a style's shadow value into an ordered list of offset draws, then paints a finished glyph
 * page once for each draw and last for the text, so the text lies over its own shadow. PlanShadow
 * works out offsets, colours and growth from the text height and two font settings; CompositeText
 * clips and paints each draw, joins their areas and marks the result once. No state is kept
 * between calls.
 */
#include "graphics/text/text_composite.h"

#include <algorithm>
#include <climits>

#include "graphics/pages/pixels.h"
#include "graphics/screen/dirty.h"
#include "graphics/text/text_settings.h"

namespace graphics {

namespace {

// Sums are made in 64 bits and held to the int range here, so extreme cursor positions do not wrap
// round.
int ClampInt(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX)); }

void AddOutline(std::vector<TShadowDraw>* draws, int d, int32_t colour) {
    const int offsets[8][2] = {{d, d}, {-d, d}, {d, -d}, {-d, -d}, {d, 0}, {-d, 0}, {0, -d}, {0, d}};
    for (const auto& o : offsets) draws->push_back({o[0], o[1], colour});
}

}  // namespace

// Bits 24 to 30 hold the kind and the low 24 the colour: 0x02102030 is kind 2 in 0x102030. For -1
// and kinds above 7 the plan is empty and nothing grows.
TShadowPlan PlanShadow(int32_t shadow, int height) {
    TShadowPlan plan;
    if (shadow == -1) return plan;
    const int kind = (static_cast<uint32_t>(shadow) >> 24) & 0x7F;
    const int32_t colour = shadow & 0x00FFFFFF;
    // Height 36 gives d = 2 and s = 4; small text keeps distances of at least 1.
    const int d = std::max(1, height / 18), s = std::max(1, height / 9);
    auto& v = plan.draws;
    switch (kind) {
        case 0:
            v.push_back({s, d, colour});
            break;
        case 1:
            AddOutline(&v, d, colour);
            break;
        case 2:
            AddOutline(&v, d, colour);
            v.push_back({2 * d, 2 * d, colour});
            v.push_back({2 * d, d, colour});
            break;
        case 3:
            // Kind 2's offsets in a lighter colour (0x102030 becomes 0x90A0B0), pushed before the
            // outline so that the outline covers them.
            v.push_back({2 * d, 2 * d, colour | 0x808080});
            v.push_back({2 * d, d, colour | 0x808080});
            AddOutline(&v, d, colour);
            break;
        case 4: case 5: case 6: case 7: {
            const int32_t c = kind >= 6 ? colour : colour | 0x505050;
            const int dx = kind == 5 ? 2 * d + 1 : 2 * d;
            if (GetFontShadow()) {
                v.push_back({dx, 2 * d, c});
                v.push_back({dx, 2 * d, c});
            }
            if (GetFuchidori()) AddOutline(&v, d, colour);
            break;
        }
        default:
            return plan;
    }
    // At height 36, kinds 0 and 1 grow by 5 and 2, the others by 9 and 4. For kinds 4 to 7 this
    // holds even when the settings leave out their draws.
    plan.grow_w = (kind <= 1 ? s : 2 * s) + 1;
    plan.grow_h = kind <= 1 ? d : 2 * d;
    return plan;
}

TRect CompositeText(const TTextStyle& style, const TPage* glyphs, int width, int height, TPage* page, TRect text,
                    int text_height) {
    const int x = text.x, y = text.y;
    const TShadowPlan plan = PlanShadow(style.shadow, text_height);
    TRect grown{x, y, ClampInt(static_cast<int64_t>(text.w) + plan.grow_w), ClampInt(static_cast<int64_t>(text.h) + plan.grow_h)};
    // Every painted pixel is marked: the outline reaches left of and above
    // the rectangle scripts are given.
    int64_t x0 = x, y0 = y, x1 = static_cast<int64_t>(x) + grown.w, y1 = static_cast<int64_t>(y) + grown.h;
    // The area is widened before clipping, so it covers the whole draw; it is cut to the page
    // once, at the mark.
    auto paint = [&](int dx, int dy, int32_t colour) {
        TRect s{0, 0, width, height};
        TRect d{ClampInt(static_cast<int64_t>(x) + dx), ClampInt(static_cast<int64_t>(y) + dy), width, height};
        x0 = std::min<int64_t>(x0, d.x), y0 = std::min<int64_t>(y0, d.y);
        x1 = std::max<int64_t>(x1, static_cast<int64_t>(d.x) + width);
        y1 = std::max<int64_t>(y1, static_cast<int64_t>(d.y) + height);
        if (width <= 0 || !glyphs || !page || ClipRectPair(glyphs, &s, page, &d) != 0) return;
        GrpFillMasked(glyphs, s, page, d, colour);
    };
    for (const auto& draw : plan.draws) paint(draw.dx, draw.dy, draw.colour);
    paint(0, 0, style.colour);
    if (page) {
        TRect mark{ClampInt(x0), ClampInt(y0), ClampInt(x1 - x0), ClampInt(y1 - y0)};
        if (ClipRect(page, &mark) == 0) MarkDirtyRect(page, mark);
    }
    return grown;
}

}  // namespace graphics
