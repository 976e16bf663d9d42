// "VOICE_SETUP" and "EXTRASETUP": the per-character voices and the extra
// settings that only scripts read.
#include "engine/config/user_settings.h"
#include "shell/settings_dialog_util.h"
#include "shell/settings_dialogs.h"

namespace shell {

using namespace platform;

namespace {

// Working copy for the dialog: refilled from the user settings at each WM_INITDIALOG and written
// back only by IDOK, so cancelling discards whatever was ticked.
TVoiceControls g_voice;
TExtraControls g_extra;

// Skips characters without a name, because OpenVoice has destroyed their boxes.
void ShowVoiceBoxes(HWND dlg) {
    for (int i = 0; i < 30; ++i)
        if (g_voice.present[i]) ShowBox(dlg, kVoiceBoxIds[i], g_voice.checked[i]);
    ShowBox(dlg, 1039, g_voice.all_off);
}

// Captions and removals come first, then the ticks, so ShowVoiceBoxes deals only with boxes that
// remain.
void OpenVoice(HWND dlg) {
    const engine::TUserSettings& u = engine::UserSettings;
    g_voice = OpenVoiceControls();
    for (int i = 0; i < 30; ++i) {
        if (g_voice.present[i]) SetDlgItemText(dlg, kVoiceBoxIds[i], u.voice_setup_name[i]);
        else DestroyItem(dlg, kVoiceBoxIds[i]);
    }
    for (int j = 0; j < 15; ++j)
        if (g_voice.group_shown[j]) {
            SetDlgItemText(dlg, kVoiceGroupIds[j], u.voice_group_label[j]);
            ShowWindow(GetDlgItem(dlg, kVoiceGroupIds[j]), SW_SHOW);
        }
    ShowVoiceBoxes(dlg);
}

// Entries without a box keep the 0 that OpenVoiceControls gave them, and ConfirmVoiceControls sets
// their level to 1000 whatever they hold.
void ReadVoice(HWND dlg) {
    for (int i = 0; i < 30; ++i)
        if (g_voice.present[i]) g_voice.checked[i] = BoxChecked(dlg, kVoiceBoxIds[i]);
    g_voice.all_off = BoxChecked(dlg, 1039);
}

intptr_t VoiceSetupProc(HWND dlg, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        CentreOverMainWindow(dlg);
        OpenVoice(dlg);
        return 1;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            ReadVoice(dlg);
            // A ticked character is stored as level 0 and an unticked one as 1000, so a level
            // between the two, such as 500, opens unticked and becomes 1000 on OK.
            ConfirmVoiceControls(g_voice);
            EndDialog(dlg, IDOK);
            return 1;
        case IDCANCEL: EndDialog(dlg, IDCANCEL); return 1;
        case 1000:
            // Reading first keeps the current state of box 1039: the clear touches only the
            // character boxes, and without this read the redraw would put 1039 back to its last
            // stored value. Nothing reaches the settings until IDOK.
            ReadVoice(dlg);
            ClearVoiceControls(g_voice);
            ShowVoiceBoxes(dlg);
            return 1;
        default: return 0;
        }
    case WM_RBUTTONDOWN: EndDialog(dlg, IDCANCEL); return 1;
    default: return 0;
    }
}

void OpenExtra(HWND dlg) {
    g_extra = OpenExtraControls();
    for (int g = 0; g < 5; ++g) {
        // Button by button: the groups' ids interleave, so no id range names one group.
        const std::vector<int>& b = kExtraGroups[g].buttons;
        // The index is a position in the group's button list, not a control id: index 2 ticks b[2]
        // and unticks the rest. An index outside the list ticks none, which ReadExtra then reads
        // back as 0.
        for (size_t i = 0; i < b.size(); ++i) ShowBox(dlg, b[i], static_cast<int>(i) == g_extra.index[g]);
    }
    for (int k = 0; k < 2; ++k) ShowBox(dlg, kExtraBoxIds[k], g_extra.box[k]);
}

// The index of the checked button of each group, 0 when none is.
void ReadExtra(HWND dlg) {
    for (int g = 0; g < 5; ++g) {
        const std::vector<int>& b = kExtraGroups[g].buttons;
        g_extra.index[g] = 0;
        for (size_t i = 0; i < b.size(); ++i)
            if (BoxChecked(dlg, b[i])) {
                g_extra.index[g] = static_cast<int>(i);
                break;
            }
    }
    for (int k = 0; k < 2; ++k) g_extra.box[k] = BoxChecked(dlg, kExtraBoxIds[k]);
}

intptr_t ExtraSetupProc(HWND dlg, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        CentreOverMainWindow(dlg);
        OpenExtra(dlg);
        return 1;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            // g_extra must be refreshed from the buttons before it is confirmed, since clicks are
            // not tracked as they happen.
            ReadExtra(dlg);
            ConfirmExtraControls(g_extra);
            EndDialog(dlg, IDOK);
            return 1;
        case IDCANCEL: EndDialog(dlg, IDCANCEL); return 1;
        default: return 0;
        }
    case WM_RBUTTONDOWN: EndDialog(dlg, IDCANCEL); return 1;
    default: return 0;
    }
}

}  // namespace

void ShowVoiceSetupDialog() { RunSettingsDialog("VOICE_SETUP", VoiceSetupProc); }
void ShowExtraSetupDialog() { RunSettingsDialog("EXTRASETUP", ExtraSetupProc); }

}  // namespace shell
