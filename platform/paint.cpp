// Update regions, BeginPaint / EndPaint and the drawing calls on the
// window's client surface.
#include "platform/paint.h"

#include <algorithm>
#include <cstring>
#include <list>

#include "platform/core.h"
#include "platform/message.h"
#include "platform/window.h"

namespace platform {

namespace {

// Each window's pending repaint is kept as one bounding rectangle, and drawing goes straight into
// its 24-bit surface through a clipped device context. InvalidateRect grows the rectangle,
// BeginPaint turns it into the clip of a new context and clears it, and EndPaint frees the context
// and hands the painted area to the backend. A handle is the address of an entry in this list, so
// the entries must not move while others come and go. The drawing calls look their handle up here
// before using it.
std::list<DeviceContext> g_dcs;

// Right and bottom edges are exclusive. Rectangles that do not meet give all zeros instead of
// inverted edges.
RECT Intersect(const RECT& a, const RECT& b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    if (r.Empty()) return RECT{};
    return r;
}

// An empty side is skipped, or its zero corner would stretch the result to the origin. Joining
// 0,0,10,10 with 90,90,100,100 gives 0,0,100,100, including ground neither covered.
RECT Union(const RECT& a, const RECT& b) {
    if (a.Empty()) return b;
    if (b.Empty()) return a;
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

RECT ClientRect(const Window* w) { return RECT{0, 0, w->clientWidth, w->clientHeight}; }

// The handle is only compared with addresses, so one already freed can be passed in. A context
// that outlived its window also gives null.
DeviceContext* LiveDc(HDC hdc) {
    for (auto& dc : g_dcs)
        if (&dc == hdc) return IsWindow(dc.window) ? &dc : nullptr;
    return nullptr;
}

HDC NewDc(Window* w, const RECT& clip) {
    g_dcs.push_back(DeviceContext{w, clip});
    return &g_dcs.back();
}

void FreeDc(HDC hdc) {
    // A later context may get the same address, so whatever is remembered under this handle has to
    // go with it.
    core::ForgetTextDc(hdc);
    g_dcs.remove_if([&](const DeviceContext& dc) { return &dc == hdc; });
}

void InvalidateOne(Window* w, const RECT* rect, bool erase) {
    RECT r = rect ? Intersect(*rect, ClientRect(w)) : ClientRect(w);
    if (r.Empty()) return;
    // The old rectangle counts only while an update is pending; otherwise the new one replaces it.
    w->update = w->updatePending ? Union(w->update, r) : r;
    w->updatePending = true;
    // Once asked for, erasing stays wanted until BeginPaint or a full validation clears it, even
    // if later requests do not ask.
    w->updateErase = w->updateErase || erase;
}

// Reads one source pixel as B, G, R.
inline void SourcePixel(const uint8_t* row, int x, int bpp, const RGBQUAD* palette, uint8_t* out) {
    switch (bpp) {
        case 8: {
            const RGBQUAD& q = palette[row[x]];
            out[0] = q.rgbBlue, out[1] = q.rgbGreen, out[2] = q.rgbRed;
            break;
        }
        case 24: std::memcpy(out, row + x * 3, 3); break;
        default: std::memcpy(out, row + x * 4, 3); break;
    }
}

}  // namespace

namespace core {

// Hands out the window's own surface, not a copy. The clip is cut to the surface's present size,
// as the window may have shrunk since the context was made.
bool WindowDcTarget(HDC hdc, Surface** surface, RECT* clip) {
    DeviceContext* dc = LiveDc(hdc);
    if (!dc) return false;
    *surface = &dc->window->surface;
    *clip = Intersect(dc->clip, RECT{0, 0, dc->window->surface.width, dc->window->surface.height});
    return true;
}

void ResizeSurface(Window* w, int width, int height) {
    Surface next;
    next.width = std::max(0, width);
    next.height = std::max(0, height);
    // Rows are padded to a multiple of four bytes: a width of 5 needs 15 and takes 16.
    next.stride = (next.width * 3 + 3) & ~3;
    next.pixels.assign(static_cast<size_t>(next.stride) * next.height, 0);
    // What was painted stays where it was; the new area is black until painted.
    int rows = std::min(next.height, w->surface.height);
    int bytes = std::min(next.width, w->surface.width) * 3;
    for (int y = 0; y < rows; ++y)
        std::memcpy(&next.pixels[static_cast<size_t>(y) * next.stride],
                    &w->surface.pixels[static_cast<size_t>(y) * w->surface.stride], bytes);
    w->surface = std::move(next);
    w->clientWidth = width;
    w->clientHeight = height;
    // A pending update is cut to the new size and dropped if nothing remains. Area gained by
    // growing is not invalidated here.
    if (w->updatePending) {
        w->update = Intersect(w->update, ClientRect(w));
        w->updatePending = !w->update.Empty();
    }
}

void ResetPaintState() { g_dcs.clear(); }

}  // namespace core

bool InvalidateRect(HWND hwnd, const RECT* rect, bool erase) {
    // A null window means all of them, each cutting the same rectangle to its own client area.
    if (!hwnd) {
        for (auto& w : core::Windows()) InvalidateOne(w.get(), rect, erase);
        return true;
    }
    if (!IsWindow(hwnd)) return false;
    InvalidateOne(hwnd, rect, erase);
    return true;
}

bool ValidateRect(HWND hwnd, const RECT* rect) {
    if (!IsWindow(hwnd)) return false;
    // With 10,10,50,50 pending, validating 0,0,60,60 clears it, while 0,0,50,30 leaves it whole.
    if (!rect || (rect->left <= hwnd->update.left && rect->top <= hwnd->update.top &&
                  rect->right >= hwnd->update.right && rect->bottom >= hwnd->update.bottom)) {
        hwnd->updatePending = false;
        hwnd->updateErase = false;
        hwnd->update = RECT{};
    }
    // A partial validation keeps the bounding rectangle: painting a little
    // more than needed is harmless, painting less is not.
    return true;
}

bool GetUpdateRect(HWND hwnd, RECT* rect) {
    if (!IsWindow(hwnd)) return false;
    if (rect) *rect = hwnd->updatePending ? hwnd->update : RECT{};
    return hwnd->updatePending;
}

// With nothing pending the caller still gets a context, but its clip is empty and drawing through
// it changes nothing.
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
    if (!IsWindow(hwnd) || !ps) return nullptr;
    RECT paint = hwnd->updatePending ? hwnd->update : RECT{};
    bool erase = hwnd->updateErase;
    // Cleared before the erase message goes out, so an invalidation made by its handler stays
    // pending for the next paint.
    hwnd->updatePending = false;
    hwnd->updateErase = false;
    hwnd->update = RECT{};
    HDC hdc = NewDc(hwnd, paint);
    ps->hdc = hdc;
    ps->rcPaint = paint;
    ps->fErase = false;
    // Zero from the handler means it did not erase, and fErase passes that job on to the painter.
    if (erase) ps->fErase = SendMessage(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0) == 0;
    return hdc;
}

bool EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
    if (!ps) return false;
    // Freed before the window is checked, so a window destroyed during its own painting does not
    // leave the context behind.
    FreeDc(ps->hdc);
    if (!IsWindow(hwnd)) return false;
    if (auto fn = core::CurrentBackend().present) fn(hwnd, ps->rcPaint);
    return true;
}

