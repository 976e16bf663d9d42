/*
 * Measures and draws text in one style. RenderText selects the font, works out an advance for each
 * character, fills a glyph page with dark ink on 255 from the glyph cache or from GDI, and hands
 * that page to CompositeText. At scale 4 a character is drawn four times too large on a separate
 * render page and reduced by weighted means, which gives the grey edges. Font, device context,
 * both pages and the kept advances are shared by all calls, and SelectTextFont has to run before
 * anything is measured or drawn.
 */
#include "graphics/text/text_render.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "engine/config/settings.h"
#include "engine/vm/run_modes.h"
#include "graphics/text/glyph_cache.h"
#include "graphics/text/text_composite.h"
#include "graphics/text/text_settings.h"
#include "platform/gdi_text.h"
#include "platform/sjis.h"

namespace graphics {

// 0 draws at scale 1, 2 does so only while waits are being skipped, and other values draw at scale
// 4.
int AntialiasMode = 1;

namespace {

// Bounds height and width before scaling, so at scale 4 a font is asked for at no more than 2048
// pixels high.
constexpr int kMaxTextSize = 512;

// One font for the whole program, rebuilt only when face, size or the
// proportional flag change.
struct FontState {
    bool exists = false;
    // The key that SelectTextFont compares with the next request.
    platform::LOGFONTA lf;  // as built, before the proportional copy
    int proportional = 0;
    bool vertical = false;
    platform::HFONT font = nullptr;
    platform::HDC dc = nullptr;
    // Its pixels are the memory of bitmap, which is selected into dc, so text drawn by GDI appears
    // in this page directly.
    TPage* renderPage = nullptr;
    platform::HBITMAP bitmap = nullptr;
};

FontState g_font;
TPage* g_glyphPage = nullptr;
// Advances of the last call made with keep set.
std::vector<int> g_advances;
bool g_hookInstalled = false;

// The bitmap goes first because it lies over the page's pixels. The pointer is cleared before
// FreePage so that OnPageFree finds nothing to do for this page.
void DropRenderPage() {
    if (g_font.bitmap) platform::DeleteObject(g_font.bitmap);
    g_font.bitmap = nullptr;
    TPage* page = g_font.renderPage;
    g_font.renderPage = nullptr;
    if (page && IsLivePage(page)) FreePage(page, 1);
}

// Both pages are ordinary pages and may be freed from elsewhere; forgetting them here keeps the
// pointers from dangling, and the next draw makes new ones.
void OnPageFree(TPage* page) {
    if (page == g_glyphPage) g_glyphPage = nullptr;
    if (page == g_font.renderPage) {
        if (g_font.bitmap) platform::DeleteObject(g_font.bitmap);
        g_font.bitmap = nullptr;
        g_font.renderPage = nullptr;
    }
}

void InstallPageHook() {
    if (g_hookInstalled) return;
    g_hookInstalled = true;
    AddPageFreeHook(OnPageFree);
}

// The device context is deleted before the font, since GDI does not delete a font that is still
// selected.
void ReleaseFont() {
    DropRenderPage();
    if (g_font.dc) platform::DeleteDC(g_font.dc);
    if (g_font.font) platform::DeleteObject(g_font.font);
    g_font = FontState();
}

// The render page covers at least what the draws and the 4 x 4 reads of a
// character touch; it only grows, so output inside it never changes.
bool EnsureRenderPage(int64_t width, int64_t height) {
    InstallPageHook();
    if (!g_font.dc) return false;
    TPage* page = g_font.renderPage;
    if (page && page->width >= width && page->height >= height) return true;
    // Each side takes the larger of old and new: after 100 x 50, a request for 60 x 80 gives 100 x
    // 80. On failure there is no render page, and the character is not drawn.
    int64_t w = std::max<int64_t>(width, page ? page->width : 1);
    int64_t h = std::max<int64_t>(height, page ? page->height : 1);
    DropRenderPage();
    if (w > kMaxPageSide || h > kMaxPageSide) return false;
    page = CreatePage8(static_cast<int>(w), static_cast<int>(h), 1);
    if (!page) return false;
    g_font.renderPage = page;
    g_font.bitmap = platform::CreateBitmap8(page->bits, page->width, page->height, page->stride);
    // Has to come before the colour table, which GDI sets on the bitmap currently selected.
    platform::SelectObject(g_font.dc, g_font.bitmap);
    platform::RGBQUAD table[256];
    for (int i = 0; i < 256; ++i)
        table[i] = {page->palette[i].blue, page->palette[i].green, page->palette[i].red, 0};
    platform::SetDIBColorTable(g_font.dc, 0, 256, table);
    platform::SetTextColor(g_font.dc, 0);
    return true;
}

// Kept at exactly the size asked for, unlike the render page, because RenderText takes its sides
// as the limits of the line.
void EnsureGlyphPage(int width, int height) {
    InstallPageHook();
    if (g_glyphPage && (g_glyphPage->width != width || g_glyphPage->height != height)) {
        TPage* old = g_glyphPage;
        g_glyphPage = nullptr;
        FreePage(old, 1);
    }
    if (!g_glyphPage) g_glyphPage = CreatePage8(width, height, 1);
}

// Row by row, because the stride may be larger than the width. 255 stands for blank.
void FillPage(TPage* page, uint8_t value) {
    for (int y = 0; y < page->height; ++y) std::memset(page->Row(y), value, static_cast<size_t>(page->width));
}

uint8_t BlockMean(const TPage* page, int x, int y) { return WeightedBlockMean(page->Row(y) + x, page->stride); }

// Serif faces have thin strokes, so they are drawn again slightly shifted unless the smart font
// cache setting is on.
int SerifDraws(const TTextStyle& style) { return style.serif && !engine::GetFontCacheSmart(); }

// Draws one character into the glyph page at column pos (steps 3b).
void DrawCharacter(const TTextStyle& style, int scale, std::string_view ch, int advance, int pos, int height) {
    if (advance <= 0 || !g_font.dc || !g_glyphPage) return;
    // The last character on the page is cut at its edge.
    const int columns = std::min(advance, g_glyphPage->width - pos);
    if (columns <= 0) return;
    const char* p = ch.data();
    const int n = static_cast<int>(ch.size());
    if (scale == 1) {
        // Text is centred on x = advance, so its cell starts at advance / 2, where the copy
        // begins. For advance 24 the cell is columns 12 to 35 of a page 38 wide, which leaves room
        // for ink that leans out.
        if (!EnsureRenderPage(static_cast<int64_t>(advance) + advance / 2 + 2, height)) return;
        FillPage(g_font.renderPage, 255);
        platform::TextOutA(g_font.dc, advance, 0, p, n);
        if (SerifDraws(style)) platform::TextOutA(g_font.dc, advance + 1, 0, p, n);
        for (int r = 0; r < height; ++r)
            std::memcpy(g_glyphPage->Row(r) + pos, g_font.renderPage->Row(r) + advance / 2, static_cast<size_t>(columns));
        return;
    }
    if (!EnsureRenderPage(6 * static_cast<int64_t>(advance) + 4, 4 * static_cast<int64_t>(height))) return;
    FillPage(g_font.renderPage, 255);
    // The same centring at four times the size: for advance 24 the centre is 96 and the reads
    // cover columns 48 to 143, within the 148 asked for.
    const int x = 4 * advance;
    platform::TextOutA(g_font.dc, x + 1, 1, p, n);
    // Four draws one pixel off the middle in both directions thicken strokes by two large pixels,
    // half a pixel of the result.
    if (SerifDraws(style)) {
        platform::TextOutA(g_font.dc, x - 1, 1, p, n);
        platform::TextOutA(g_font.dc, x + 1, -1, p, n);
        platform::TextOutA(g_font.dc, x - 1, -1, p, n);
    }
    for (int r = 0; r < height; ++r) {
        uint8_t* out = g_glyphPage->Row(r) + pos;
        for (int c = 0; c < columns; ++c) out[c] = BlockMean(g_font.renderPage, 2 * advance + 4 * c, 4 * r);
    }
}

// The vertical form of step 3b: the character drawn on the turned render
// page, its cell's top on the right edge, centred on row 2 x advance + 1,
// and read down into rows pos.. of the glyph page (the rows past its
// advance are the next character's to overwrite).
void DrawCharacterVertical(const TTextStyle& style, std::string_view ch, int advance, int pos, int height) {
    if (advance <= 0 || !g_font.dc || !g_glyphPage) return;
    const int columns = std::min(height, g_glyphPage->width);
    // Rows for the height, and for the whole advance of a character wider
    // than it (a wide font), which would else be cut off.
    const int rows = std::min(std::max(height, advance), g_glyphPage->height - pos);
    if (columns <= 0 || rows <= 0) return;
    // Covers every read: 4h across, and the rows of the reads and of the
    // drawn 4 x advance about the middle row.
    const int64_t across = 4 * static_cast<int64_t>(height);
    if (!EnsureRenderPage(across, std::max<int64_t>({4 * static_cast<int64_t>(g_font.lf.lfWidth), 4 * static_cast<int64_t>(rows),
                                                     4 * static_cast<int64_t>(advance) + 4})))
        return;
    FillPage(g_font.renderPage, 255);
    const char* p = ch.data();
    const int n = static_cast<int>(ch.size());
    const int x = static_cast<int>(across), y = 2 * advance;
    platform::TextOutA(g_font.dc, x, y + 1, p, n);
    if (SerifDraws(style)) {
        // The other draws go left of x, not to both sides: x is the right edge of the area read,
        // so ink moved right would be lost.
        platform::TextOutA(g_font.dc, x - 2, y + 1, p, n);
        platform::TextOutA(g_font.dc, x, y - 1, p, n);
        platform::TextOutA(g_font.dc, x - 2, y - 1, p, n);
    }
    for (int r = 0; r < rows; ++r) {
        uint8_t* out = g_glyphPage->Row(pos + r);
        for (int c = 0; c < columns; ++c) out[c] = BlockMean(g_font.renderPage, 4 * c, 4 * r);
    }
}

// Bold: each pixel takes the darkest of itself, its right, lower and lower
// right neighbours, in place from the top left, so ink grows a pixel.
void Embolden(TPage* page, int width, int height) {
    // The neighbours read are still unchanged in this order; going the other way would smear ink
    // across the whole row. The last row and column keep their values.
    for (int y = 0; y + 1 < height; ++y) {
        uint8_t* row = page->Row(y);
        const uint8_t* below = page->Row(y + 1);
        for (int x = 0; x + 1 < width; ++x)
            row[x] = std::min({row[x], row[x + 1], below[x], below[x + 1]});
    }
}

// Gives one entry per character, not per byte, so whoever uses the list has to step through the
// text with CharLength as well.
std::vector<int> Advances(const TTextStyle& style, std::string_view text, int scale, int64_t* total) {
    std::vector<int> out;
    out.reserve(text.size());
    const bool cached = UsesGlyphCache(style, scale);
    const TGlyphCache& cache = SelectedGlyphCache();
    *total = 0;
    for (size_t i = 0; i < text.size();) {
        const size_t len = platform::CharLength(text, i);
        // 0 means the cache does not have the glyph yet, and GDI is asked.
        int advance = cached ? CachedGlyphAdvance(cache, GlyphIndexAt(text, i, len)) : 0;
        if (advance == 0) {
            platform::SIZE size;
            if (!g_font.dc || !platform::GetTextExtentPoint32A(g_font.dc, text.data() + i, static_cast<int>(len), &size))
                size.cx = 0;
            // Scaled widths are rounded up, and a one-byte character loses one pixel: an extent of
            // 46 gives 12 - 1 = 11, while a two-byte one of 96 gives 24.
            advance = scale == 4 ? (size.cx + 3) / 4 - (len == 1 ? 1 : 0) : size.cx;
            // A character with no width would step backwards.
            if (advance < 0) advance = 0;
        }
        out.push_back(advance);
        *total += advance;
        i += len;
    }
    return out;
}

}  // namespace

// Does not select a font: an uncached character is measured with whatever SelectTextFont left, and
// gives 0 when there is none. Select the style's font at the same scale first.
int LayoutCharWidth(const TTextStyle& style, std::string_view ch, int scale) {
    if (ch.empty()) return 0;
    if (UsesGlyphCache(style, scale)) {
        const int cached = CachedGlyphAdvance(SelectedGlyphCache(), GlyphIndexAt(ch, 0, ch.size()));
        if (cached != 0) return cached;
    }
    platform::SIZE size;
    if (!g_font.dc || !platform::GetTextExtentPoint32A(g_font.dc, ch.data(), static_cast<int>(ch.size()), &size))
        size.cx = 0;
    const int w = scale == 4 ? (size.cx + 3) / 4 : size.cx;
    return w < 0 ? 0 : w;
}

// Twelve border pixels count once and the four inner ones twice, hence the 20. All 255 gives 5100
// / 20 = 255, so blank stays blank; black inner pixels alone give 3060 / 20 = 153.
uint8_t WeightedBlockMean(const uint8_t* block, ptrdiff_t stride) {
    const uint8_t* r0 = block;
    const uint8_t* r1 = block + stride;
    const uint8_t* r2 = block + 2 * stride;
    const uint8_t* r3 = block + 3 * stride;
    int border = r0[0] + r0[1] + r0[2] + r0[3] + r3[0] + r3[1] + r3[2] + r3[3] + r1[0] + r1[3] + r2[0] + r2[3];
    int inner = r1[1] + r1[2] + r2[1] + r2[2];
    return static_cast<uint8_t>((border + 2 * inner) / 20);
}

// The answer can change from call to call as skipping starts and stops, so take it once and pass
// it through measuring and drawing.
int TextScale() {
    // Vertical text has no scale-1 drawing: it is always drawn at 4.
    if (IsVerticalWriting()) return 4;
    if (AntialiasMode == 0) return 1;
    if (AntialiasMode == 2 && engine::ShouldSkipWait()) return 1;
    return 4;
}

int EffectiveTextHeight(const TTextStyle& style) { return std::clamp(style.height, 1, kMaxTextSize); }

// Without a positive width half the height is used: 24 gives 12, and 1 gives 0, raised to 1.
int EffectiveTextWidth(const TTextStyle& style) {
    int w = style.width > 0 ? style.width : EffectiveTextHeight(style) / 2;
    return std::clamp(w, 1, kMaxTextSize);
}

// The cache holds glyphs for scale 4 only. The face is read with a length limit because it may
// fill its array without a closing zero.
bool UsesGlyphCache(const TTextStyle& style, int scale) {
    if (!style.cache_match || scale != 4) return false;
    std::string_view face(style.face, strnlen(style.face, kTextFaceSize));
    return GlyphCacheMatches(face, 4 * static_cast<int64_t>(style.width), 4 * static_cast<int64_t>(style.height));
}

// Makes g_font fit the style and answers whether the glyph cache serves it. An unchanged request
// costs only the comparison.
int SelectTextFont(const TTextStyle& style, int scale) {
    const int h = EffectiveTextHeight(style), w = EffectiveTextWidth(style);
    // Odd heights get back the half pixel lost in halving: height 25 with width 12 at scale 4 asks
    // for 48 + 2 = 50, which is 4 x 12.5.
    const int wanted = scale * w + (h % 2 ? scale / 2 : 0);
    const int match = UsesGlyphCache(style, scale) ? 1 : 0;
    const bool vertical = IsVerticalWriting();
    if (g_font.exists && std::strncmp(g_font.lf.lfFaceName, style.face, kTextFaceSize) == 0 &&
        g_font.lf.lfHeight == scale * h && g_font.lf.lfWidth == wanted &&
        g_font.proportional == (style.proportional != 0) && g_font.vertical == vertical)
        return match;
    ReleaseFont();
    platform::LOGFONTA lf;
    lf.lfHeight = scale * h;
    lf.lfWidth = wanted;
    // In tenths of a degree: a quarter turn clockwise, so the text runs downwards.
    lf.lfEscapement = vertical ? -900 : 0;
    lf.lfWeight = 400;
    lf.lfCharSet = 1;
    lf.lfQuality = platform::NONANTIALIASED_QUALITY;
    std::string_view face(style.face, strnlen(style.face, kTextFaceSize));
    lf.lfPitchAndFamily = IsListedFontFace(face) ? (style.proportional ? platform::VARIABLE_PITCH : platform::FIXED_PITCH)
                                                 : platform::DEFAULT_PITCH;
    std::memcpy(lf.lfFaceName, face.data(), std::min<size_t>(face.size(), platform::LF_FACESIZE - 1));
    platform::LOGFONTA made = lf;
    if (style.proportional) {
        // A negative height asks GDI for the character height without internal leading: 96 becomes
        // -92. Width 0 lets GDI choose the natural proportions.
        made.lfHeight = lf.lfHeight * -96 / 100;
        made.lfWidth = 0;
    }
    g_font.exists = true;
    // The values before the proportional change are kept, since the next request is compared in
    // that form.
    g_font.lf = lf;
    g_font.proportional = style.proportional != 0;
    g_font.vertical = vertical;
    g_font.font = platform::CreateFontIndirectA(&made);
    g_font.dc = platform::CreateCompatibleDC(nullptr);
    if (g_font.font) platform::SelectObject(g_font.dc, g_font.font);
    // The drawing functions count on this: x is the middle of the character and y its top, both
    // turned along with vertical text.
    platform::SetTextAlign(g_font.dc, platform::TA_CENTER | platform::TA_TOP);
    platform::SetBkMode(g_font.dc, platform::TRANSPARENT);
    // Turned in vertical writing: the LOGFONT height across, and at least as
    // many rows as the 4 x 4 reads of a character of that height need.
    if (vertical) EnsureRenderPage(lf.lfHeight, std::max<int64_t>(4 * static_cast<int64_t>(wanted), lf.lfHeight));
    else EnsureRenderPage(4 * static_cast<int64_t>(wanted), lf.lfHeight);
    return match;
}

// Takes the same scale, font and advances as RenderText, so the total agrees with what would be
// drawn. The font stays selected afterwards, ready for LayoutCharWidth.
TTextMeasure MeasureText(const TTextStyle& style, std::string_view text, int keep) {
    const int scale = TextScale();
    SelectTextFont(style, scale);
    TTextMeasure m;
    m.height = EffectiveTextHeight(style);
    auto advances = Advances(style, text, scale, &m.total);
    if (keep) g_advances = std::move(advances);
    return m;
}

// Refers to the shared list, which the next call with keep set replaces.
const std::vector<int>& TextAdvances() { return g_advances; }

// Returns the full length of the text even when the page is too short for it. A null style means
// the default style, built at the first call and then kept.
int64_t RenderText(const TTextStyle* style, TPage* page, std::string_view text, TRect* out, int keep) {
    static const TTextStyle kDefault = DefaultTextStyle();
    if (!style) style = &kDefault;
    // Set before the early returns, so empty text or a missing glyph page leaves a rectangle of no
    // size at the cursor.
    if (out) *out = TRect{style->cursor_x, style->cursor_y, 0, 0};
    if (text.empty()) return 0;
    const int h = EffectiveTextHeight(*style);
    const bool vertical = IsVerticalWriting();
    // 1: the glyph page, blank; turned in vertical writing.
    if (vertical) EnsureGlyphPage(h, engine::GetClientHeight());
    else EnsureGlyphPage(engine::GetClientWidth(), h);
    if (!g_glyphPage) return 0;
    FillPage(g_glyphPage, 255);
    // 2: the advances.
    const int scale = TextScale();
    // Before Advances, which measures with the selected font.
    SelectTextFont(*style, scale);
    int64_t total = 0;
    std::vector<int> advances = Advances(*style, text, scale, &total);
    // 3: each character from the cache or drawn, and stored when new; pos
    // runs along the columns, or down the rows in vertical writing.
    const bool cached = UsesGlyphCache(*style, scale);
    TGlyphCache& cache = SelectedGlyphCache();
    const int length = vertical ? g_glyphPage->height : g_glyphPage->width;
    const int across = vertical ? g_glyphPage->width : g_glyphPage->height;
    int64_t pos = 0;
    size_t k = 0;
    for (size_t i = 0; i < text.size(); ++k) {
        const size_t len = platform::CharLength(text, i);
        const int advance = advances[k];
        const uint32_t index = GlyphIndexAt(text, i, len);
        // Characters past the end are not drawn, but their advances still count towards the total.
        if (pos < length) {
            // A character cut by the edge is drawn but neither fetched nor stored, as the cache
            // deals in whole glyphs.
            const bool fits = pos + advance <= length;
            const int p = static_cast<int>(pos);
            uint8_t* at = vertical ? g_glyphPage->Row(p) : g_glyphPage->Row(0) + p;
            if (cached && CachedGlyphAdvance(cache, index) && across >= h && fits) {
                if (vertical) FetchGlyphVertical(cache, index, at, g_glyphPage->stride);
                else FetchGlyph(cache, index, at, g_glyphPage->stride);
            } else {
                if (vertical) DrawCharacterVertical(*style, text.substr(i, len), advance, p, h);
                else DrawCharacter(*style, scale, text.substr(i, len), advance, p, h);
                // Stored straight from the page, before bold is applied, so the cache holds plain
                // glyphs and the bold setting can change without clearing it.
                if (cached && !CachedGlyphAdvance(cache, index) && fits) {
                    if (vertical) StoreGlyphVertical(&cache, index, advance, at, g_glyphPage->stride);
                    else StoreGlyph(&cache, index, advance, at, g_glyphPage->stride);
                }
            }
        }
        pos += advance;
        i += len;
    }
    if (keep) g_advances = advances;
    // On a page 800 long, text of 900 paints 800 columns, while the rectangle returned still
    // covers 900 and the shadow's growth.
    const int drawn = static_cast<int>(std::min<int64_t>(total, length));
    const int shown = static_cast<int>(std::clamp<int64_t>(total, 0, INT32_MAX));
    // 4: bold, in horizontal writing only.
    if (!vertical && GetFontBold() && h != 1) Embolden(g_glyphPage, drawn, h);
    // 5, 6: the shadow draws and the text onto the page, marked; in
    // vertical writing the text hangs left of the cursor.
    TRect grown;
    // The two sides change places: h columns and drawn rows, with the left edge one text height
    // left of the cursor.
    if (vertical)
        grown = CompositeText(*style, g_glyphPage, h, drawn, page,
                              TRect{static_cast<int>(std::max<int64_t>(static_cast<int64_t>(style->cursor_x) - h, INT32_MIN)),
                                    style->cursor_y, h, shown},
                              h);
    else
        grown = CompositeText(*style, g_glyphPage, drawn, h, page, TRect{style->cursor_x, style->cursor_y, shown, h}, h);
    if (out) *out = grown;
    return total;
}

// Without fonts only the glyph page goes and the font stays selected; what is freed is made again
// at the next use.
void FreeTextPages(bool fonts) {
    if (g_glyphPage) {
        TPage* old = g_glyphPage;
        g_glyphPage = nullptr;
        FreePage(old, 1);
    }
    if (fonts) ReleaseFont();
}

// Null before the first drawing and after a release. The page is blanked and filled again by the
// next RenderText, so read it before then.
const TPage* GetGlyphPage() { return g_glyphPage; }

}  // namespace graphics
