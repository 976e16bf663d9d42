// The screen options: the full-screen display mode, the fit of the picture,
// always-on-top and, for large pictures, the window reduction level.
#include "engine/config/deffile.h"
#include "engine/config/registry.h"
#include "engine/config/settings.h"
#include "engine/config/settings_globals.h"
#include "engine/system/windowutil.h"
#include "engine/vm/run_modes.h"
#include "platform/dialog.h"
#include "platform/window.h"
#include "shell/display_state.h"
#include "shell/menu_shell.h"
#include "shell/screen_modes.h"
#include "shell/shell_dialogs.h"
#include "shell/shell_state.h"

namespace shell {

using namespace platform;

namespace {

const char* G() { return engine::GetRegGlobalKey(); }
const char* L() { return engine::GetRegLocalKey(); }

constexpr int kModes = 1009, kTopmost = 1005, kFit = 1006;
// The position in this array is the reduction level that is read and stored: 1054 is level 0, 1055
// level 1 and 1075 level 2.
constexpr int kReductionButtons[] = {1054, 1055, 1075};

// The list the drop-down shows, for OK (one screen options box at a time).
TScreenModeList g_list;

// Fills the controls from the current settings. The list is rebuilt on each opening and kept in
// g_list, because Accept turns the drop-down's index back into an entry through it.
void Open(HWND dialog) {
    engine::CenterWindow(dialog, GetParent(dialog));
    CheckDlgButton(dialog, kTopmost, Shell.topmost ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialog, kFit, engine::ReadRegInt(G(), L(), "FullScreenFit", 0) ? BST_CHECKED : BST_UNCHECKED);
    // Accept reads this box only under the same FITTOSCREEN condition, so it never asks for the
    // state of the destroyed control.
    if (engine::GetDefInt("FITTOSCREEN", 0) == 0) DestroyWindow(GetDlgItem(dialog, kFit));
    g_list = BuildScreenModeList(CurrentScreenModeQuery());
    // Strings are added in list order so that item n of the drop-down is entry n of g_list, which
    // relies on the drop-down not sorting.
    for (const TScreenModeEntry& e : g_list.entries)
        SendDlgItemMessage(dialog, kModes, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(e.label.c_str()));
    SendDlgItemMessage(dialog, kModes, CB_SETCURSEL, static_cast<WPARAM>(g_list.selected), 0);
    const int desktop = engine::GetScreenWidth();
    // Larger levels stay available on smaller desktops: at a width of 1152 only level 0 is
    // disabled, at 800 both level 0 and level 1 are.
    if (desktop < 1280) EnableWindow(GetDlgItem(dialog, 1054), false);
    if (desktop < 1024) EnableWindow(GetDlgItem(dialog, 1055), false);
    const int level = engine::GetRegSyukusyou();
    // A stored level outside 0 to 2 checks no button, which also keeps the array index in range.
    if (level >= 0 && level <= 2) CheckRadioButton(dialog, 1054, 1075, kReductionButtons[level]);
    SetFocus(GetDlgItem(dialog, IDOK));
}

// Applies the dialog in a fixed order: topmost, fit, display mode if it changed, reduction level,
// and last the reapplication that covers them all.
void Accept(HWND dialog) {
    Shell.topmost = IsDlgButtonChecked(dialog, kTopmost) == BST_CHECKED ? 1 : 0;
    int index = static_cast<int>(SendDlgItemMessage(dialog, kModes, CB_GETCURSEL, 0, 0));
    // CB_GETCURSEL gives -1 when nothing is selected; that and an index past the end fall back to
    // the first entry.
    if (index < 0 || static_cast<size_t>(index) >= g_list.entries.size()) index = 0;
    const TScreenModeEntry e = g_list.entries.empty() ? TScreenModeEntry{} : g_list.entries[index];

    // The fit follows the entry's kind; a changed enlargement is applied
    // from window mode.
    int fit = engine::ReadRegInt(G(), L(), "FullScreenFit", 0);
    if (e.kind == 3) {
        // The measures decide the fit themselves and ignore the check box. Kind 3 stores the
        // screen's aspect class plus one, so class 1 gives 2, while kind 4 stores 4.
        fit = engine::GetScreenAspectClass() + 1;
    } else if (e.kind == 4) {
        fit = 4;
    } else if (engine::GetDefInt("FITTOSCREEN", 0) != 0) {
        int checked = IsDlgButtonChecked(dialog, kFit) == BST_CHECKED ? 1 : 0;
        // The stored fit may still be 2 to 4 from a measure. A checked box then counts as a change
        // too, since 1 differs from 3, and the fit becomes 1.
        if (checked != fit) engine::SwitchScreenMode(0);
        fit = checked;
    }
    engine::SetFullScreenFit(fit);

    // The same five values that mark the stored entry when the list is built. If they all match,
    // the display state is not set up again here.
    const bool unchanged = e.rate == engine::GetFullScreenRate() && e.bits == engine::GetFullScreenDepth() &&
                           e.kind == engine::GetFullScWide5() && e.width == engine::GetRegWidth3() &&
                           e.height == engine::GetRegHeight3();
    if (!unchanged) {
        engine::SetFullScreenRate(e.rate);
        engine::SetFullScreenDepth(e.bits);
        engine::WriteRegInt(G(), L(), "FullScWide5", e.kind);
        engine::WriteRegInt(G(), L(), "RegWidth3", e.width);
        engine::WriteRegInt(G(), L(), "RegHeight3", e.height);
        // Leaves full screen after the choice is stored but before the display state below takes
        // the new size and format.
        engine::SwitchScreenMode(0);
        const int pw = engine::GetClientWidth(), ph = engine::GetClientHeight();
        if (engine::GetDetectWideMonitor() != 0) {
            SetAspectPreference(e.kind);
            // Reads back the size written above, so those writes must come first.
            SetFullScreenWidth(engine::GetRegWidth3());
            SetFullScreenHeight(engine::GetRegHeight3());
        } else {
            // Without wide detection the full-screen size is the picture's own, whatever size the
            // entry carries.
            SetAspectPreference(0);
            SetFullScreenWidth(pw);
            SetFullScreenHeight(ph);
        }
        SetClientSize(pw, ph, Shell.dev_mode ? 1 : 0);
        SetFullScreenFormat(e.rate, e.bits);
        UpdateMenuRevealHeight();
    }

    // If no button is checked, nothing is written and the stored level stays.
    for (int level = 0; level < 3; ++level)
        if (IsDlgButtonChecked(dialog, kReductionButtons[level]) == BST_CHECKED)
            engine::WriteRegInt(G(), L(), "RegSyukusyou", level);
    SetWideFallback(engine::GetRegSyukusyou());
    // Runs even when the mode is unchanged, because topmost, the fit or the reduction level may
    // have changed alone.
    ReapplyDisplayMode();
}

}  // namespace

intptr_t ScreenOptionDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        // Returning 0 tells the dialog manager to leave the focus where Open put it, on the OK
        // button; returning 1 would let it choose the default focus.
        case WM_INITDIALOG: Open(dialog); return 0;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK) {
                Accept(dialog);
                EndDialog(dialog, 1);
                return 1;
            }
            if (LOWORD(wParam) == IDCANCEL) {
                EndDialog(dialog, 2);
                return 1;
            }
            return 0;
        // A right click on the dialog closes it like Cancel, without storing anything.
        case WM_RBUTTONDOWN: EndDialog(dialog, 2); return 1;
        default: return 0;
    }
}

void ShowScreenOptionDialog(HWND owner) {
    // The template follows the picture's width, not the desktop's; both templates share the one
    // dialog procedure.
    const char* name = engine::GetClientWidth() >= 1280 ? "SCREENOPTION_REDUCE" : "SCREENOPTION";
    DialogBoxParam(name, owner, ScreenOptionDialogProc, 0);
}

}  // namespace shell
