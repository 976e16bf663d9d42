// Internal to platform/: the logical-font record the GDI text calls share,
// and the drawing of turned text (escapement -900) and of "@" faces, which
// lives beside the plain drawing.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/font_faces.h"
#include "platform/gdi_text.h"

namespace platform {

struct FontObject {
    LOGFONTA logfont;
    std::shared_ptr<fonts::Face> face;
    int emWidth = 0;
    int emHeight = 0;
    bool atFace = false;  // "@" face: two-byte characters in their vertical forms
    bool turned = false;  // escapement -900: the line runs down the page
};

namespace gditext {

uint32_t CodeAt(std::string_view text, size_t pos, size_t len);
int64_t Advance(FontObject& font, uint32_t code, size_t len);
int64_t Extent(FontObject& font, std::string_view text);

// TextOutA for a turned or "@" font (the fonts lock held).
void DrawTurnedText(FontObject& font, const Bitmap8& bitmap, uint8_t ink, UINT align, int x, int y,
                    std::string_view text);
// The glyph a character is drawn with (its vertical form for a two-byte
// character of an "@" font); 0 when the face has none.
int GlyphDrawn(FontObject& font, std::string_view ch);

}  // namespace gditext
}  // namespace platform
