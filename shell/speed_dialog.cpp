// "SPEEDCONFIG" and the system page of the combined dialog.
#include "shell/settings_dialog_util.h"
#include "shell/settings_dialogs.h"

namespace shell {

using namespace platform;

namespace {

// One record for the modal dialog and one for the page. Each lives from WM_INITDIALOG to OK or
// Cancel and is filled afresh at the next opening.
TSpeedControls g_dialog;
TSpeedControls g_page;

void ShowSpeedControls(HWND dlg, const TSpeedControls& c) {
    // Control ids 1001 to 1003 stand for speed indexes 0 to 2; ReadBack and Scrolled rely on the
    // same offset.
    for (int i = 0; i < 3; ++i) ShowSlider(dlg, 1001 + i, kSpeedSliderMax, c.speed[i].pos);
    if (c.has_skip_box) ShowBox(dlg, 1004, c.skip_box);
    if (!c.page) return;
    ShowBox(dlg, 1005, c.keep_fast_skip);
    if (c.has_quick_boxes) {
        ShowBox(dlg, 1006, c.quickload_box);
        ShowBox(dlg, 1008, c.quicksave_box);
    }
}

// Loads the record, then removes the controls it rules out. The has_ flags stay in the record, so
// showing, reading and confirming all pass over the removed boxes.
void OpenOn(HWND dlg, TSpeedControls& c, bool page) {
    c = OpenSpeedControls(page);
    if (!c.has_skip_box) DestroyItem(dlg, 1004);
    if (page && !c.has_quick_boxes) {
        DestroyItem(dlg, 1006);
        DestroyItem(dlg, 1008);
    }
    ShowSpeedControls(dlg, c);
}

// The boxes as the user left them; a slider counts as moved only when its
// position differs from the one shown.
void ReadBack(HWND dlg, TSpeedControls& c) {
    for (int i = 0; i < 3; ++i) {
        int pos = SliderPosition(dlg, 1001 + i);
        // An untouched slider keeps its exact stored speed, which a trip through the position
        // could round or limit.
        if (pos != c.speed[i].pos) MoveSpeedSlider(c, i, pos);
    }
    // A removed box would read as clear, so the flag is tested before the record is changed.
    if (c.has_skip_box) c.skip_box = BoxChecked(dlg, 1004);
    if (!c.page) return;
    c.keep_fast_skip = BoxChecked(dlg, 1005);
    if (c.has_quick_boxes) {
        c.quickload_box = BoxChecked(dlg, 1006);
        c.quicksave_box = BoxChecked(dlg, 1008);
    }
}

bool Scrolled(HWND dlg, TSpeedControls& c, LPARAM lParam) {
    int id = ScrolledId(lParam);
    // Other track bars are left unhandled, which also keeps the index passed on within 0 to 2.
    if (id < 1001 || id > 1003) return false;
    MoveSpeedSlider(c, id - 1001, SliderPosition(dlg, id));
    return true;
}

intptr_t SpeedDialogProc(HWND dlg, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        CentreOverMainWindow(dlg);
        OpenOn(dlg, g_dialog, false);
        return 1;
    case WM_HSCROLL: return Scrolled(dlg, g_dialog, lParam);
    case WM_COMMAND:
        // The low word of wParam holds the control id; the high word carries a notification code.
        switch (LOWORD(wParam)) {
        case IDOK:
            // The controls are read once more before confirming, since ticking a box does not
            // update the record by itself.
            ReadBack(dlg, g_dialog);
            ConfirmSpeedControls(g_dialog);
            EndDialog(dlg, IDOK);
            return 1;
        // Moving a speed slider changes the record and nothing outside it, so Cancel has nothing
        // to undo and simply closes.
        case IDCANCEL: EndDialog(dlg, IDCANCEL); return 1;
        case 1000:
            ReadBack(dlg, g_dialog);
            ResetSpeedControls(g_dialog);
            // The reset works on the record; this puts the new positions and ticks on screen. The
            // settings wait for OK.
            ShowSpeedControls(dlg, g_dialog);
            return 1;
        default: return 0;
        }
    case WM_RBUTTONDOWN: EndDialog(dlg, IDCANCEL); return 1;
    default: return 0;
    }
}

}  // namespace

// Follows SpeedDialogProc with the page's record, but is not centred, has no right-click Cancel,
// and closes with DestroyWindow because it is a child dialog and not a modal one.
intptr_t SpeedPageProc(HWND dlg, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: OpenOn(dlg, g_page, true); return 1;
    case WM_HSCROLL: return Scrolled(dlg, g_page, lParam);
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            ReadBack(dlg, g_page);
            ConfirmSpeedControls(g_page);
            DestroyWindow(dlg);
            return 1;
        case IDCANCEL: DestroyWindow(dlg); return 1;
        case 1000:
            ReadBack(dlg, g_page);
            ResetSpeedControls(g_page);
            ShowSpeedControls(dlg, g_page);
            return 1;
        default: return 0;
        }
    default: return 0;
    }
}

// Returns when the dialog has closed. The result is not needed, as OK has already stored the
// speeds inside the procedure.
void ShowSpeedConfigDialog() { RunSettingsDialog("SPEEDCONFIG", SpeedDialogProc); }

}  // namespace shell