// The clip is the whole client area, and a pending update stays pending.
HDC GetDC(HWND hwnd) {
    if (!IsWindow(hwnd)) return nullptr;
    return NewDc(hwnd, ClientRect(hwnd));
}

// Unlike EndPaint, this presents nothing to the backend.
int ReleaseDC(HWND, HDC hdc) {
    FreeDc(hdc);
    return 1;
}

// The drawing calls here write to the surface at once, so no batch is waiting.
void GdiFlush() {}

const Surface* GetClientSurface(HWND hwnd) { return IsWindow(hwnd) ? &hwnd->surface : nullptr; }

std::optional<Surface> ReadBackClient(HWND hwnd) {
    auto fn = core::CurrentBackend().readBack;
    if (!IsWindow(hwnd) || !fn) return std::nullopt;
    return fn(hwnd);
}

// Scales by picking the nearest earlier source pixel, without blending. Returns 0 for refused
// input, otherwise the source height as a positive number, even when clipping leaves nothing to
// draw.
int StretchDIBits(HDC hdc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc, int srcWidth,
                  int srcHeight, const void* bits, const BITMAPINFO* info, UINT, DWORD) {
    DeviceContext* dc = LiveDc(hdc);
    if (!dc || !bits || !info) return 0;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    int bpp = h.biBitCount;
    if (h.biCompression != BI_RGB || (bpp != 8 && bpp != 24 && bpp != 32)) return 0;
    // INT32_MIN has no positive counterpart, so negating it below would overflow.
    if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN) return 0;
    if (destWidth == 0 || destHeight == 0 || srcWidth == 0 || srcHeight == 0) return 0;
    const int bw = h.biWidth;
    const int bh = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    const bool topDown = h.biHeight < 0;
    // Bitmap rows end on a 32-bit boundary: 5 pixels of 24 bits are 120 bits, which take 16 bytes.
    const int64_t stride = ((static_cast<int64_t>(bw) * bpp + 31) / 32) * 4;
    // Negative extents mirror; opposite signs on source and destination mirror.
    bool mirrorX = false, mirrorY = false;
    // The origin moves to the other edge so that the extent can be positive: x 100 with width -40
    // becomes 60 to 100, mirrored. Two negative widths cancel out.
    if (destWidth < 0) xDest += destWidth, destWidth = -destWidth, mirrorX = !mirrorX;
    if (destHeight < 0) yDest += destHeight, destHeight = -destHeight, mirrorY = !mirrorY;
    if (srcWidth < 0) xSrc += srcWidth, srcWidth = -srcWidth, mirrorX = !mirrorX;
    if (srcHeight < 0) ySrc += srcHeight, srcHeight = -srcHeight, mirrorY = !mirrorY;
    // Compatibility: for a bottom-up bitmap ySrc counts from the bottom row.
    const int64_t srcTop = topDown ? ySrc : static_cast<int64_t>(bh) - ySrc - srcHeight;
    Surface& s = dc->window->surface;
    RECT clip = Intersect(dc->clip, RECT{0, 0, s.width, s.height});
    RECT dest = Intersect(clip, RECT{xDest, yDest, xDest + destWidth, yDest + destHeight});
    if (dest.Empty()) return srcHeight;
    const auto* base = static_cast<const uint8_t*>(bits);
    for (int dy = dest.top; dy < dest.bottom; ++dy) {
        // Measured from the unclipped edge, so clipping hides pixels without shifting the scaling.
        // Two source rows over five give 0, 0, 0, 1, 1.
        int64_t ry = dy - yDest;
        if (mirrorY) ry = destHeight - 1 - ry;
        int64_t vy = srcTop + ry * srcHeight / destHeight;  // visual row from the top
        // Destination pixels that fall outside the bitmap keep what they had.
        if (vy < 0 || vy >= bh) continue;
        // Bottom-up bitmaps store the lowest row first. With 100 rows, ySrc 10 and srcHeight 20,
        // visual rows 70 to 89 are read from memory rows 29 down to 10.
        int64_t memRow = topDown ? vy : bh - 1 - vy;
        const uint8_t* row = base + memRow * stride;
        uint8_t* out = &s.pixels[static_cast<size_t>(dy) * s.stride];
        for (int dx = dest.left; dx < dest.right; ++dx) {
            int64_t rx = dx - xDest;
            if (mirrorX) rx = destWidth - 1 - rx;
            int64_t sx = xSrc + rx * srcWidth / destWidth;
            if (sx < 0 || sx >= bw) continue;
            SourcePixel(row, static_cast<int>(sx), bpp, info->bmiColors, out + dx * 3);
        }
    }
    return srcHeight;
}

