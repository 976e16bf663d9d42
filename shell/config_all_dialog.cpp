// "CONFIG_ALL": four pages on a tab control; OK and Cancel go to every
// page, "初期化" to the page in front only. Also the screen page's
// procedure.
#include "engine/config/settings.h"
#include "engine/config/user_settings.h"
#include "engine/system/mainwindow.h"
#include "shell/settings_dialog_util.h"
#include "shell/settings_dialogs.h"

namespace shell {

using namespace platform;

namespace {

constexpr int kTab = 1048;

// The label is converted to CP932 when its tab is made; name is the dialog template and also what
// g_forwarded records.
struct PageOf {
    const char* tab;  // UTF-8
    const char* name;
    DLGPROC proc;
};
// In tab order.
const PageOf kPages[4] = {
    {"システム", "SUB_SPEEDCONFIG", SpeedPageProc},
    {"サウンド", "SUB_VOLUMECONFIG", SoundPageProc},
    {"スクリーン", "SUB_SCREENOPTION", ScreenPageProc},
    {"フォント", "SUB_SELFONT", FontPageProc},
};
// The pages OK and Cancel reach, in turn.
constexpr int kForwardOrder[4] = {1, 2, 0, 3};

// Indexed by tab; null when a page could not be created or has already had its closing command.
HWND g_pages[4] = {};
// Page names in the order the last close reached them; kept after the dialog ends and emptied when
// it next opens.
std::vector<std::string> g_forwarded;
TScreenControls g_screen;

// TCM_GETCURSEL gives -1 when no tab is selected; that counts as the first tab, so the result can
// be used as an index.
int FrontTab(HWND dlg) {
    int tab = static_cast<int>(SendDlgItemMessage(dlg, kTab, TCM_GETCURSEL, 0, 0));
    return tab >= 0 && tab < 4 ? tab : 0;
}

void ShowFront(HWND dlg) {
    const int front = FrontTab(dlg);
    for (int i = 0; i < 4; ++i)
        if (g_pages[i]) ShowWindow(g_pages[i], i == front ? SW_SHOW : SW_HIDE);
}

void Open(HWND dlg) {
    CentreOverMainWindow(dlg);
    for (int i = 0; i < 4; ++i) {
        const std::string label = Utf8ToCp932(kPages[i].tab);
        TCITEMA item;
        item.mask = TCIF_TEXT;
        item.pszText = label.c_str();
        SendDlgItemMessage(dlg, kTab, TCM_INSERTITEMA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    }
    // All four are created at once and then hidden or shown, so each holds its values when OK is
    // sent, even if the user did not look at it.
    for (int i = 0; i < 4; ++i) g_pages[i] = CreateDialogParam(kPages[i].name, dlg, kPages[i].proc, 0);
    int last = engine::ReadRegistryOnlySetting("CONFIG_LASTPAGE");
    // A stored page outside 0 to 3 opens the first tab. Setting the selection by message sends no
    // TCN_SELCHANGE, so ShowFront has to be called by hand.
    SendDlgItemMessage(dlg, kTab, TCM_SETCURSEL, static_cast<WPARAM>(last >= 0 && last < 4 ? last : 0), 0);
    ShowFront(dlg);
    g_forwarded.clear();
}

// The front tab is remembered with Cancel as well as with OK.
void Close(HWND dlg, int command) {
    engine::WriteRegistryOnlySetting("CONFIG_LASTPAGE", FrontTab(dlg));
    for (int i : kForwardOrder) {
        if (!g_pages[i]) continue;
        g_forwarded.push_back(kPages[i].name);
        SendMessage(g_pages[i], WM_COMMAND, static_cast<WPARAM>(command), 0);
        // The screen page destroys its own window on either command, so the handle is dropped at
        // once and a second close would send it nothing.
        g_pages[i] = nullptr;
    }
    EndDialog(dlg, command);
}

intptr_t ConfigAllProc(HWND dlg, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: Open(dlg); return 1;
    case WM_NOTIFY:
        if (reinterpret_cast<const NMHDR*>(lParam)->code == TCN_SELCHANGE) ShowFront(dlg);
        return 1;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK: Close(dlg, IDOK); return 1;
        case IDCANCEL: Close(dlg, IDCANCEL); return 1;
        case 1000:
            if (HWND page = g_pages[FrontTab(dlg)]) SendMessage(page, WM_COMMAND, 1000, 0);
            return 1;
        default: return 0;
        }
    case WM_RBUTTONDOWN: Close(dlg, IDCANCEL); return 1;
    default: return 0;
    }
}

// The reverse of ReadScreen. The two optional groups are skipped because OpenScreen has destroyed
// their controls when the flags are off.
void ShowScreenControls(HWND dlg, const TScreenControls& c) {
    ShowBox(dlg, 1054, !c.full_screen);
    ShowBox(dlg, 1055, c.full_screen);
    ShowBox(dlg, 1005, c.topmost);
    ShowBox(dlg, 1006, c.save_screenpos);
    if (c.has_fit_box) ShowBox(dlg, 1008, c.fit_box);
    SendDlgItemMessage(dlg, 1009, CB_SETCURSEL, static_cast<WPARAM>(c.selected), 0);
    if (c.has_reduction) {
        const int ids[3] = {1056, 1057, 1092};
        for (int i = 0; i < 3; ++i) ShowBox(dlg, ids[i], c.reduction == i);
    }
}

void OpenScreen(HWND dlg) {
    g_screen = OpenScreenControls();
    // Rows are added in the order of modes, so the list's index serves directly as the index into
    // that vector.
    for (const TScreenMode& m : g_screen.modes)
        SendDlgItemMessage(dlg, 1009, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(m.text.c_str()));
    if (!g_screen.has_fit_box) DestroyItem(dlg, 1008);
    if (!g_screen.has_reduction)
        for (int id : {1056, 1057, 1092}) DestroyItem(dlg, id);
    else {
        // A desktop 1100 pixels wide disables 1056 and leaves 1057 usable; 1092 needs no minimum
        // width.
        const int desktop = engine::GetScreenWidth();
        if (desktop < 1280) EnableWindow(GetDlgItem(dlg, 1056), false);
        if (desktop < 1024) EnableWindow(GetDlgItem(dlg, 1057), false);
    }
    ShowScreenControls(dlg, g_screen);
}

void ReadScreen(HWND dlg) {
    TScreenControls& c = g_screen;
    c.full_screen = BoxChecked(dlg, 1055);
    c.topmost = BoxChecked(dlg, 1005);
    c.save_screenpos = BoxChecked(dlg, 1006);
    if (c.has_fit_box) c.fit_box = BoxChecked(dlg, 1008);
    // CB_GETCURSEL gives -1 with nothing selected; the earlier choice then stays.
    int sel = static_cast<int>(SendDlgItemMessage(dlg, 1009, CB_GETCURSEL, 0, 0));
    if (sel >= 0 && sel < static_cast<int>(c.modes.size())) c.selected = sel;
    if (c.has_reduction) c.reduction = BoxChecked(dlg, 1057) ? 1 : BoxChecked(dlg, 1092) ? 2 : 0;
}

}  // namespace

intptr_t ScreenPageProc(HWND dlg, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG: OpenScreen(dlg); return 1;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            ReadScreen(dlg);
            ConfirmScreenControls(g_screen);
            DestroyWindow(dlg);
            return 1;
        case IDCANCEL: DestroyWindow(dlg); return 1;
        case 1000:
            // The boxes are read first, so the reset starts from what is on screen;
            // ConfirmScreenControls still waits for OK.
            ReadScreen(dlg);
            ResetScreenControls(g_screen);
            ShowScreenControls(dlg, g_screen);
            return 1;
        default: return 0;
        }
    default: return 0;
    }
}

const std::vector<std::string>& ConfigAllForwarding() { return g_forwarded; }

// The font page paints with the sample of the selected face; built here
// too, so that every way in shows the face the settings hold.
void ShowConfigAllDialog() {
    engine::RunPreDialogHook();
    BuildFontSample();
    DialogBoxParam("CONFIG_ALL", engine::GetMainWindow(), ConfigAllProc, 0);
}

}  // namespace shell
