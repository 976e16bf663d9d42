// Internal to platform/: the dialog and control records behind the dialog
// calls, the parsed templates, and the user's actions on a dialog, which
// the backends (ImGui drawing, the headless driver) share so that both
// reach the procedure through the same messages.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dialog.h"

namespace platform::dialogs {

struct ControlTemplate {
    DialogControlKind kind = DialogControlKind::kText;
    int id = -1;
    std::string text;  // CP932
    bool hidden = false, disabled = false, isDefault = false, group = false, center = false, sameRow = false;
    int width = 0;     // pixels, 0 = the kind's own
    int height = 0;    // lines (pixels for icons, tabs, owner areas and lists), 0 = the kind's own
    int x = -1, y = -1;  // a fixed place in the client area (pixels), -1 = laid out
    size_t limit = 0;  // edit fields: bytes, 0 = unbounded
};

struct DialogTemplate {
    std::string name;
    std::string caption;  // CP932
    int width = 0;        // client width in pixels, 0 = what the controls need
    bool visible = false; // modeless: shown at creation
    std::vector<ControlTemplate> controls;
};

// Parses the template text; false with the offending line in *error.
bool ParseTemplates(std::string_view text, std::vector<DialogTemplate>* out, std::string* error);
const DialogTemplate* FindTemplate(std::string_view name);

struct Control {
    ControlTemplate tmpl;
    HWND hwnd = nullptr;  // dead after DestroyWindow: the control is then missing
    RECT rect;            // in the dialog's client area
    UINT check = BST_UNCHECKED;
    std::vector<std::pair<std::string, LPARAM>> items;  // combo items, tab labels, list columns (width)
    std::vector<std::vector<std::string>> rows;          // list rows, one text per column
    int selection = -1;
    int rangeMin = 0, rangeMax = 100, position = 0;
    size_t limit = 0;
    DialogPaintHook paint;
};

struct Dialog {
    HWND hwnd = nullptr;
    const DialogTemplate* tmpl = nullptr;
    DLGPROC proc = nullptr;
    HWND owner = nullptr;
    bool modal = false;
    bool page = false;  // a child page inside its owner dialog
    bool ended = false;
    intptr_t result = 0;
    std::vector<Control> controls;
};

Dialog* Find(HWND dialog);
// Every record dropped (the window tables were cleared behind them).
void ForgetAll();
// Every live dialog, oldest first.
std::vector<Dialog*> AllDialogs();
// The live control with the id (null when missing or destroyed).
Control* FindControl(Dialog& d, int id);
Control* FindControl(HWND control, Dialog** owner = nullptr);
// The id the default button has (the template's "default", else IDOK).
int DefaultButton(const Dialog& d);

// The user's actions, as the system's controls turn them into messages.
void UserClick(Dialog& d, int id);
void UserSetText(Dialog& d, int id, std::string_view text);
void UserSelect(Dialog& d, int id, int index);
void UserSlide(Dialog& d, int id, int position, bool released);
void UserSelectTab(Dialog& d, int id, int index);
// Return (the default button) and Escape (IDCANCEL).
void UserKey(Dialog& d, UINT vk);
void UserClose(Dialog& d);
void UserRightClick(Dialog& d, int x, int y);
// A list view's row selected (-1: none) or activated, a right click on it.
void UserSelectRow(Dialog& d, int id, int row);
void UserActivateRow(Dialog& d, int id, int row);
void UserRightClickList(Dialog& d, int id);
// The list view messages (dialog_list.cpp).
LRESULT ListMessage(Control& c, UINT message, WPARAM wParam, LPARAM lParam);
// Ends a dialog that nobody can answer: Escape first, then IDCANCEL.
void Cancel(Dialog& d);

// The bytes of `text` that fit in `limit` bytes, cut at a whole CP932
// character (limit 0: all).
std::string CutToLimit(std::string_view text, size_t limit);

}  // namespace platform::dialogs

namespace platform::dialogs {
// The headless backend's loop of a modal dialog (headless_dialog.cpp) and
// its reset.
void RunHeadlessDialog(HWND dialog, void (*unexpected)(HWND owner, const std::string& name));
void ResetHeadlessDialogs();
}  // namespace platform::dialogs
