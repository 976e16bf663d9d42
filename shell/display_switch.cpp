// Switching between window mode and full screen, the menu reveal and the
// setters of the display manager.
#include "engine/config/settings.h"
#include "engine/system/mainwindow.h"
#include "engine/system/windowutil.h"
#include "graphics/screen/present.h"
#include "platform/display.h"
#include "platform/message.h"
#include "platform/window.h"
#include "shell/display_state.h"

namespace shell {

using namespace platform;

namespace {

// Returns 0 when the mode was set and -1 otherwise. A depth or refresh rate of 0 leaves its flag
// out of dmFields, so that value is not asked for.
int TryMode(int w, int h, int bits, int refresh) {
    DEVMODE m;
    m.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
    m.dmPelsWidth = static_cast<DWORD>(w);
    m.dmPelsHeight = static_cast<DWORD>(h);
    if (bits) {
        m.dmFields |= DM_BITSPERPEL;
        m.dmBitsPerPel = static_cast<DWORD>(bits);
    }
    if (refresh) {
        m.dmFields |= DM_DISPLAYFREQUENCY;
        m.dmDisplayFrequency = static_cast<DWORD>(refresh);
    }
    // CDS_TEST asks whether the mode would be accepted without touching the screen, so a refused
    // mode causes no switch.
    if (ChangeDisplaySettings(&m, CDS_TEST) != DISP_CHANGE_SUCCESSFUL) return -1;
    return ChangeDisplaySettings(&m, CDS_FULLSCREEN) == DISP_CHANGE_SUCCESSFUL ? 0 : -1;
}

// A configured refresh rate goes with the chosen size and whatever depth is set. Without one, a
// depth other than 16, 24 or 32 returns -1 at once, which sends EnterFullScreen on to its fixed
// depths.
int ChangeToConfiguredMode() {
    const TDisplayState& d = DisplayState;
    if (d.refresh) return TryMode(d.chosen_w, d.chosen_h, d.bits, d.refresh);
    if (d.bits != 16 && d.bits != 24 && d.bits != 32) return -1;
    return TryMode(d.cached_w, d.cached_h, d.bits, 0);
}

int ChangeToColorDepth(int bits) { return TryMode(DisplayState.chosen_w, DisplayState.chosen_h, bits, 0); }

// The last resort of EnterFullScreen: it names no depth or rate and skips the CDS_TEST step.
int ChangeToSizeAlone() {
    DEVMODE m;
    m.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
    m.dmPelsWidth = static_cast<DWORD>(DisplayState.chosen_w);
    m.dmPelsHeight = static_cast<DWORD>(DisplayState.chosen_h);
    return ChangeDisplaySettings(&m, CDS_FULLSCREEN) == DISP_CHANGE_SUCCESSFUL ? 0 : -1;
}

void MoveTo(HWND w, const RECT& r) { MoveWindow(w, r.left, r.top, r.Width(), r.Height(), true); }

// With relayout_only set, the display mode and the flags stay untouched; only the topmost callback
// and the layout run, even if full screen is already on.
void EnterFullScreen(HWND w) {
    TDisplayState& d = DisplayState;
    if (d.full_screen && !d.relayout_only) return;
    if (d.topmost) d.topmost(1);
    if (!d.relayout_only) {
        GetWindowRect(w, &d.saved_rect);
        SaveWindowPlacements();
        engine::DisableIme();
        // The attempts stop at the first that succeeds. With refresh 0 and bits 0, the configured
        // attempt gives -1 and a depth of 24 is tried next.
        const bool changed = ChangeToConfiguredMode() == 0 || ChangeToColorDepth(24) == 0 ||
                             ChangeToColorDepth(32) == 0 || ChangeToColorDepth(16) == 0 || ChangeToSizeAlone() == 0;
        if (changed) {
            RevealFullScreenMenu(0);
            d.full_screen = d.remembered = 1;
        } else {
            // No mode was accepted, so the window returns to the rectangle it had before the
            // attempts, and the cleared flags make the layout below use window mode.
            MoveTo(w, d.window_rect);
            MoveTo(w, d.saved_rect);
            UpdateWindow(w);
            d.full_screen = d.remembered = 0;
        }
    }
    LayoutMainWindow();
}

// The mirror of EnterFullScreen, with the same relayout_only shortcut; -1 lets the callback
// re-apply the user's own topmost setting.
void LeaveFullScreen(HWND w) {
    TDisplayState& d = DisplayState;
    if (!d.full_screen && !d.relayout_only) return;
    if (d.topmost) d.topmost(-1);
    if (!d.relayout_only) {
        GetWindowRect(w, &d.saved_rect);
        // A null mode with flags 0 returns to the mode stored in the registry. CDS_FULLSCREEN
        // changes are temporary, so that is still the user's own desktop mode.
        if (ChangeDisplaySettings(nullptr, 0) != DISP_CHANGE_SUCCESSFUL) {
            d.full_screen = d.remembered = 0;
            MoveTo(w, d.saved_rect);
            UpdateWindow(w);
        }
        engine::DisableIme();
        // Cleared before LayoutMainWindow, which picks the window or full-screen rectangle by
        // full_screen.
        d.full_screen = d.remembered = 0;
        RestoreWindowPlacements();
    }
    LayoutMainWindow();
}

}  // namespace

void SetFullScreen(int on) {
    TDisplayState& d = DisplayState;
    HWND w = engine::GetMainWindow();
    // A switch pumps messages; one asked for meanwhile is refused.
    if (d.busy || !IsWindow(w)) return;
    d.busy = 1;
    // Runs before the switch so that window_rect records the window-mode place; once known, it is
    // not taken again while full screen is on.
    ComputeWindowRects();
    engine::PumpMessages();
    if (on) EnterFullScreen(w);
    else LeaveFullScreen(w);
    d.relayout_only = 0;
    engine::PumpMessages();
    --d.busy;
}

int IsFullScreen() { return DisplayState.full_screen; }
int GetFullScreenState() { return DisplayState.remembered; }

// Changes the remembered state and hides the menu, but switches no display mode. ShutDownShell
// uses it to put back the state that leaving full screen cleared.
void SetFullScreenState(int state) {
    DisplayState.remembered = state;
    DisplayState.menu_revealed = 0;
    DisplayState.reveal_offset = 0;
    ShowMenuOverPicture(engine::GetMainWindow(), false);
}

// Lays the window out again for the current mode. The flag is cleared afterwards, or the next
// SetFullScreen would only lay out instead of switching.
void ReapplyDisplayMode() {
    TDisplayState& d = DisplayState;
    HWND w = engine::GetMainWindow();
    if (!IsWindow(w)) return;
    d.relayout_only = 1;
    ComputeWindowRects();
    if (d.full_screen) EnterFullScreen(w);
    else LeaveFullScreen(w);
    d.relayout_only = 0;
}

// In window mode LayoutMainWindow calls back here with 0. Setting menu_revealed before the layout,
// and returning early when nothing changes, ends that recursion.
void RevealFullScreenMenu(int show) {
    TDisplayState& d = DisplayState;
    if (show) {
        if (d.remembered != 1 || d.menu_revealed) return;
        d.menu_revealed = 1;
    } else {
        if (!d.menu_revealed) return;
        d.menu_revealed = 0;
    }
    // The menu band is drawn over the picture's top; the window stays.
    d.reveal_offset = 0;
    ShowMenuOverPicture(engine::GetMainWindow(), d.menu_revealed != 0);
    LayoutMainWindow();
}

int IsMenuRevealed() { return DisplayState.menu_revealed; }

// The two limits differ so the menu does not flicker. With a reveal height of 20 it opens at y 3
// or less, stays through 20 and closes at 21.
void TrackFullScreenMenu(int x, int y) {
    (void)x;
    const TDisplayState& d = DisplayState;
    if (d.remembered != 1) return;
    if (d.menu_revealed && y > d.reveal_height) RevealFullScreenMenu(0);
    else if (!d.menu_revealed && y <= 3) RevealFullScreenMenu(1);
}

// Zero or a negative height keeps the previous one.
void SetMenuRevealHeight(int h) {
    if (h > 0) DisplayState.reveal_height = h;
}

void UpdateMenuRevealHeight() {
    HWND w = engine::GetMainWindow();
    const RECT work = GetWorkArea();
    // When the work area is no taller than the picture, the reveal height stays as it was.
    if (work.Height() <= DisplayState.window_picture_h) return;
    const bool menu = IsWindow(w) && HasMenuBand(w);
    SetMenuRevealHeight(menu ? GetSystemMetrics(SM_CYMENU) : GetSystemMetrics(SM_CYCAPTION));
}

void SetFullScreenFormat(int refresh, int bits) {
    DisplayState.refresh = refresh;
    DisplayState.bits = bits;
}

void SetFitMode(int mode) {
    // Outside the five modes nothing changes.
    if (mode >= 0 && mode <= 4) DisplayState.fit_mode = mode;
}

void SetAspectPreference(int index) { DisplayState.aspect_pref = index; }
// 0 makes ChooseCachedSize search again for this side. The chosen size used for layout follows
// only when SetClientSize copies it.
void SetFullScreenWidth(int w) { DisplayState.cached_w = w; }
void SetFullScreenHeight(int h) { DisplayState.cached_h = h; }
void SetWideFallback(int level) { DisplayState.wide_fallback = level; }
void SetFullScreenToggleKey(UINT key) { DisplayState.toggle_key = key; }
void SetExtraFullScreenToggleKey(UINT key) { DisplayState.extra_toggle_key = key; }
void SetFreeSizing(int on) { DisplayState.free_sizing = on != 0; }
void SetTopmostCallback(void (*callback)(int)) { DisplayState.topmost = callback; }
void SetWindowModeCallback(void (*callback)()) { DisplayState.to_window_mode = callback; }
void SetFullScreenModeCallback(void (*callback)()) { DisplayState.to_full_screen = callback; }
void SetKeepFullScreenOnFocusLoss(int keep) { graphics::SetKeepFullScreenOnFocusLoss(keep); }

void SaveWindowPlacements() {}
void RestoreWindowPlacements() {}

void ResetDisplayForTests() {
    // The handler goes before the state is reset: the reset clears handler_installed, so
    // ComputeWindowRects will add the handler again.
    engine::RemoveMessageHandler(DisplayMessageHandler);
    graphics::SetKeepFullScreenOnFocusLoss(0);
    DisplayState = TDisplayState{};
}

}  // namespace shell
