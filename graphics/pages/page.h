// Pages: the engine's off-screen bitmaps. Every picture, text surface, sprite
// source and the picture shown in the window is a page. Pages are created and
// freed on the main thread only.
//
// Pixel memory is plain heap memory aligned for SIMD, rows top-down, `stride`
// bytes apart (a multiple of 4). A 24-bit pixel is blue, green, red; script
// colours are 0x00BBGGRR, so red (the colour's low byte) is byte 2 of a pixel.
// An 8-bit page holds palette indexes. An alpha page is an 8-bit page of the
// same size holding INVERTED alpha: 0 opaque, 255 fully transparent.
#pragma once

#include <cstddef>
#include <cstdint>

namespace graphics {

// The 40-byte device-independent bitmap header, kept as data beside the
// pixels: capture and presentation read it. height is negated (top-down).
struct BitmapInfoHeader {
    uint32_t size = 40;
    int32_t width = 0;
    int32_t height = 0;
    uint16_t planes = 1;
    uint16_t bitCount = 0;
    uint32_t compression = 0;
    uint32_t sizeImage = 0;
    int32_t xPelsPerMeter = 0;
    int32_t yPelsPerMeter = 0;
    uint32_t clrUsed = 0;
    uint32_t clrImportant = 0;
};

struct RgbQuad {
    uint8_t blue = 0;
    uint8_t green = 0;
    uint8_t red = 0;
    uint8_t reserved = 0;
};

// Header and, for 8-bit pages, the 256 palette entries that follow it.
struct BitmapInfo {
    BitmapInfoHeader header;
    RgbQuad colors[256];
};

// Drawing modes of a page used as a sprite's source; other values draw
// normally.
enum : int { kDrawAdd = 1, kDrawMultiply = 3, kDrawLighten = 4 };

struct TPage {
    int width = 0;
    int height = 0;
    int stride = 0;      // bytes per row, a multiple of 4
    int keep = 0;        // survives FreeUnkeptPages and FreePage without force
    int is8bit = 0;      // 1: palette indexes, 0: 24-bit blue, green, red
    int ownsAlpha = 0;   // alphaPage is freed with this page by page_release
    int drawMode = 0;    // kDrawAdd, kDrawMultiply, kDrawLighten, else normal
    TPage* alphaPage = nullptr;  // same size, 8-bit, inverted alpha
    BitmapInfo info;             // the header the pixels are described by
    RgbQuad* palette = nullptr;  // info.colors for 8-bit pages, else null
    uint8_t* bits = nullptr;     // stride * height bytes, 64-byte aligned
    uint32_t id = 0;             // the script's handle of this page
    TPage* prev = nullptr;       // PageList links, newest first
    TPage* next = nullptr;
    void* block = nullptr;       // the allocation that holds bits

    uint8_t* Row(int y) { return bits + static_cast<ptrdiff_t>(y) * stride; }
    const uint8_t* Row(int y) const { return bits + static_cast<ptrdiff_t>(y) * stride; }
    int BytesPerPixel() const { return is8bit ? 1 : 3; }
};

struct TRect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    bool operator==(const TRect&) const = default;
};

// Limits that keep every size computation and every fill inside a page:
// larger requests get no page.
inline constexpr int kMaxPageSide = 65535;
inline constexpr int64_t kMaxPageBytes = int64_t{1} << 30;

// Head of the list of every page, newest first.
extern TPage* PageList;

// New page with zeroed fields; the pixels are undefined. The height is taken
// as its magnitude. Returns null when a side is below 1 or above
// kMaxPageSide or the pixels would exceed kMaxPageBytes. An allocation
// failure shows the out-of-memory box and ends the process.
TPage* CreatePage(int width, int height, int is8bit, int keep);
// 24-bit page, pixels black.
TPage* CreatePage24(int width, int height, int keep);
// 24-bit page, pixels not cleared (decoders fill them).
TPage* CreatePage24Raw(int width, int height, int keep);
// 8-bit page with the grey palette, pixels 0.
TPage* CreatePage8(int width, int height, int keep);
// 8-bit page with the grey palette, pixels not cleared.
TPage* CreatePage8Raw(int width, int height, int keep);

// A page's pixel memory apart from the page: of its stride and height,
// aligned like it, with the same slack, all zero. A picture made elsewhere
// (a movie frame) goes into such a block and is then swapped into the page
// whole instead of being copied. Main thread only, like the pages.
struct TPixelBlock {
    void* block = nullptr;   // the allocation, what FreePixelBlock takes
    uint8_t* bits = nullptr;
};
TPixelBlock AllocPixelBlock(const TPage* page);
void FreePixelBlock(void* block);
// Exchanges the page's pixel memory with *pixels, which must come from
// AllocPixelBlock for a page of the same stride and height (or from such a
// page by an earlier swap).
void SwapPagePixels(TPage* page, TPixelBlock* pixels);

// Null: 0. A kept page without force: nothing, 1. Otherwise the page is
// unlinked and freed, 0. Its alpha page is not freed, but every page that
// used the freed page as its alpha page drops the link.
int FreePage(TPage* page, int force);
// Frees every unkept page except the one on screen.
void FreeUnkeptPages();
void KeepAllPages();
// An explicit exit step: drops the front page, then frees every page.
void FreeAllPages();
int CountPages();

// Script handles. IsNotPage is 0 for the id of a live page, else 1.
int IsNotPage(uint32_t id);
TPage* PageFromHandle(uint32_t id);
inline uint32_t PageHandle(const TPage* page) { return page ? page->id : 0; }
// True when the pointer is a live page (compares addresses, never reads it).
bool IsLivePage(const TPage* page);

// Called with every page just before it is freed, so holders of page
// pointers (front page, dirty grids, sprites) can let go of it.
using PageFreeHook = void (*)(TPage* page);
void AddPageFreeHook(PageFreeHook hook);

// Clips r to the page in place: 0 when something is left, else r becomes
// {0, 0, 0, 0} and 1 is returned. Computed in 64 bits.
int ClipRect(const TPage* page, TRect* r);
// Clips a copy's source and destination together; the copy's size is the
// source rect's, the destination's own w and h are overwritten. 0 when
// something is left, else both become {0, 0, 0, 0} and 1 is returned.
int ClipRectPair(const TPage* sp, TRect* s, const TPage* dp, TRect* d);

}  // namespace graphics
