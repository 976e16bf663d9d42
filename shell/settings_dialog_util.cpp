/*
 * Thin wrappers that carry slider positions, 0/1 box states and control ids between Win32 dialog
 * controls and the settings dialogs' procedures.
 */
#include "shell/settings_dialog_util.h"

#include "engine/system/mainwindow.h"
#include "engine/system/windowutil.h"

namespace shell {

using namespace platform;

void ShowSlider(HWND dlg, int id, int max, int pos) {
    // The range goes first, since a track bar limits a new position to the range it has at that
    // moment.
    SendDlgItemMessage(dlg, id, TBM_SETRANGE, 1, MAKELPARAM(0, max));
    SendDlgItemMessage(dlg, id, TBM_SETPOS, 1, pos);
}

int SliderPosition(HWND dlg, int id) { return static_cast<int>(SendDlgItemMessage(dlg, id, TBM_GETPOS, 0, 0)); }

void ShowBox(HWND dlg, int id, int checked) { CheckDlgButton(dlg, id, checked ? BST_CHECKED : BST_UNCHECKED); }

int BoxChecked(HWND dlg, int id) { return IsDlgButtonChecked(dlg, id) == BST_CHECKED ? 1 : 0; }

void DestroyItem(HWND dlg, int id) {
    // GetDlgItem gives null for an id the dialog lacks, so destroying an absent control does
    // nothing.
    if (HWND item = GetDlgItem(dlg, id)) DestroyWindow(item);
}

int ScrolledId(LPARAM lParam) { return GetDlgCtrlID(reinterpret_cast<HWND>(lParam)); }

intptr_t RunSettingsDialog(const char* name, DLGPROC proc) {
    engine::RunPreDialogHook();
    return DialogBoxParam(name, engine::GetMainWindow(), proc, 0);
}

void CentreOverMainWindow(HWND dlg) { engine::CenterWindow(dlg, engine::GetMainWindow()); }

}  // namespace shell