HBRUSH GetStockBrush(int which) {
    switch (which) {
        case WHITE_BRUSH: return RGB(255, 255, 255);
        case LTGRAY_BRUSH: return RGB(192, 192, 192);
        case GRAY_BRUSH: return RGB(128, 128, 128);
        case DKGRAY_BRUSH: return RGB(64, 64, 64);
        default: return RGB(0, 0, 0);
    }
}

// A brush is the colour value itself, so there is no object to free.
HBRUSH CreateSolidBrush(uint32_t colorref) { return colorref & 0xFFFFFF; }

int FillRect(HDC hdc, const RECT* rect, HBRUSH brush) {
    DeviceContext* dc = LiveDc(hdc);
    if (!dc || !rect) return 0;
    Surface& s = dc->window->surface;
    RECT r = Intersect(Intersect(dc->clip, RECT{0, 0, s.width, s.height}), *rect);
    // Brushes hold red in the lowest byte while the surface stores blue first: 0x0000FF becomes 0,
    // 0, 255.
    const uint8_t bgr[3] = {static_cast<uint8_t>(brush >> 16), static_cast<uint8_t>(brush >> 8),
                            static_cast<uint8_t>(brush)};
    for (int y = r.top; y < r.bottom; ++y) {
        uint8_t* p = &s.pixels[static_cast<size_t>(y) * s.stride + r.left * 3];
        for (int x = r.left; x < r.right; ++x, p += 3) std::memcpy(p, bgr, 3);
    }
    return 1;
}

}  // namespace platform
