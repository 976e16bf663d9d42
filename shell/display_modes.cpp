// The full-screen mode search, the window rectangles, the layout and the
// fit of the picture.
#include <cmath>

#include "engine/config/settings.h"
#include "engine/system/mainwindow.h"
#include "graphics/screen/present.h"
#include "platform/display.h"
#include "platform/message.h"
#include "platform/window.h"
#include "shell/display_state.h"

namespace shell {

using namespace platform;

TDisplayState DisplayState;

namespace {

constexpr int kPreferenceRows[3][3] = {{0, -1, -1}, {1, 2, 0}, {2, 1, 0}};

// The smallest listed mode of at least w x h in the preferred classes.
bool FindMode(int w, int h, int* mw, int* mh) {
    TDisplayState& d = DisplayState;
    // An index outside the rows (the screen options hand over 3 or 4 for
    // the wide measures of 4:3 modes) searches row 0.
    const int row = d.aspect_pref >= 0 && d.aspect_pref <= 2 ? d.aspect_pref : 0;
    for (int cls : kPreferenceRows[row]) {
        if (cls < 0) break;
        int best_w = 10000, best_h = 10000;
        bool any = false;
        DEVMODE m;
        for (DWORD i = 0; EnumDisplaySettings(i, &m); ++i) {
            const int x = static_cast<int>(m.dmPelsWidth), y = static_cast<int>(m.dmPelsHeight);
            if (m.dmBitsPerPel < 15 || y <= 0 || engine::AspectClassOf(x, y) != cls || x < w || y < h) continue;
            if (x <= best_w && y <= best_h) {
                best_w = x;
                best_h = y;
                any = true;
            }
        }
        if (any) {
            *mw = best_w;
            *mh = best_h;
            d.found = 1;
            return true;
        }
    }
    d.found = 0;
    return false;
}

// SetClientSize's step 5 for one side.
void ChooseCachedSize() {
    TDisplayState& d = DisplayState;
    const int fallback_w[3] = {0, 1024, 800}, fallback_h[3] = {0, 576, 450};
    const int level = d.wide_fallback >= 0 && d.wide_fallback <= 2 ? d.wide_fallback : 0;
    auto choose = [&](bool width) {
        int mw = 0, mh = 0;
        if (FindMode(d.picture_w, d.picture_h, &mw, &mh)) return width ? mw : mh;
        if (level && FindMode(fallback_w[level], fallback_h[level], &mw, &mh)) return width ? mw : mh;
        if (level) return width ? fallback_w[level] : fallback_h[level];
        return width ? d.picture_w : d.picture_h;
    };
    if (d.cached_w == 0) d.cached_w = choose(true);
    if (d.cached_h == 0) d.cached_h = choose(false);
}

bool HasMenu(HWND w) { return HasMenuBand(w); }

RECT Grown(HWND w, RECT client) {
    AdjustWindowRectEx(&client, GetWindowStyle(w), HasMenu(w), GetWindowExStyle(w));
    return client;
}

void MoveTo(HWND w, const RECT& r) { MoveWindow(w, r.left, r.top, r.Width(), r.Height(), true); }

}  // namespace

int FindFullScreenWidth(int w, int h) {
    int mw = 0, mh = 0;
    return FindMode(w, h, &mw, &mh) ? mw : w;
}

int FindFullScreenHeight(int w, int h) {
    int mw = 0, mh = 0;
    return FindMode(w, h, &mw, &mh) ? mh : h;
}

int GetFullScreenWidth(int w, int h) {
    TDisplayState& d = DisplayState;
    if (d.cached_w == 0) {
        const int pw = d.picture_w, ph = d.picture_h;
        d.picture_w = w, d.picture_h = h;
        ChooseCachedSize();
        d.picture_w = pw, d.picture_h = ph;
    }
    return d.cached_w;
}

int GetFullScreenHeight(int w, int h) {
    GetFullScreenWidth(w, h);
    return DisplayState.cached_h;
}

void SetClientSize(int w, int h, int status_bar) {
    TDisplayState& d = DisplayState;
    if (w < 1 || h < 1) return;
    const int menu = GetSystemMetrics(SM_CYMENU), caption = GetSystemMetrics(SM_CYCAPTION);
    if (d.status_bar_height < 0) d.status_bar_height = menu + 10;
    d.extra_height = status_bar ? d.status_bar_height : 0;
    HWND window = engine::GetMainWindow();
    const bool has_menu = IsWindow(window) && HasMenu(window);
    // The revealed menu lies over the picture (the window does not move),
    // so no part of the non-client height counts as a second menu row.
    d.extra_menu_height = 0;
    SetMenuRevealHeight(has_menu ? menu : caption);
    d.picture_w = d.window_picture_w = w;
    d.picture_h = d.window_picture_h = h;
    ChooseCachedSize();
    d.chosen_w = d.cached_w;
    d.chosen_h = d.cached_h;
    ComputeWindowRects();
    engine::PumpMessages();
    graphics::InvalidatePageRect(nullptr);
    engine::PumpMessages();
}

void ComputeWindowRects() {
    TDisplayState& d = DisplayState;
    HWND w = engine::GetMainWindow();
    if (!IsWindow(w)) return;
    if (!d.handler_installed) {
        engine::AddMessageHandler(DisplayMessageHandler);
        d.handler_installed = 1;
    }
    // The window-mode place is taken only while the window is there (in
    // full screen it stands at the full-screen rectangle).
    if (!d.full_screen || !d.window_rect_known) {
        RECT outer{};
        GetWindowRect(w, &outer);
        RECT client{0, 0, d.window_picture_w, d.extra_menu_height + d.extra_height + d.window_picture_h};
        RECT grown = Grown(w, client);
        d.window_rect = RECT{outer.left, outer.top, outer.left + grown.Width(), outer.top + grown.Height()};
        d.window_rect_known = true;
    }
    const int fw = d.chosen_w ? d.chosen_w : d.picture_w, fh = d.chosen_h ? d.chosen_h : d.picture_h;
    d.full_rect = Grown(w, RECT{0, -d.extra_menu_height, fw, fh + d.extra_height + 8});
    d.full_menu_rect = d.full_rect;
}

void LayoutMainWindow() {
    TDisplayState& d = DisplayState;
    HWND w = engine::GetMainWindow();
    if (!IsWindow(w)) return;
    if (d.full_screen) {
        MoveTo(w, d.menu_revealed ? d.full_menu_rect : d.full_rect);
        return;
    }
    RevealFullScreenMenu(0);
    // One pixel aside and back, so that size and paint messages come again.
    const RECT r = d.window_rect_known ? d.window_rect : RECT{};
    MoveWindow(w, r.left - 1, r.top, r.Width(), r.Height(), false);
    MoveTo(w, r);
}

void FitPictureToClient(int aw, int ah, int pw, int ph, double sx, double sy) {
    TDisplayState& d = DisplayState;
    HWND w = engine::GetMainWindow();
    if (IsWindow(w) && IsIconic(w)) {
        d.origin_x = (d.chosen_w - pw) / 2;
        d.origin_y = (d.chosen_h - ph) / 2;
        graphics::SetDisplayScale(pw, ph, 1.0, 1.0);
        graphics::SetDisplayOrigin(d.origin_x, d.origin_y);
        return;
    }
    if (!d.full_screen) {
        const int dw = static_cast<int>(std::trunc(pw * sx)), dh = static_cast<int>(std::trunc(ph * sy));
        d.origin_x = (aw - dw) / 2;
        d.origin_y = (ah - dh) / 2;
        d.window_display_w = dw;
        d.window_display_h = dh;
        graphics::SetDisplayScale(dw, dh, sx, sy);
        graphics::SetDisplayOrigin(d.origin_x, d.origin_y);
        return;
    }
    if (d.cached_w == 0 || d.cached_h == 0) ChooseCachedSize();
    const int PW = d.picture_w, PH = d.picture_h;
    if (PW <= 0 || PH <= 0) return;
    const double kx = static_cast<double>(d.cached_w) / PW, ky = static_cast<double>(d.cached_h) / PH;
    const double k = std::min(kx, ky);
    const int mode = d.chosen_w < PW ? 1 : d.fit_mode;
    const int FWc = d.chosen_w, FHc = d.chosen_h;
    const double f = PW == 1024 ? 1.3 : 1.2;
    int dw = PW, dh = PH;
    double xs = 1.0, ys = 1.0;
    switch (mode) {
    case 0: break;
    case 1:
        dw = static_cast<int>(std::trunc(PW * k));
        dh = static_cast<int>(std::trunc(PH * k));
        xs = ys = k;
        break;
    // Modes 2 to 4 stretch the picture to the display height they give; a
    // taller display would only add rows the picture does not reach.
    case 2:
        dh = static_cast<int>(std::trunc(PH * f));
        ys = f;
        break;
    case 3:
        dh = static_cast<int>(std::trunc(PH * ky));
        ys = ky;
        break;
    case 4:
        // Centred, so no top rows and no right edge are cut off.
        dw = static_cast<int>(std::trunc(PW * 1.05));
        dh = static_cast<int>(std::trunc(PH * ky));
        xs = 1.05;
        ys = ky;
        break;
    default: return;
    }
    d.origin_x = (FWc - dw) / 2;
    d.origin_y = (FHc - dh) / 2;
    // Modes 2 to 4 are for panels that widen a 4:3 display to the whole
    // screen: the display is shown stretched the same way.
    platform::SetDisplayStretched(mode >= 2);
    graphics::SetDisplayScale(dw, dh, xs, ys);
    graphics::SetDisplayOrigin(d.origin_x, d.origin_y);
}

}  // namespace shell
