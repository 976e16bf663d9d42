// Turned text and "@" faces, as GDI draws them. With escapement -900 the
// line runs down the page: the text frame (along the line, across it) is
// the page turned a quarter clockwise, so the cell's top lies on the given
// x and the cell reaches to its left. An "@" face turns its two-byte
// characters a quarter back against the line, in their vertical forms, so
// on a turned line they stand upright while one-byte characters lie turned.
#include <cstring>

#include "platform/gdi_text_internal.h"
#include "platform/sjis.h"

namespace platform::gditext {

namespace {

int64_t Scale(int64_t units, int pixels, int upem) { return (units * pixels * 2 + upem) / (2 * static_cast<int64_t>(upem)); }

// Renders a glyph at a pixel size without hinting and calls plot(gx, gy)
// for every ink pixel, gx, gy relative to the pen on the baseline (y down).
template <class Plot>
void ForEachInk(fonts::Face& face, int glyph, int sizeX, int sizeY, Plot plot) {
    if (glyph <= 0 || !fonts::SetPixelSize(face, sizeX, sizeY)) return;
    if (FT_Load_Glyph(face.ft, static_cast<FT_UInt>(glyph), FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return;
    FT_GlyphSlot slot = face.ft->glyph;
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0) return;
    const FT_Bitmap& bm = slot->bitmap;
    if (bm.pixel_mode != FT_PIXEL_MODE_MONO || !bm.buffer) return;
    const int pitch = bm.pitch < 0 ? -bm.pitch : bm.pitch;
    for (unsigned r = 0; r < bm.rows; ++r) {
        const uint8_t* src = bm.buffer + static_cast<size_t>(r) * pitch;
        for (unsigned c = 0; c < bm.width; ++c) {
            if (src[c >> 3] == 0) {
                c |= 7;
                continue;
            }
            if (src[c >> 3] & (0x80 >> (c & 7)))
                plot(static_cast<int64_t>(slot->bitmap_left) + c, static_cast<int64_t>(r) - slot->bitmap_top);
        }
    }
}

}  // namespace

int GlyphDrawn(FontObject& font, std::string_view ch) {
    if (!font.face || ch.empty()) return 0;
    const uint32_t code = CodeAt(ch, 0, ch.size());
    if (font.atFace && ch.size() == 2) return fonts::VerticalGlyphOf(*font.face, code);
    return fonts::GlyphOf(*font.face, code).index;
}

void DrawTurnedText(FontObject& font, const Bitmap8& bitmap, uint8_t ink, UINT align, int x, int y,
                    std::string_view text) {
    if (!font.face) return;
    fonts::Face& face = *font.face;
    const int upem = face.unitsPerEm;
    const int emW = font.emWidth, emH = font.emHeight;
    // Along the line: where the pen starts, relative to the given point.
    int64_t pen = 0;
    const UINT horizontal = align & 6;
    if (horizontal == TA_CENTER) pen = -Extent(font, text) / 2;
    else if (horizontal == TA_RIGHT) pen = -Extent(font, text);
    // Across the line (down in the text frame): where the cell's top lies.
    const int64_t ascent = Scale(face.ascender, emH, upem);
    int64_t top = 0;
    const UINT vertical = align & 24;
    if (vertical == TA_BASELINE) top = -ascent;
    else if (vertical == TA_BOTTOM) top = -emH;
    auto put = [&](int64_t px, int64_t py) {
        if (px < 0 || py < 0 || px >= bitmap.width || py >= bitmap.height) return;
        bitmap.bits[py * static_cast<int64_t>(bitmap.stride) + px] = ink;
    };
    // A point of the text frame (u along the line, v across it) on the page.
    auto frame = [&](int64_t u, int64_t v) {
        if (font.turned) put(x - v - 1, y + u);
        else put(x + u, y + v);
    };
    for (size_t i = 0; i < text.size();) {
        const size_t len = CharLength(text, i);
        const uint32_t code = CodeAt(text, i, len);
        const int64_t advance = Advance(font, code, len);
        const int glyph = GlyphDrawn(font, text.substr(i, len));
        if (glyph > 0 && font.atFace && len == 2) {
            // Upright in a cell emH across and advance along the line: the
            // glyph's em box centred in it, its width drawn over the cell's
            // emH pixels and its height over the line's emW.
            FT_Fixed units = 0;
            FT_Get_Advance(face.ft, static_cast<FT_UInt>(glyph), FT_LOAD_NO_SCALE, &units);
            const int64_t left = (emH - Scale(units, emH, upem)) / 2;
            const int64_t box = Scale(static_cast<int64_t>(face.ascender) - face.ft->descender, emW, upem);
            const int64_t base = (advance - box) / 2 + Scale(face.ascender, emW, upem);
            ForEachInk(face, glyph, emH, emW, [&](int64_t gx, int64_t gy) {
                const int64_t lx = left + gx, ly = base + gy;  // in the upright cell
                // Turned back a quarter against the line: its top to the
                // start of the cell, its left to the cell's foot.
                frame(pen + ly, top + emH - 1 - lx);
            });
        } else if (glyph > 0) {
            const int64_t base = top + ascent;
            ForEachInk(face, glyph, emW, emH, [&](int64_t gx, int64_t gy) { frame(pen + gx, base + gy); });
        }
        pen += advance;
        i += len;
    }
}

}  // namespace platform::gditext
