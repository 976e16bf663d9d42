// Window helpers shared by the dialogs: the input method switch for the main
// window, centring, and the modeless start-up dialog.
#pragma once

#include "platform/win32_types.h"

namespace engine {

// Switches the input method off for the main window and swallows its status
// window notices; EnableIme undoes both.
void DisableIme();
void EnableIme();
// Handles WM_IME_NOTIFY with wParam 1 or 2 (status window closing/opening).
int ImeNotifyHandler(platform::HWND window, platform::UINT message, platform::WPARAM wParam,
                     platform::LPARAM lParam);

// Centres window over `over` (the screen when null) without changing its size
// or z-order, then keeps it on the screen.
void CenterWindow(platform::HWND window, platform::HWND over);
void CenterWindowOnScreen(platform::HWND window);

// The one modeless start-up dialog: a previous one is closed first. 0, or -1
// when it could not be created.
int ShowStartupDialog(platform::HWND owner, const char* templateName);
// 0, or 1 when none was open.
int CloseStartupDialog();
platform::LRESULT StartupDialogProc(platform::HWND window, platform::UINT message, platform::WPARAM wParam,
                                    platform::LPARAM lParam);
platform::HWND GetStartupDialog();

}  // namespace engine
