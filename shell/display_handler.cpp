// The display manager's message handler: minimise and maximise, size
// requests, focus loss, the toggle keys, display changes, the menu reveal
// keys and suspend requests.
#include <cmath>

#include "audio/movie.h"
#include "engine/config/settings.h"
#include "engine/system/mainwindow.h"
#include "engine/system/windowutil.h"
#include "graphics/screen/present.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/message.h"
#include "platform/window.h"
#include "shell/display_state.h"

namespace shell {

using namespace platform;

namespace {

constexpr uint32_t kSwitchDebounceMs = 1000;
constexpr WPARAM kQuerySuspend = 0x0000;  // PBT_APMQUERYSUSPEND

// A request within a second of the last accepted one is dropped, not queued. The time is noted
// before the switch runs, so requests raised by the switch's own messages are held off for that
// second too.
void DebouncedSwitch(bool to_full_screen) {
    TDisplayState& d = DisplayState;
    const uint32_t now = timeGetTime();
    // The unsigned difference survives the clock's wrap: from 0xFFFFFF00 to 0x00000100 is 512 ms.
    // switched_once lets the first switch through even while the clock itself is below 1000.
    if (d.switched_once && now - d.last_switch < kSwitchDebounceMs) return;
    d.switched_once = true;
    d.last_switch = now;
    if (to_full_screen) {
        if (d.to_full_screen) d.to_full_screen();
        else SetFullScreen(1);
    } else {
        if (d.to_window_mode) d.to_window_mode();
        else SetFullScreen(0);
    }
}

// Alt+Enter arrives as WM_SYSKEYDOWN, so it works whatever the configured keys are. An extra key
// of 0 means none and must not match.
bool IsToggleKey(UINT message, WPARAM wParam) {
    const TDisplayState& d = DisplayState;
    if (message == WM_KEYDOWN) return wParam == d.toggle_key || (d.extra_toggle_key && wParam == d.extra_toggle_key);
    return message == WM_SYSKEYDOWN && wParam == VK_RETURN;
}

// k for a client of width x height: the picture scaled to fit; false when it
// is no usable factor (a zero or not finite size).
bool FitFactor(LPARAM lParam, double* k) {
    // A 1600x1100 client with extra_height 20 and a 1280x720 picture gives min(1.25, 1.5) = 1.25.
    const TDisplayState& d = DisplayState;
    const double w = LOWORD(static_cast<uintptr_t>(lParam)), h = HIWORD(static_cast<uintptr_t>(lParam));
    if (d.picture_w <= 0 || d.picture_h <= 0) return false;
    *k = std::min(w / d.picture_w, (h - d.extra_height) / d.picture_h);
    return std::isfinite(*k) && *k > 0;
}

void FitToSize(LPARAM lParam, double k) {
    const TDisplayState& d = DisplayState;
    const int w = LOWORD(static_cast<uintptr_t>(lParam)), h = HIWORD(static_cast<uintptr_t>(lParam));
    FitPictureToClient(w, h - d.extra_height, d.picture_w, d.picture_h, k, k);
}

// Overwrites the size, and with move also the place, that the system proposes. The SWP_NO flags
// have to be cleared, or the new numbers would be ignored.
void ForceRect(LPARAM lParam, const RECT& r, bool move) {
    auto* pos = reinterpret_cast<WINDOWPOS*>(lParam);
    if (!pos) return;
    if (move) {
        pos->x = r.left;
        pos->y = r.top;
        pos->flags &= ~SWP_NOMOVE;
    }
    pos->cx = r.Width();
    pos->cy = r.Height();
    pos->flags &= ~SWP_NOSIZE;
}

// 1 says that the message is dealt with; 0 lets the caller go on with it.
int FullScreenMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    TDisplayState& d = DisplayState;
    switch (message) {
    case WM_SIZE: {
        double k = 0;
        if (FitFactor(lParam, &k)) FitToSize(lParam, k);
        return 1;
    }
    case WM_KILLFOCUS:
        if (!graphics::GetKeepFullScreenOnFocusLoss() && GetForegroundWindow() != window) DebouncedSwitch(false);
        return 0;
    case WM_WINDOWPOSCHANGING:
        ForceRect(lParam, d.menu_revealed ? d.full_menu_rect : d.full_rect, true);
        return 1;
    case WM_DISPLAYCHANGE:
        GetWindowRect(window, &d.saved_rect);
        engine::DisableIme();
        // Cleared before the calls below, so that messages they raise go to WindowModeMessage and
        // the window is not forced back to full_rect.
        d.full_screen = d.remembered = 0;
        RestoreWindowPlacements();
        // The display shown over the desktop goes too, and the window comes
        // back to its window-mode place: with the flags in window mode it
        // would otherwise stay over the whole desktop.
        ChangeDisplaySettings(nullptr, 0);
        LayoutMainWindow();
        return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        if (IsToggleKey(message, wParam)) DebouncedSwitch(false);
        return 0;
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_KEYMENU) RevealFullScreenMenu(1);
        return 0;
    case WM_MENUSELECT:
        if (HIWORD(wParam) == 0xFFFF && lParam == 0) RevealFullScreenMenu(0);
        return 0;
    case WM_POWERBROADCAST:
        if (wParam != kQuerySuspend) return 0;
        DebouncedSwitch(false);
        // Two separate values: the handler result 1 grants the suspend request, while the returned
        // 1 marks the message as handled.
        engine::SetHandlerResult(1);
        return 1;
    default: return 0;
    }
}

