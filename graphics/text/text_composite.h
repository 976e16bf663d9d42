// Painting a finished glyph page onto a target page: the draws of the
// style's shadow kind, then the text in its colour.
#pragma once

#include <cstdint>
#include <vector>

#include "graphics/pages/page.h"
#include "graphics/text/text_style.h"

namespace graphics {

struct TShadowDraw {
    int dx = 0, dy = 0;
    int32_t colour = 0;
    bool operator==(const TShadowDraw&) const = default;
};

// The shadow or outline draws of a style at a text height, in order, and
// how much the text rectangle grows (w, h).
struct TShadowPlan {
    std::vector<TShadowDraw> draws;
    int grow_w = 0, grow_h = 0;
};
TShadowPlan PlanShadow(int32_t shadow, int height);

// Paints columns 0..width-1, rows 0..height-1 of the glyph page at the text
// rectangle's corner, shadow draws first; marks every painted pixel and
// returns the text rectangle (height is the style's text height, for the
// shadow's distances) grown by the shadow kind.
TRect CompositeText(const TTextStyle& style, const TPage* glyphs, int width, int height, TPage* page, TRect text,
                    int text_height);

}  // namespace graphics
