/*
 * Keeps the registries of live fonts, bitmaps and contexts, and turns CP932 strings into one-bit
 * FreeType glyphs placed by rounded advances. A caller selects a font, and for a memory context a
 * bitmap, then TextOutA works out the pen and baseline and sends the line one of three ways:
 * glyphs straight into the 8-bit bitmap, a cell copied to a window surface, or the turned drawing.
 * Measuring and drawing both step by Advance, so they agree on where a line ends. The registries
 * and the shared faces are guarded by fonts::Lock(), which the public calls take once and the
 * helpers expect to be held already.
 */
#include "platform/gdi_text.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "platform/core.h"
#include "platform/font_faces.h"
#include "platform/gdi_text_internal.h"
#include "platform/sjis.h"

namespace platform {

namespace gditext {

// The bytes go through uint8_t because char may be signed: the pair 82 A0 must give 0x82A0, with
// no sign bits smeared over the lead byte. The caller guarantees that pos + len stays inside the
// text.
uint32_t CodeAt(std::string_view text, size_t pos, size_t len) {
    auto b = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    return len == 2 ? (static_cast<uint32_t>(b(pos)) << 8) | b(pos + 1) : b(pos);
}

// The advance of one character in pixels: the unhinted advance rounded, no
// kerning, so layouts stay the same across FreeType versions. Characters the
// face cannot draw advance like a space of their width.
int64_t Advance(FontObject& font, uint32_t code, size_t len) {
    if (font.face) {
        const auto& g = fonts::GlyphOf(*font.face, code);
        if (g.index > 0) {
            int64_t upem = font.face->unitsPerEm;
            // Rounds to nearest by adding half a unit before dividing, all in integers. With 1000
            // units per em, an advance of 500 and an em width of 25, this is (25000 + 1000) / 2000
            // = 13, for an exact 12.5.
            return (static_cast<int64_t>(g.advance) * font.emWidth * 2 + upem) / (2 * upem);
        }
    }
    return len == 2 ? font.emWidth : font.emWidth / 2;
}

// Adds up the advances after each has been rounded, just as the drawing loops move the pen.
// Rounding the sum instead would let centred and right-aligned text drift from its measured width.
int64_t Extent(FontObject& font, std::string_view text) {
    int64_t total = 0;
    for (size_t i = 0; i < text.size();) {
        size_t len = CharLength(text, i);
        total += Advance(font, CodeAt(text, i, len), len);
        i += len;
    }
    return total;
}

}  // namespace gditext

namespace {

using gditext::Advance;
using gditext::CodeAt;
using gditext::Extent;

// Limits each side of the em in pixels. The width is checked after lfWidth has been doubled, so an
// lfWidth of 2049 is already refused.
constexpr int kMaxEm = 4096;

// The text state of one context, for memory and window DCs alike. The font and bitmap pointers are
// borrowed: DeleteObject clears them here when their object goes. The table and ink matter only
// when drawing into an 8-bit bitmap; bkMode and bkColor only on a window surface.
struct MemoryDc {
    HFONT font = nullptr;
    HBITMAP bitmap = nullptr;
    UINT align = 0;
    int bkMode = OPAQUE;
    uint32_t color = 0;
    uint32_t bkColor = 0xFFFFFF;
    RGBQUAD table[256];
    int ink = -1;  // the palette index nearest the colour; -1 until asked
    MemoryDc() {
        // A fresh context draws into a grey ramp until the caller sets its table.
        for (int i = 0; i < 256; ++i)
            table[i] = RGBQUAD{static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i), 0};
    }
};

// A handle is a plain pointer, so membership here is what tells a live one from a deleted one.
// Fonts and bitmaps are looked up in these sets before being dereferenced.
struct Objects {
    std::unordered_set<FontObject*> fonts;
    std::unordered_set<Bitmap8*> bitmaps;
    std::unordered_map<HDC, MemoryDc> contexts;
};

Objects& O() {
    static Objects o;
    return o;
}

MemoryDc* Dc(HDC hdc) {
    auto it = O().contexts.find(hdc);
    if (it != O().contexts.end()) return &it->second;
    // A window DC gets its text state when first asked.
    Surface* surface = nullptr;
    // Only the success of this call counts here; the surface and clip are fetched afresh by
    // TextOutA when it draws.
    RECT clip;
    if (!core::WindowDcTarget(hdc, &surface, &clip)) return nullptr;
    return &O().contexts[hdc];
}

FontObject* LiveFont(HFONT font) { return font && O().fonts.count(font) ? font : nullptr; }
Bitmap8* LiveBitmap(HBITMAP bitmap) { return bitmap && O().bitmaps.count(bitmap) ? bitmap : nullptr; }

// Finds the table entry with the smallest squared RGB distance to the text colour and remembers it
// until the colour or the table changes. Red sits in the low byte of the colour, so 0x0000FF
// against the starting grey ramp picks index 85: 170² + 85² + 85² is the least sum. Between equal
// distances the lowest index wins.
uint8_t InkIndex(MemoryDc& dc) {
    if (dc.ink >= 0) return static_cast<uint8_t>(dc.ink);
    int r = dc.color & 0xFF, g = (dc.color >> 8) & 0xFF, b = (dc.color >> 16) & 0xFF;
    int best = 0;
    long bestDistance = -1;
    for (int i = 0; i < 256; ++i) {
        long dr = dc.table[i].rgbRed - r, dg = dc.table[i].rgbGreen - g, db = dc.table[i].rgbBlue - b;
        long d = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    dc.ink = best;
    return static_cast<uint8_t>(best);
}

// Draws one glyph with its origin at penX on the baseline. The face must already have its pixel
// size set, since faces are shared and keep the last size given to them. A glyph that FreeType
// cannot load or render is skipped without an error, and the caller still moves the pen on.
void DrawGlyph(fonts::Face& face, int glyph, int64_t penX, int64_t baseline, const Bitmap8& bitmap, uint8_t ink) {
    if (FT_Load_Glyph(face.ft, static_cast<FT_UInt>(glyph), FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return;
    FT_GlyphSlot slot = face.ft->glyph;
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0) return;
    const FT_Bitmap& bm = slot->bitmap;
    if (bm.pixel_mode != FT_PIXEL_MODE_MONO || !bm.buffer) return;
    int64_t left = penX + slot->bitmap_left;
    int64_t top = baseline - slot->bitmap_top;
    int pitch = bm.pitch < 0 ? -bm.pitch : bm.pitch;
    // Only the columns inside the bitmap are walked, a byte of eight at a
    // time, so a glyph that hangs off an edge costs no per-pixel tests.
    int64_t c0 = left < 0 ? -left : 0;
    // Trims the right edge: a glyph 10 wide at left 95 in a bitmap 100 wide keeps columns 0 to 4.
    // When nothing is left, c0 reaches c1 and the glyph is dropped.
    int64_t c1 = static_cast<int64_t>(bm.width);
    if (left + c1 > bitmap.width) c1 = bitmap.width - left;
    if (c0 >= c1) return;
    for (unsigned r = 0; r < bm.rows; ++r) {
        int64_t y = top + r;
        if (y < 0 || y >= bitmap.height) continue;
        const uint8_t* src = bm.buffer + static_cast<size_t>(r) * pitch;
        uint8_t* dst = bitmap.bits + y * static_cast<int64_t>(bitmap.stride) + left;
        for (int64_t c = c0; c < c1;) {
            uint8_t byte = src[c >> 3];
            if (byte == 0) {
                // Jumps to the first column of the next byte, for example from column 3 to 8.
                c = (c | 7) + 1;
                continue;
            }
            // Mono bitmaps hold the leftmost pixel in the highest bit of each byte.
            if (byte & (0x80 >> (c & 7))) dst[c] = ink;
            ++c;
        }
    }
}

// A window DC: the line is drawn into a one-bit cell of its own, then put
// on the surface in the text colour (and the cell in the background colour
// when opaque), clipped to the DC.
bool TextToSurface(MemoryDc& dc, FontObject& font, std::string_view s, int64_t penX, int64_t baseline,
                   int64_t ascent, Surface& surface, const RECT& clip) {
    int64_t width = Extent(font, s), height = font.emHeight;
    int64_t left = penX, top = baseline - ascent;
    // An empty or overlong line counts as drawn. The width limit also bounds the size of the cell
    // allocated next.
    if (width <= 0 || height <= 0 || width > 16384) return true;
    // The cell is as wide as the summed advances and as high as the em, so ink reaching beyond
    // that box is cut off by DrawGlyph.
    std::vector<uint8_t> cell(static_cast<size_t>(width * height), 0);
    Bitmap8 bm{cell.data(), static_cast<int>(width), static_cast<int>(height), static_cast<int>(width)};
    int64_t x = 0;
    for (size_t i = 0; i < s.size();) {
        size_t len = CharLength(s, i);
        uint32_t code = CodeAt(s, i, len);
        const auto& g = fonts::GlyphOf(*font.face, code);
        // The baseline inside the cell is ascent, because the cell's top row stands for baseline -
        // ascent on the surface.
        if (g.index > 0) DrawGlyph(*font.face, g.index, x, ascent, bm, 1);
        x += Advance(font, code, len);
        i += len;
    }
    // The surface stores blue, green, red, while the colour value has red lowest: 0x112233 is
    // written as the bytes 11, 22, 33.
    auto bgr = [](uint32_t c, uint8_t* out) {
        out[0] = static_cast<uint8_t>(c >> 16), out[1] = static_cast<uint8_t>(c >> 8), out[2] = static_cast<uint8_t>(c);
    };
    uint8_t ink[3], paper[3];
    bgr(dc.color, ink);
    bgr(dc.bkColor, paper);
    for (int64_t r = 0; r < height; ++r) {
        int64_t y = top + r;
        if (y < clip.top || y >= clip.bottom) continue;
        for (int64_t c = 0; c < width; ++c) {
            int64_t px = left + c;
            // The clip is the only bound on the surface write below, so this test and the row test
            // must come before the pixel address is formed.
            if (px < clip.left || px >= clip.right) continue;
            bool set = cell[static_cast<size_t>(r * width + c)] != 0;
            if (!set && dc.bkMode != OPAQUE) continue;
            uint8_t* p = &surface.pixels[static_cast<size_t>(y) * surface.stride + static_cast<size_t>(px) * 3];
            std::memcpy(p, set ? ink : paper, 3);
        }
    }
    return true;
}

// Turned text (or an "@" face) into a window's surface: drawn as a mask of
// the clip first, then in the colours; an opaque background fills the
// text's cell, turned as the text is.
bool TurnedTextToSurface(MemoryDc& dc, FontObject& font, std::string_view s, int x, int y, Surface& surface,
                         const RECT& clip) {
    const int64_t w = clip.right - clip.left, h = clip.bottom - clip.top;
    if (w <= 0 || h <= 0 || w > 16384 || h > 16384 || !font.face) return true;
    std::vector<uint8_t> mask(static_cast<size_t>(w * h), 0);
    Bitmap8 bm{mask.data(), static_cast<int>(w), static_cast<int>(h), static_cast<int>(w)};
    // The mask's origin is the clip's corner, so the text position is shifted by it;
    // DrawTurnedText then drops whatever falls outside the mask.
    gditext::DrawTurnedText(font, bm, 1, dc.align, x - clip.left, y - clip.top, s);
    // The cell in the text's own frame (u along the line, v across it).
    const int64_t extent = Extent(font, s), emH = font.emHeight, upem = font.face->unitsPerEm;
    int64_t u0 = 0, v0 = 0;
    if ((dc.align & 6) == TA_CENTER) u0 = -extent / 2;
    else if ((dc.align & 6) == TA_RIGHT) u0 = -extent;
    // Must round just as DrawTurnedText does when it places the cell's top, or the background
    // would sit a pixel off the glyphs.
    if ((dc.align & 24) == TA_BASELINE) v0 = -(emH * font.face->ascender * 2 + upem) / (2 * upem);
    else if ((dc.align & 24) == TA_BOTTOM) v0 = -emH;
    // On a turned line v grows to the left, so the cell's top edge is the box's right side. With x
    // = 100, an em height of 20 and top alignment, the box covers columns 80 to 99, and the extent
    // runs down from y + u0.
    RECT box = font.turned ? RECT{static_cast<int>(x - v0 - emH), static_cast<int>(y + u0), static_cast<int>(x - v0),
                                  static_cast<int>(y + u0 + extent)}
                           : RECT{static_cast<int>(x + u0), static_cast<int>(y + v0), static_cast<int>(x + u0 + extent),
                                  static_cast<int>(y + v0 + emH)};
    auto bgr = [](uint32_t c, uint8_t* out) {
        out[0] = static_cast<uint8_t>(c >> 16), out[1] = static_cast<uint8_t>(c >> 8), out[2] = static_cast<uint8_t>(c);
    };
    uint8_t ink[3], paper[3];
    bgr(dc.color, ink);
    bgr(dc.bkColor, paper);
    for (int64_t r = 0; r < h; ++r) {
        const int64_t py = clip.top + r;
        for (int64_t c = 0; c < w; ++c) {
            const int64_t px = clip.left + c;
            const bool set = mask[static_cast<size_t>(r * w + c)] != 0;
            const bool inBox = px >= box.left && px < box.right && py >= box.top && py < box.bottom;
            // Ink is painted wherever the mask has it, even outside the box; the background colour
            // stays within the box.
            if (!set && (dc.bkMode != OPAQUE || !inBox)) continue;
            uint8_t* p = &surface.pixels[static_cast<size_t>(py) * surface.stride + static_cast<size_t>(px) * 3];
            std::memcpy(p, set ? ink : paper, 3);
        }
    }
    return true;
}

// Atomic because it is raised before the lock is taken and read without it. Relaxed order is
// enough, as no other data depends on the count.
std::atomic<uint64_t> g_text_calls{0};

}  // namespace

uint64_t CountTextCalls() { return g_text_calls.load(std::memory_order_relaxed); }

// Drops the text state, so a later use of the same handle starts from the defaults. It takes the
// fonts lock itself and so must not be called with that lock held.
void core::ForgetTextDc(HDC hdc) {
    std::lock_guard<std::mutex> guard(fonts::Lock());
    O().contexts.erase(hdc);
}

HFONT CreateFontIndirectA(const LOGFONTA* lf) {
    g_text_calls.fetch_add(1, std::memory_order_relaxed);
    if (!lf) return nullptr;
    std::lock_guard<std::mutex> guard(fonts::Lock());
    // The sign of lfHeight is ignored and 0 becomes 1. Widening to 64 bits first keeps the most
    // negative height from overflowing.
    int64_t emHeight = std::llabs(static_cast<int64_t>(lf->lfHeight));
    if (emHeight < 1) emHeight = 1;
    // lfWidth counts half-width characters, so the em is twice as wide: 10 gives 20. Zero or less
    // makes the em square.
    int64_t emWidth = lf->lfWidth > 0 ? 2 * static_cast<int64_t>(lf->lfWidth) : emHeight;
    if (emHeight > kMaxEm || emWidth > kMaxEm) return nullptr;
    auto* font = new FontObject;
    font->logfont = *lf;
    font->logfont.lfFaceName[LF_FACESIZE - 1] = 0;
    font->emWidth = static_cast<int>(emWidth);
    font->emHeight = static_cast<int>(emHeight);
    // Views the font's own copy of the name, whose last byte was just set to NUL, so an
    // unterminated name from the caller is not read past its array.
    std::string_view name(font->logfont.lfFaceName, strnlen(font->logfont.lfFaceName, LF_FACESIZE));
    // "@" asks for the face's vertical forms; the face itself is found
    // without it.
    if (!name.empty() && name[0] == '@') {
        font->atFace = true;
        name.remove_prefix(1);
    }
    // Escapement is in tenths of a degree, so -900 and 2700 are the same quarter turn. Any other
    // value leaves the line level.
    font->turned = lf->lfEscapement == -900 || lf->lfEscapement == 2700;
    font->face = fonts::ResolveFace(name, lf->lfPitchAndFamily & 3, lf->lfWidth == 0);
    O().fonts.insert(font);
    return font;
}

bool DeleteObject(HFONT font) {
    std::lock_guard<std::mutex> guard(fonts::Lock());
    if (!LiveFont(font)) return false;
    O().fonts.erase(font);
    // Deselects the font from each context before it is freed, so none keeps a dangling pointer.
    // The face itself is shared and outlives this font if something else still holds it.
    for (auto& [hdc, dc] : O().contexts)
        if (dc.font == font) dc.font = nullptr;
    delete font;
    return true;
}

HBITMAP CreateBitmap8(uint8_t* bits, int width, int height, int stride) {
    // A stride of at least the width keeps rows from overlapping.
    if (!bits || width <= 0 || height <= 0 || stride < width) return nullptr;
    std::lock_guard<std::mutex> guard(fonts::Lock());
    auto* bitmap = new Bitmap8{bits, width, height, stride};
    O().bitmaps.insert(bitmap);
    return bitmap;
}

bool DeleteObject(HBITMAP bitmap) {
    std::lock_guard<std::mutex> guard(fonts::Lock());
    if (!LiveBitmap(bitmap)) return false;
    O().bitmaps.erase(bitmap);
    for (auto& [hdc, dc] : O().contexts)
        if (dc.bitmap == bitmap) dc.bitmap = nullptr;
    // Frees only the record; the pixels remain the caller's.
    delete bitmap;
    return true;
}

// The argument is ignored. The new context has no font selected, so measuring fails until
// SelectObject supplies one.
HDC CreateCompatibleDC(HDC) {
    std::lock_guard<std::mutex> guard(fonts::Lock());
    auto* hdc = new DeviceContext;
    O().contexts.emplace(hdc, MemoryDc());
    return hdc;
}

bool DeleteDC(HDC hdc) {
    std::lock_guard<std::mutex> guard(fonts::Lock());
    if (!O().contexts.erase(hdc)) return false;
    delete hdc;
    return true;
}

HFONT SelectObject(HDC hdc, HFONT font) {
    std::lock_guard<std::mutex> guard(fonts::Lock());
    MemoryDc* dc = Dc(hdc);
    // A rejected font leaves the earlier selection in place. Null is also the answer when nothing
    // was selected before, so it does not by itself mean failure.
    if (!dc || !LiveFont(font)) return nullptr;
    HFONT old = dc->font;
    dc->font = font;
    return old;
}

HBITMAP SelectObject(HDC hdc, HBITMAP bitmap) {
    std::lock_guard<std::mutex> guard(fonts::Lock());
    MemoryDc* dc = Dc(hdc);
    if (!dc || !LiveBitmap(bitmap)) return nullptr;
    HBITMAP old = dc->bitmap;
    dc->bitmap = bitmap;
    return old;
}

UINT SetTextAlign(HDC hdc, UINT align) {
    std::lock_guard<std::mutex> guard(fonts::Lock());
    MemoryDc* dc = Dc(hdc);
    // Zero is a valid alignment (left and top), so failure needs a value of its own.
    if (!dc) return 0xFFFFFFFFu;
    UINT old = dc->align;
    dc->align = align;
    return old;
}

int SetBkMode(HDC hdc, int mode) {
    std::lock_guard<std::mutex> guard(fonts::Lock());
    MemoryDc* dc = Dc(hdc);
    if (!dc) return 0;
    int old = dc->bkMode;
    dc->bkMode = mode;
    return old;
}

uint32_t SetTextColor(HDC hdc, uint32_t colorref) {
    std::lock_guard<std::mutex> guard(fonts::Lock());
    MemoryDc* dc = Dc(hdc);
    if (!dc) return 0xFFFFFFFFu;
    uint32_t old = dc->color;
    // With the top byte cleared, no stored colour can equal the failure value returned above.
    dc->color = colorref & 0x00FFFFFF;
    dc->ink = -1;
    return old;
}

uint32_t SetBkColor(HDC hdc, uint32_t colorref) {
    std::lock_guard<std::mutex> guard(fonts::Lock());
    MemoryDc* dc = Dc(hdc);
    if (!dc) return 0;
    uint32_t old = dc->bkColor;
    dc->bkColor = colorref & 0x00FFFFFF;
    return old;
}

UINT SetDIBColorTable(HDC hdc, UINT start, UINT count, const RGBQUAD* colors) {
    std::lock_guard<std::mutex> guard(fonts::Lock());
    MemoryDc* dc = Dc(hdc);
    if (!dc || !colors || start >= 256) return 0;
    // Cuts the run at the table's end: start 250 with count 10 sets 6 entries. Subtracting from
    // 256, rather than adding start and count, avoids overflow for a huge count.
    UINT n = count > 256 - start ? 256 - start : count;
    for (UINT i = 0; i < n; ++i) dc->table[start + i] = colors[i];
    dc->ink = -1;
    return n;
}

bool TextOutA(HDC hdc, int x, int y, const char* text, int length) {
    g_text_calls.fetch_add(1, std::memory_order_relaxed);
    std::lock_guard<std::mutex> guard(fonts::Lock());
    MemoryDc* dc = Dc(hdc);
    if (!dc || !text || length < 0) return false;
    FontObject* font = LiveFont(dc->font);
    Bitmap8* bitmap = LiveBitmap(dc->bitmap);
    Surface* surface = nullptr;
    RECT clip;
    // A selected bitmap takes precedence; the window surface is asked for only when there is none.
    // From here on, a non-null surface means drawing to a window.
    if (!font || (!bitmap && !core::WindowDcTarget(hdc, &surface, &clip))) return false;
    std::string_view s(text, static_cast<size_t>(length));
    // Branches off before any pixel size is set, since the turned drawing sets its own for each
    // glyph and swaps the sides for upright ones.
    if (font->turned || font->atFace) {
        if (surface) return TurnedTextToSurface(*dc, *font, s, x, y, *surface, clip);
        gditext::DrawTurnedText(*font, *bitmap, InkIndex(*dc), dc->align, x, y, s);
        return true;
    }
    int64_t penX = x;
    // TA_CENTER contains the TA_RIGHT bit, and TA_BASELINE the TA_BOTTOM bit, so the masked value
    // is compared whole rather than bit by bit.
    UINT horizontal = dc->align & 6;
    if (horizontal == TA_CENTER) penX -= Extent(*font, s) / 2;
    else if (horizontal == TA_RIGHT) penX -= Extent(*font, s);
    // A font without a face, or one whose size is refused, draws nothing and still succeeds. The
    // size has to be set on each call because other fonts may share this face at another size.
    if (!font->face || !fonts::SetPixelSize(*font->face, font->emWidth, font->emHeight)) return true;
    const fonts::Face& face = *font->face;
    // The ascender scaled to pixels and rounded. With an em height of 24, an ascender of 880 and
    // 1000 units per em it is 21, so at y = 10 the baseline is 31 for TA_TOP and 7 for TA_BOTTOM.
    int64_t ascent = (static_cast<int64_t>(font->emHeight) * face.ascender * 2 + face.unitsPerEm) /
                     (2 * static_cast<int64_t>(face.unitsPerEm));
    int64_t baseline = y;
    UINT vertical = dc->align & 24;
    if (vertical == TA_TOP) baseline = y + ascent;
    else if (vertical == TA_BOTTOM) baseline = y - font->emHeight + ascent;
    if (surface) return TextToSurface(*dc, *font, s, penX, baseline, ascent, *surface, clip);
    uint8_t ink = InkIndex(*dc);
    for (size_t i = 0; i < s.size();) {
        size_t len = CharLength(s, i);
        uint32_t code = CodeAt(s, i, len);
        const auto& g = fonts::GlyphOf(*font->face, code);
        // An absent glyph leaves no mark, but the pen still moves by the blank width that Advance
        // gives it.
        if (g.index > 0) DrawGlyph(*font->face, g.index, penX, baseline, *bitmap, ink);
        penX += Advance(*font, code, len);
        i += len;
    }
    return true;
}

bool GetTextExtentPoint32A(HDC hdc, const char* text, int length, SIZE* size) {
    g_text_calls.fetch_add(1, std::memory_order_relaxed);
    std::lock_guard<std::mutex> guard(fonts::Lock());
    MemoryDc* dc = Dc(hdc);
    // Null text is accepted with length 0 and measures as width 0 at the font's full em height.
    if (!dc || !size || (length > 0 && !text) || length < 0) return false;
    FontObject* font = LiveFont(dc->font);
    if (!font) return false;
    int64_t total = Extent(*font, std::string_view(text ? text : "", static_cast<size_t>(length)));
    // The sum is 64-bit, so a very long text is capped here instead of wrapping to a negative
    // width.
    size->cx = total > INT32_MAX ? INT32_MAX : static_cast<int32_t>(total);
    size->cy = font->emHeight;
    return true;
}

int AddFontResourceA(const char* path) {
    if (!path || !*path) return 0;
    std::lock_guard<std::mutex> guard(fonts::Lock());
    return fonts::AddFontFile(path);
}

void UseOnlyFontFiles(const std::vector<std::string>& paths) {
    std::lock_guard<std::mutex> guard(fonts::Lock());
    fonts::UseOnlyFontFiles(paths);
    // Fonts made before keep the faces they resolved (shared), as in GDI a
    // selected font keeps drawing until it is replaced.
}

FontFileRef GetFontFile(HFONT font) {
    std::lock_guard<std::mutex> guard(fonts::Lock());
    FontObject* f = LiveFont(font);
    if (!f || !f->face) return {};
    return {f->face->path, f->face->index};
}

int GetDrawnGlyph(HFONT font, const char* ch, int length) {
    std::lock_guard<std::mutex> guard(fonts::Lock());
    FontObject* f = LiveFont(font);
    // Two bytes are taken as a single double-byte code, so the caller must pass exactly one
    // character, not two single-byte ones.
    if (!f || !ch || length < 1 || length > 2) return 0;
    return gditext::GlyphDrawn(*f, std::string_view(ch, static_cast<size_t>(length)));
}

}  // namespace platform