// For a natural width of 800 the range is about 744 to 856; a natural size of 0 or less does not
// snap.
bool WithinSnap(int requested, int natural) {
    return natural > 0 && requested >= natural * 0.93 && requested <= natural * 1.07;
}

int WindowModeMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    TDisplayState& d = DisplayState;
    switch (message) {
    case WM_SIZE: {
        double k = 1.0;
        // Fixed sizing draws at factor 1. With free sizing, a size without a usable factor, such
        // as an empty client, changes nothing.
        if (!d.free_sizing) FitToSize(lParam, 1.0);
        else if (FitFactor(lParam, &k)) FitToSize(lParam, k);
        return 1;
    }
    case WM_GETMINMAXINFO: {
        auto* mmi = reinterpret_cast<MINMAXINFO*>(lParam);
        if (!mmi) return 0;
        mmi->ptMinTrackSize.x = 560;
        mmi->ptMinTrackSize.y = engine::AspectClassOf(d.picture_w, d.picture_h) == 0 ? 440 : 340;
        return 1;
    }
    case WM_WINDOWPOSCHANGING: {
        auto* pos = reinterpret_cast<WINDOWPOS*>(lParam);
        // Until the window rectangle is known there is nothing to force or snap to.
        if (!pos || !d.window_rect_known) return 0;
        if (!d.free_sizing) {
            ForceRect(lParam, d.window_rect, false);
            return 1;
        }
        // Both sides must be near their natural size, so stretching one side far does not snap the
        // other. The 0 returned afterwards lets the adjusted proposal go on as usual.
        if (!(pos->flags & SWP_NOSIZE) && WithinSnap(pos->cx, d.window_rect.Width()) &&
            WithinSnap(pos->cy, d.window_rect.Height())) {
            pos->cx = d.window_rect.Width();
            pos->cy = d.window_rect.Height();
        }
        return 0;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        if (IsToggleKey(message, wParam)) DebouncedSwitch(true);
        return 0;
    default: return 0;
    }
}

}  // namespace

int DisplayMessageHandler(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_WINDOWPOSCHANGED) {
        if (IsIconic(window) && DisplayState.full_screen) DebouncedSwitch(false);
        else if (IsZoomed(window)) {
            // Maximising works as a switch between the two modes. The window is restored first, so
            // that it does not stay maximised under the mode it changes to.
            ShowWindow(window, SW_RESTORE);
            DebouncedSwitch(!DisplayState.full_screen);
        }
        // Placed after a possible switch, so the movie follows the window's latest position.
        audio::PlaceMovieWindow();
        return 0;
    }
    return DisplayState.full_screen ? FullScreenMessage(window, message, wParam, lParam)
                                    : WindowModeMessage(message, wParam, lParam);
}

}  // namespace shell
