// "VOLUMECONFIG" and the sound page of the combined dialog.
#include "shell/settings_dialog_util.h"
#include "shell/settings_dialogs.h"

namespace shell {

using namespace platform;

namespace {

// The dialog and the page each have their own record, as their procedures keep state between
// messages. WM_INITDIALOG refills it, so nothing carries over from an earlier opening.
TSoundControls g_dialog;
TSoundControls g_page;

struct SliderOf {
    int id;
    TSlider TSoundControls::*slider;
};
// Pairs each track bar with its field through a member pointer, so showing, reading back and
// scrolling share one table. Loops over it must skip 1062 when the record is not a page's.
constexpr SliderOf kSliders[] = {
    {1001, &TSoundControls::music},
    {1002, &TSoundControls::voice},
    {1003, &TSoundControls::sound},
    {1062, &TSoundControls::musicdown_vol},
};

struct BoxOf {
    int id;
    int TSoundControls::*box;
    // True for boxes that are shown and read on the page alone.
    bool page_only;
};
constexpr BoxOf kBoxes[] = {
    {1004, &TSoundControls::male_off, false},      {1005, &TSoundControls::female_off, false},
    {1006, &TSoundControls::music_off, false},     {1008, &TSoundControls::sound_off, false},
    {1015, &TSoundControls::voice_stop_box, true}, {1014, &TSoundControls::panning_box, true},
    {1016, &TSoundControls::musicdown_box, true},
};

void ShowSoundControls(HWND dlg, const TSoundControls& c) {
    for (const SliderOf& s : kSliders)
        if (c.page || s.id != 1062) ShowSlider(dlg, s.id, kVolumeSliderMax, (c.*s.slider).pos);
    for (const BoxOf& b : kBoxes)
        if (c.page || !b.page_only) ShowBox(dlg, b.id, c.*b.box);
}

// The record is loaded first because it decides which controls stay and what they are called; the
// positions and ticks go in last.
void OpenOn(HWND dlg, TSoundControls& c, bool page) {
    c = OpenSoundControls(page);
    if (!c.has_male_box) DestroyItem(dlg, 1004);
    if (!c.male_label.empty()) SetDlgItemText(dlg, 1004, c.male_label);
    if (!c.female_label.empty()) SetDlgItemText(dlg, 1005, c.female_label);
    ShowSoundControls(dlg, c);
}

// Brings the record up to date with the controls before it is confirmed or reset.
void ReadBack(HWND dlg, TSoundControls& c) {
    for (const SliderOf& s : kSliders) {
        if (!c.page && s.id == 1062) continue;
        int pos = SliderPosition(dlg, s.id);
        // MoveSoundSlider replaces the stored value with the position, so calling it for an
        // untouched slider would lose a value outside the range, and for music would also start a
        // preview.
        if (pos != (c.*s.slider).pos) MoveSoundSlider(c, s.id, pos);
    }
    for (const BoxOf& b : kBoxes)
        if (c.page || !b.page_only) c.*b.box = BoxChecked(dlg, b.id);
}

// Returns false for a track bar that is not in the table, which leaves the message unhandled.
bool Scrolled(HWND dlg, TSoundControls& c, LPARAM lParam) {
    int id = ScrolledId(lParam);
    for (const SliderOf& s : kSliders)
        if (s.id == id) {
            // A drag ends with a second notice at the same place: no second preview.
            const int pos = SliderPosition(dlg, id);
            if (pos != (c.*s.slider).pos) MoveSoundSlider(c, id, pos);
            return true;
        }
    return false;
}

// OK, Cancel and "初期化"; `end` closes the dialog or the page.
bool Command(HWND dlg, TSoundControls& c, int id, void (*end)(HWND, intptr_t)) {
    switch (id) {
    case IDOK:
        ReadBack(dlg, c);
        ConfirmSoundControls(c);
        end(dlg, IDOK);
        return true;
    case IDCANCEL:
        // Must run for each way of cancelling, or the previewed music volume would stay in force.
        CancelSoundControls(c);
        end(dlg, IDCANCEL);
        return true;
    case 1000:
        ReadBack(dlg, c);
        ResetSoundControls(c);
        // The reset changes the record alone, so the controls are set from it again.
        ShowSoundControls(dlg, c);
        return true;
    default: return false;
    }
}

// A modal dialog has to leave through EndDialog, which ends its message loop and hands back the
// result.
void EndModal(HWND dlg, intptr_t result) { EndDialog(dlg, result); }
// A page is a child dialog with no modal loop of its own, so it is destroyed and the result is
// dropped.
void EndPage(HWND dlg, intptr_t) { DestroyWindow(dlg); }

intptr_t SoundDialogProc(HWND dlg, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        CentreOverMainWindow(dlg);
        OpenOn(dlg, g_dialog, false);
        return 1;
    case WM_HSCROLL: return Scrolled(dlg, g_dialog, lParam);
    case WM_COMMAND: return Command(dlg, g_dialog, LOWORD(wParam), EndModal);
    // A right click takes the same path as Cancel, so the music preview is undone here too.
    case WM_RBUTTONDOWN: return Command(dlg, g_dialog, IDCANCEL, EndModal);
    default: return 0;
    }
}

}  // namespace

intptr_t SoundPageProc(HWND dlg, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: OpenOn(dlg, g_page, true); return 1;
    case WM_HSCROLL: return Scrolled(dlg, g_page, lParam);
    case WM_COMMAND: return Command(dlg, g_page, LOWORD(wParam), EndPage);
    default: return 0;
    }
}

void ShowVolumeConfigDialog() { RunSettingsDialog("VOLUMECONFIG", SoundDialogProc); }

}  // namespace shell
