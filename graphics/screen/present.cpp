/*
 * Shows the front page in the main window and converts between page and window coordinates. A
 * change comes in through InvalidatePageRect, which flags cells for rescaling and invalidates the
 * matching window area; the WM_PAINT handler later rescales the flagged cells and copies the
 * picture out. The view holds origin, shake, sizes and scale, and both sides compute the picture's
 * position from it, so they must stay in step. SetFrontPage comes first: it installs the paint
 * handler, and SetScreenView does nothing without a front page.
 */
#include "graphics/screen/present.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/system/mainwindow.h"
#include "graphics/pages/modify.h"
#include "platform/paint.h"
#include "platform/win32_types.h"

namespace graphics {

namespace {

TScreenView view;
TPage* front_page = nullptr;
bool first_front_page = true;
// Used only with a scaled page: InvalidatePageRect sets the flags, Paint clears them as it
// rescales.
bool present_grid[kPresentRows][kPresentColumns] = {};
int (*menu_reveal_source)() = nullptr;
void (*movie_validator)() = nullptr;

int MenuReveal() { return menu_reveal_source ? menu_reveal_source() : 0; }

// Casting a double outside the int range is undefined, so such values are held to the limits. The
// negated tests also catch NaN, which gives INT32_MIN.
int Trunc(double v) {
    if (!(v > -2147483648.0)) return INT32_MIN;
    if (!(v < 2147483647.0)) return INT32_MAX;
    return static_cast<int>(v);
}

// Zero, negative, infinite and NaN scales become 1.0, since the client-to-page conversions divide
// by the factor.
double Factor(double scale) { return scale > 0 && std::isfinite(scale) ? scale : 1.0; }

void InvalidateWindow() {
    if (platform::HWND w = engine::GetMainWindow()) platform::InvalidateRect(w, nullptr, false);
}

void FreeScaledPage() {
    if (view.scaled) FreePage(view.scaled, 1);
    view.scaled = nullptr;
}

// A freed front page is no longer shown; the scaled page is the view's own.
void DropFreedPage(TPage* page) {
    // Runs for every freed page, so no later paint reads a front or scaled page that is gone.
    if (page == front_page) front_page = nullptr;
    if (page == view.scaled) view.scaled = nullptr;
}

platform::BITMAPINFO DibHeader(const TPage* page) {
    platform::BITMAPINFO info;
    const BitmapInfoHeader& h = page->info.header;
    info.bmiHeader.biWidth = h.width;
    info.bmiHeader.biHeight = h.height;
    info.bmiHeader.biBitCount = h.bitCount;
    info.bmiHeader.biClrUsed = h.clrUsed;
    if (page->palette)
        for (int i = 0; i < 256; ++i)
            info.bmiColors[i] = {page->palette[i].blue, page->palette[i].green, page->palette[i].red, 0};
    return info;
}

void FillClient(platform::HDC dc, int l, int t, int r, int b, int brush) {
    platform::RECT rc{l, t, r, b};
    platform::FillRect(dc, &rc, platform::GetStockBrush(brush));
}

void Paint(platform::HWND window) {
    // Runs before BeginPaint, which settles the area this paint covers.
    if (movie_validator) movie_validator();
    platform::GdiFlush();
    platform::PAINTSTRUCT ps;
    platform::HDC dc = platform::BeginPaint(window, &ps);
    if (!front_page) {
        FillClient(dc, 0, 0, 9999, 9999, platform::WHITE_BRUSH);
    } else {
        const int X = view.origin_x + view.shake_x, Y = view.origin_y + view.shake_y - MenuReveal();
        const TPage* shown = front_page;
        if (view.scaled) {
            const int pw = view.page_width, ph = view.page_height;
            for (int r = 0; r < kPresentRows; ++r)
                for (int c = 0; c < kPresentColumns; ++c) {
                    if (!present_grid[r][c]) continue;
                    // The scaled page keeps its pixels between paints, so a cell is filtered once
                    // per change, and a repaint without changes only copies.
                    present_grid[r][c] = false;
                    // Each cell grown by 2 pixels so the filter's neighbours are fresh.
                    TRect s{c * pw / 16 - 2, ph * r / 9 - 2, pw / 16 + 4, ph / 9 + 4};
                    // On an 800 x 600 page the cell in row 1, column 1 is read from (48, 64) with
                    // size 54 x 70; at scale 1.5 it lands at (72, 96) with size 81 x 105.
                    TRect d{Trunc(s.x * view.x_scale), Trunc(s.y * view.y_scale), Trunc(s.w * view.x_scale),
                            Trunc(s.h * view.y_scale)};
                    HQGrpModifyCopy(front_page, s, view.scaled, d, view.x_scale, view.y_scale);
                }
            shown = view.scaled;
            platform::BITMAPINFO info = DibHeader(shown);
            platform::StretchDIBits(dc, X, Y, shown->width, shown->height, 0, 0, shown->width, shown->height,
                                    shown->bits, &info, platform::DIB_RGB_COLORS, platform::SRCCOPY);
        } else {
            platform::BITMAPINFO info = DibHeader(shown);
            // Used at scale 1 and also when no scaled page could be made; the system then
            // stretches the page to the display size.
            platform::StretchDIBits(dc, X, Y, view.display_width, view.display_height, 0, 0, shown->width,
                                    shown->height, shown->bits, &info, platform::DIB_RGB_COLORS, platform::SRCCOPY);
        }
        const int dw = view.display_width, dh = view.display_height;
        // Left, right, top and bottom borders, each ending at the picture, so the picture is not
        // painted over. With X 100 and a display width of 800, the side bars cover 0 to 100 and
        // from 900 on.
        FillClient(dc, 0, 0, X, 9999, platform::BLACK_BRUSH);
        FillClient(dc, X + dw, 0, 9999, 9999, platform::BLACK_BRUSH);
        FillClient(dc, X, 0, X + dw, Y, platform::BLACK_BRUSH);
        FillClient(dc, X, Y + dh, X + dw, 9999, platform::BLACK_BRUSH);
    }
    platform::EndPaint(window, &ps);
    platform::GdiFlush();
}

// Never claims a message: the chain and the default procedure still see it.
int PaintFrontPage(platform::HWND window, platform::UINT message, platform::WPARAM, platform::LPARAM) {
    // The whole window is painted anew when it gets the focus.
    if (message == platform::WM_SETFOCUS) platform::InvalidateRect(window, nullptr, false);
    else if (message == platform::WM_PAINT) Paint(window);
    return 0;
}

}  // namespace

const TScreenView& GetScreenView() { return view; }

bool PresentCellFlagged(int row, int column) {
    return row >= 0 && row < kPresentRows && column >= 0 && column < kPresentColumns && present_grid[row][column];
}

void SetFrontPage(TPage* page) {
    if (first_front_page) {
        first_front_page = false;
        view.page_width = 99999999;  // the first page always counts as a new size
        AddPageFreeHook(DropFreedPage);
    }
    // Registered with the first page shown; asking again is harmless (the
    // chain refuses a second entry) and survives a reset of the chain.
    if (page) engine::AddMessageHandler(PaintFrontPage);
    TPage* previous = front_page;
    front_page = page;
    if (!page) {
        FreeScaledPage();
        return;
    }
    // A page of the same size keeps origin, shake and scale, and the caller has to mark it as
    // changed. If the old front page was freed, previous is null and the view starts afresh even
    // at equal size.
    if (previous && page->width == view.page_width && page->height == view.page_height) return;
    view.page_width = view.display_width = page->width;
    view.page_height = view.display_height = page->height;
    view.origin_x = view.origin_y = view.shake_x = view.shake_y = 0;
    view.x_scale = view.y_scale = 1.0;
    FreeScaledPage();
    InvalidatePageRect(nullptr);
    InvalidateWindow();
}

TPage* GetFrontPage() { return front_page; }

void ClearFrontPage() {
    // Clears the pixels only; nothing is invalidated here.
    if (front_page) std::memset(front_page->bits, 0, static_cast<size_t>(front_page->stride) * front_page->height);
}

void InvalidatePageRect(const TRect* rect) {
    if (!front_page) return;
    const TRect r = rect ? *rect : TRect{0, 0, view.page_width, view.page_height};
    int64_t left, right, top, bottom;
    if (view.scaled) {
        const int64_t pw = view.page_width, ph = view.page_height;
        for (int row = 0; row < kPresentRows; ++row) {
            // The near edge counts as touching: on an 800 pixel wide page a rect from 0 with width
            // 50 flags columns 0 and 1. The neighbour needs it, because its filter reads 2 pixels
            // over the border.
            if (!(r.y < (row + 1) * ph / 9 && int64_t{r.y} + r.h >= row * ph / 9)) continue;
            for (int c = 0; c < kPresentColumns; ++c)
                if (r.x < (c + 1) * pw / 16 && int64_t{r.x} + r.w >= c * pw / 16) present_grid[row][c] = true;
        }
        // The margins make up for truncation. At scale 1.5, x 33 and width 33 give 48 to 100,
        // around the true 49.5 to 99.
        left = Trunc(r.x * view.x_scale) - 1;
        right = int64_t{Trunc(r.x * view.x_scale)} + Trunc(r.w * view.x_scale) + 2;
        top = Trunc(r.y * view.y_scale) - 1;
        bottom = int64_t{Trunc(r.y * view.y_scale)} + Trunc(r.h * view.y_scale) + 2;
    } else if (view.display_width != view.page_width || view.display_height != view.page_height) {
        // Stretched by the system to the display size: the same rectangle on
        // the display, grown as for a scaled page.
        const double sx = view.page_width > 0 ? static_cast<double>(view.display_width) / view.page_width : 1.0;
        const double sy = view.page_height > 0 ? static_cast<double>(view.display_height) / view.page_height : 1.0;
        left = Trunc(r.x * sx) - 1;
        right = int64_t{Trunc(r.x * sx)} + Trunc(r.w * sx) + 2;
        top = Trunc(r.y * sy) - 1;
        bottom = int64_t{Trunc(r.y * sy)} + Trunc(r.h * sy) + 2;
    } else {
        left = r.x, right = int64_t{r.x} + r.w, top = r.y, bottom = int64_t{r.y} + r.h;
    }
    // The same offset as in Paint, menu included; otherwise the invalidated area would miss the
    // picture.
    const int64_t dx = int64_t{view.origin_x} + view.shake_x, dy = int64_t{view.origin_y} + view.shake_y - MenuReveal();
    auto clamp = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    platform::RECT rc{clamp(left + dx), clamp(top + dy), clamp(right + dx), clamp(bottom + dy)};
    if (platform::HWND w = engine::GetMainWindow()) platform::InvalidateRect(w, &rc, false);
}

void SetScreenShake(int x, int y) {
    view.shake_x = x;
    view.shake_y = y;
    // Moving the picture also moves its borders, so the whole window is invalidated and not just
    // the page's area.
    InvalidatePageRect(nullptr);
    InvalidateWindow();
}

void ResetScreenShake() { SetScreenShake(0, 0); }

void SetDisplayScale(int display_width, int display_height, double x_scale, double y_scale) {
    // Freed first, as a scaled page fits only the display size it was made for.
    FreeScaledPage();
    view.x_scale = Factor(x_scale);
    view.y_scale = Factor(y_scale);
    view.display_width = display_width;
    view.display_height = display_height;
    if (view.x_scale != 1.0 || view.y_scale != 1.0) {
        // A display too large for a page is shown unscaled by the system's stretch.
        view.scaled = CreatePage24(display_width, display_height, 1);
    }
    // Invalidated on both sides of the origin change, so the picture's area at the old origin and
    // at the new one is repainted.
    InvalidatePageRect(nullptr);
    view.origin_x = view.origin_y = 0;
    InvalidatePageRect(nullptr);
}

void SetDisplayOrigin(int x, int y) {
    view.origin_x = x;
    view.origin_y = y;
    InvalidatePageRect(nullptr);
}

void SetScreenView(int x, int y, int display_width, int display_height, double x_scale, double y_scale,
                   bool keep_origin) {
    if (!front_page) return;
    view.display_width = display_width;
    view.display_height = display_height;
    view.origin_x = x;
    view.origin_y = y;
    view.shake_x = view.shake_y = 0;
    InvalidatePageRect(nullptr);
    InvalidateWindow();
    SetDisplayScale(display_width, display_height, x_scale, y_scale);
    // SetDisplayScale puts the origin back to 0, so an origin to be kept must be set after it.
    if (keep_origin) SetDisplayOrigin(x, y);
}

// With origin 100, no shake and scale 1.5, page x 40 becomes client x 160, and ClientToPageX takes
// 160 back to 40.
int PageToClientX(int x) { return Trunc(view.origin_x + view.shake_x + x * view.x_scale); }
int PageToClientY(int y) { return Trunc(view.origin_y + view.shake_y - MenuReveal() + y * view.y_scale); }
int ClientToPageX(int x) { return Trunc((static_cast<double>(x) - view.shake_x - view.origin_x) / view.x_scale); }
// The menu offset is added here because PageToClientY subtracts it.
int ClientToPageY(int y) { return Trunc((static_cast<double>(y) + MenuReveal() - view.shake_y - view.origin_y) / view.y_scale); }

// Takes the borders as equal on both sides and counts them as inside: with origin 100 and a
// display width of 800, x from 0 to 1000 is accepted, both ends included.
int IsInsidePicture(int x, int y) {
    const int64_t w = view.display_width + 2 * (int64_t{view.origin_x} + view.shake_x);
    const int64_t h = view.display_height + 2 * (int64_t{view.origin_y} + view.shake_y);
    return x >= 0 && x <= w && y >= 0 && y <= h ? 1 : 0;
}

void GetVisiblePageRect(TRect* out) {
    const int ox = view.origin_x + view.shake_x, oy = view.origin_y + view.shake_y;
    *out = TRect{0, 0, view.page_width, view.page_height};
    // Only a negative offset cuts the rect, on the left or top. An offset larger than the page
    // leaves a negative size, which WriteCaptureBmp tests for.
    if (ox < 0) out->x = -ox, out->w -= -ox;
    if (oy < 0) out->y = -oy, out->h -= -oy;
}

// Null is allowed and counts as an offset of 0.
void SetMenuRevealOffsetSource(int (*source)()) { menu_reveal_source = source; }
void SetMovieRectValidator(void (*validate)()) { movie_validator = validate; }

namespace {
int keep_full_screen_on_focus_loss = 0;
}  // namespace

void SetKeepFullScreenOnFocusLoss(int keep) { keep_full_screen_on_focus_loss = keep; }
int GetKeepFullScreenOnFocusLoss() { return keep_full_screen_on_focus_loss; }

void ResetPresentation() {
    // Must come before the view is cleared, or the scaled page's pointer would be lost. The front
    // page itself is only forgotten, not freed, and the next SetFrontPage counts as the first
    // again.
    FreeScaledPage();
    front_page = nullptr;
    first_front_page = true;
    view = TScreenView{};
    std::memset(present_grid, 0, sizeof present_grid);
}

}  // namespace graphics
