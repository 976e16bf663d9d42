// The text renderer: measures and draws CP932 text with a style. Glyphs are
// drawn with the GDI text calls at four times the size into a render page
// and filtered down (the engine's own antialiasing), or taken from the glyph
// cache, collected on a glyph page, thickened for bold, and painted onto the
// target page over the style's shadow or outline.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "graphics/pages/page.h"
#include "graphics/text/text_style.h"

namespace graphics {

// 0 draws at scale 1; 2 at scale 1 while waits are skipped; else scale 4.
extern int AntialiasMode;
int TextScale();

// The size the renderer draws a style at: height clamped to 1..512, a
// width of 0 or less taken as height / 2 (at least 1, at most 512).
int EffectiveTextHeight(const TTextStyle& style);
int EffectiveTextWidth(const TTextStyle& style);

// Makes the style's font at the scale current; returns the style's cache
// match as it holds now (see UsesGlyphCache).
int SelectTextFont(const TTextStyle& style, int scale);
// True when the style's glyphs come from and go to the selected glyph
// cache: its match flag is set, the scale is 4 and the selected cache is of
// the style's face, width x 4 and height x 4.
bool UsesGlyphCache(const TTextStyle& style, int scale);

struct TTextMeasure {
    int64_t total = 0;
    int height = 0;
};
// The advance of every character; with keep they are left in the advance
// table (TextAdvances) as well.
TTextMeasure MeasureText(const TTextStyle& style, std::string_view text, int keep);
const std::vector<int>& TextAdvances();

// The width message layout counts for one character: the cached advance
// when the cache is in use and holds it, else the font's extent, at scale 4
// (cx + 3) / 4 for one-byte characters too. The style's font must be
// selected (SelectTextFont).
int LayoutCharWidth(const TTextStyle& style, std::string_view ch, int scale);

// Draws the text at the style's cursor (null style: the default style);
// out = the rectangle scripts see as changed; returns the text's advance.
int64_t RenderText(const TTextStyle* style, TPage* page, std::string_view text, TRect* out, int keep);

// The 4 x 4 filter: the 12 border pixels once and the 4 inner ones twice,
// over 20 (block rows stride bytes apart).
uint8_t WeightedBlockMean(const uint8_t* block, ptrdiff_t stride);

// Frees the glyph page (a game reset) and, with fonts, the font, context
// and render page too.
void FreeTextPages(bool fonts);

// The glyph page's last contents (tests and the glyph-cache builder).
const TPage* GetGlyphPage();

}  // namespace graphics
