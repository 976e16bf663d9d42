// The little GDI text the renderer speaks: logical fonts, a memory context
// over an 8-bit bitmap, and the text-out and extent calls, drawn with
// FreeType outlines of the faces fontconfig finds. Text is CP932. A window
// DC (GetDC, BeginPaint: a dialog control's paint hook) takes the same
// calls and draws in its text colour straight into the window's surface.
//
// Drawing is GDI's non-antialiased quality: only ink pixels are written (as
// the palette index of the text colour), the background is never touched,
// so draws accumulate. The engine makes its own greys by drawing at four
// times the size and filtering.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/paint.h"
#include "platform/win32_types.h"

namespace platform {

constexpr int LF_FACESIZE = 32;

struct LOGFONTA {
    int32_t lfHeight = 0;
    int32_t lfWidth = 0;
    int32_t lfEscapement = 0;
    int32_t lfOrientation = 0;
    int32_t lfWeight = 0;
    uint8_t lfItalic = 0;
    uint8_t lfUnderline = 0;
    uint8_t lfStrikeOut = 0;
    uint8_t lfCharSet = 0;
    uint8_t lfOutPrecision = 0;
    uint8_t lfClipPrecision = 0;
    uint8_t lfQuality = 0;
    uint8_t lfPitchAndFamily = 0;
    char lfFaceName[LF_FACESIZE] = {};  // CP932, NUL-terminated
};

constexpr uint8_t DEFAULT_PITCH = 0;
constexpr uint8_t FIXED_PITCH = 1;
constexpr uint8_t VARIABLE_PITCH = 2;
constexpr uint8_t SHIFTJIS_CHARSET = 128;
constexpr uint8_t NONANTIALIASED_QUALITY = 3;

constexpr UINT TA_LEFT = 0;
constexpr UINT TA_RIGHT = 2;
constexpr UINT TA_CENTER = 6;
constexpr UINT TA_TOP = 0;
constexpr UINT TA_BOTTOM = 8;
constexpr UINT TA_BASELINE = 24;
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

struct FontObject;
using HFONT = FontObject*;

// An 8-bit bitmap over memory the caller owns (rows top-down).
struct Bitmap8 {
    uint8_t* bits = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
};
using HBITMAP = Bitmap8*;

// A face name beginning with "@" is the face's vertical variant: the face
// is looked up without the "@", and its two-byte characters take their
// vertical forms and stand turned against the line, so that with
// escapement -900 (the line running down the page, the cell's top on the
// given x and the cell to its left) they stand upright while one-byte
// characters lie turned clockwise.
// Null when the face resolves to nothing drawable is not an error: such a
// font measures and draws nothing. Null only for an em above 4096 pixels.
HFONT CreateFontIndirectA(const LOGFONTA* font);
bool DeleteObject(HFONT font);
// A bitmap record over caller memory, for SelectObject.
HBITMAP CreateBitmap8(uint8_t* bits, int width, int height, int stride);
bool DeleteObject(HBITMAP bitmap);

HDC CreateCompatibleDC(HDC hdc);
bool DeleteDC(HDC hdc);
HFONT SelectObject(HDC hdc, HFONT font);
HBITMAP SelectObject(HDC hdc, HBITMAP bitmap);
UINT SetTextAlign(HDC hdc, UINT align);
int SetBkMode(HDC hdc, int mode);
uint32_t SetTextColor(HDC hdc, uint32_t colorref);
// The colour OPAQUE text fills its cell with (window DCs; white at first).
uint32_t SetBkColor(HDC hdc, uint32_t colorref);
UINT SetDIBColorTable(HDC hdc, UINT start, UINT count, const RGBQUAD* colors);

bool TextOutA(HDC hdc, int x, int y, const char* text, int length);
bool GetTextExtentPoint32A(HDC hdc, const char* text, int length, SIZE* size);

// How many fonts were made and texts drawn or measured (CreateFontIndirectA,
// TextOutA, GetTextExtentPoint32A) since the start: text the glyph cache
// serves should add none.
uint64_t CountTextCalls();

// Adds a font file (a path on disk) for this run; the number of faces
// added, 0 when FreeType refuses the file.
int AddFontResourceA(const char* path);

// Tests: from now on only these font files are known (as if added by
// AddFontResourceA to an empty system). An empty list goes back to the
// installed fonts.
void UseOnlyFontFiles(const std::vector<std::string>& paths);

// The file and face index a logical font draws with ("" when none); for
// tests and the tools.
struct FontFileRef {
    std::string path;
    int index = 0;
};
FontFileRef GetFontFile(HFONT font);
// The glyph index in that file a character (one CP932 character) is drawn
// with: for an "@" face a two-byte character's vertical form; 0 when none.
int GetDrawnGlyph(HFONT font, const char* ch, int length);

}  // namespace platform
