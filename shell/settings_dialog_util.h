// Small pieces the settings dialogs' procedures share: the controls set
// from and read into the control records, and the frame every dialog
// gets (the pre-dialog hook, the main window as owner, centred).
#pragma once

#include <cstdint>

#include "platform/dialog.h"
#include "platform/message.h"
#include "platform/paint.h"
#include "platform/sjis.h"
#include "platform/window.h"
#include "shell/settings_controls.h"

namespace shell {

void ShowSlider(platform::HWND dlg, int id, int max, int pos);
int SliderPosition(platform::HWND dlg, int id);
void ShowBox(platform::HWND dlg, int id, int checked);
int BoxChecked(platform::HWND dlg, int id);
void DestroyItem(platform::HWND dlg, int id);
// The control id of a WM_HSCROLL's track bar.
int ScrolledId(platform::LPARAM lParam);

// RunPreDialogHook, then the modal dialog owned by the main window.
intptr_t RunSettingsDialog(const char* name, platform::DLGPROC proc);
// Centres a dialog over the main window (WM_INITDIALOG).
void CentreOverMainWindow(platform::HWND dlg);

// The pages of the combined dialog, each a child dialog of it. A page takes
// WM_COMMAND IDOK (store, then destroy itself), IDCANCEL (destroy itself)
// and 1000 ("初期化").
intptr_t SpeedPageProc(platform::HWND, platform::UINT, platform::WPARAM, platform::LPARAM);
intptr_t SoundPageProc(platform::HWND, platform::UINT, platform::WPARAM, platform::LPARAM);
intptr_t ScreenPageProc(platform::HWND, platform::UINT, platform::WPARAM, platform::LPARAM);
intptr_t FontPageProc(platform::HWND, platform::UINT, platform::WPARAM, platform::LPARAM);

// The font samples' painters (font_dialog.cpp), for the dialog and the page.
void PaintFontSample(platform::HDC dc, const platform::RECT& rect, const TFontControls& c, bool vertical);

}  // namespace shell
