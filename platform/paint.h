// Invalidation, painting and the little GDI the presentation needs. Every
// window has a persistent BGR24 client surface of its client size; drawing
// calls write into it and EndPaint hands the painted part to the backend
// (the SDL window, or the headless read-back).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/win32_types.h"

namespace platform {

// 24-bit pixels as blue, green, red; rows top-down, stride a multiple of 4.
struct Surface {
    int width = 0;
    int height = 0;
    int stride = 0;
    std::vector<uint8_t> pixels;
};

struct PAINTSTRUCT {
    HDC hdc = nullptr;
    bool fErase = false;
    RECT rcPaint;
};

// Adds to the window's update region (kept as one bounding rectangle, so
// repeated invalidations coalesce into one WM_PAINT). rect null = whole
// client area.
bool InvalidateRect(HWND hwnd, const RECT* rect, bool erase);
bool ValidateRect(HWND hwnd, const RECT* rect);
// False when nothing is to be painted.
bool GetUpdateRect(HWND hwnd, RECT* rect);
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps);
bool EndPaint(HWND hwnd, const PAINTSTRUCT* ps);
HDC GetDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC hdc);
void GdiFlush();
// The window's client surface (for read-back and the backends).
const Surface* GetClientSurface(HWND hwnd);
// What the window shows now, as the backend presents it: headless, the
// surface as the last EndPaint left it; SDL2, the pixels read back from the
// renderer, boxes and other ImGui drawing included. nullopt before the first
// paint or without a backend window.
std::optional<Surface> ReadBackClient(HWND hwnd);

// Bitmap headers as in a DIB: biHeight < 0 is top-down; 8, 24 and 32 bits;
// 8-bit bitmaps carry their palette.
struct RGBQUAD {
    uint8_t rgbBlue = 0, rgbGreen = 0, rgbRed = 0, rgbReserved = 0;
};
struct BITMAPINFOHEADER {
    uint32_t biSize = 40;
    int32_t biWidth = 0;
    int32_t biHeight = 0;
    uint16_t biPlanes = 1;
    uint16_t biBitCount = 24;
    uint32_t biCompression = 0;  // BI_RGB only
    uint32_t biSizeImage = 0;
    int32_t biXPelsPerMeter = 0;
    int32_t biYPelsPerMeter = 0;
    uint32_t biClrUsed = 0;
    uint32_t biClrImportant = 0;
};
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[256];
};
constexpr uint32_t BI_RGB = 0;
constexpr UINT DIB_RGB_COLORS = 0;
constexpr DWORD SRCCOPY = 0x00CC0020;

// Copies (and scales, nearest pixel) a source rectangle of a DIB to a
// destination rectangle of the surface, clipped to it. As in Windows, for a
// bottom-up DIB ySrc counts from the bottom row. Returns the number of source
// rows, 0 on bad arguments.
int StretchDIBits(HDC hdc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc, int srcWidth,
                  int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop);

// Stock brushes, as GetStockObject numbers.
constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
// A brush is a colour: 0x00BBGGRR as COLORREF.
using HBRUSH = uint32_t;
constexpr uint32_t RGB(uint8_t r, uint8_t g, uint8_t b) { return r | (g << 8) | (b << 16); }
HBRUSH GetStockBrush(int which);
HBRUSH CreateSolidBrush(uint32_t colorref);
// Fills the rectangle (right and bottom excluded), clipped to the surface.
int FillRect(HDC hdc, const RECT* rect, HBRUSH brush);

}  // namespace platform
