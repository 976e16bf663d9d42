// The display manager: the main window in window mode or full screen, the
// choice of the full-screen display mode by aspect class, the fit of the
// picture to the screen, the menu reveal in full screen and the handler that
// reacts to size, focus, toggle keys and display changes. Main thread only.
#pragma once

#include <cstdint>

#include "platform/win32_types.h"

namespace shell {

struct TDisplayState {
    int full_screen = 0;
    int remembered = 0;  // WinStat at exit
    int menu_revealed = 0;
    int reveal_offset = 0;
    int reveal_height = 0;
    int busy = 0;
    int relayout_only = 0;
    int handler_installed = 0;
    int picture_w = 640, picture_h = 480;
    int window_picture_w = 640, window_picture_h = 480;
    int chosen_w = 0, chosen_h = 0;  // the mode in use
    int cached_w = 0, cached_h = 0;  // 0 = choose again
    int found = 0;
    int refresh = 0, bits = 0;
    int fit_mode = 0;
    int wide_fallback = 0;
    int aspect_pref = 0;
    int free_sizing = 0;
    int status_bar_height = -1;  // measured once
    int extra_height = 0;
    int extra_menu_height = 0;
    platform::RECT window_rect{}, full_rect{}, full_menu_rect{}, saved_rect{};
    bool window_rect_known = false;
    int window_display_w = 1000, window_display_h = 1000;
    int origin_x = 0, origin_y = 0;
    platform::UINT toggle_key = 0x73;  // F4
    platform::UINT extra_toggle_key = 0;
    uint32_t last_switch = 0;
    bool switched_once = false;
    void (*topmost)(int setting) = nullptr;  // 1 topmost, -1 re-apply the user's setting
    void (*to_window_mode)() = nullptr;
    void (*to_full_screen)() = nullptr;
};
extern TDisplayState DisplayState;

// Aspect-preference rows: the aspect classes tried, in order.
int FindFullScreenWidth(int w, int h);
int FindFullScreenHeight(int w, int h);
int GetFullScreenWidth(int w, int h);
int GetFullScreenHeight(int w, int h);
void SetClientSize(int w, int h, int status_bar);
void ComputeWindowRects();
void LayoutMainWindow();
void FitPictureToClient(int aw, int ah, int pw, int ph, double sx, double sy);

void SetFullScreen(int on);
int IsFullScreen();
int GetFullScreenState();
void SetFullScreenState(int state);
void ReapplyDisplayMode();

void RevealFullScreenMenu(int show);
int IsMenuRevealed();
void TrackFullScreenMenu(int x, int y);
void SetMenuRevealHeight(int h);
void UpdateMenuRevealHeight();

void SetFullScreenFormat(int refresh, int bits);
void SetFitMode(int mode);
void SetAspectPreference(int index);
void SetFullScreenWidth(int w);
void SetFullScreenHeight(int h);
void SetWideFallback(int level);
void SetFullScreenToggleKey(platform::UINT key);
void SetExtraFullScreenToggleKey(platform::UINT key);
void SetFreeSizing(int on);
void SetTopmostCallback(void (*callback)(int setting));
void SetWindowModeCallback(void (*callback)());
void SetFullScreenModeCallback(void (*callback)());
// The movies' flag (kept by the presentation, which they reach).
void SetKeepFullScreenOnFocusLoss(int keep);

// Other programs' windows are never touched here: both do nothing.
void SaveWindowPlacements();
void RestoreWindowPlacements();

int DisplayMessageHandler(platform::HWND window, platform::UINT message, platform::WPARAM wParam,
                          platform::LPARAM lParam);

// The display manager as the shell's, the engine commands', the run loop's,
// the presentation's and the settings' services.
void InstallDisplayManager();
// Start-up steps 17, 21 and 24 to 26 of the display.
void SetUpDisplay(bool development);

void ResetDisplayForTests();

}  // namespace shell
