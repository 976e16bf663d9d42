// Dialog records: creation from a template with the automatic layout, the
// dialog and control window procedures, the modal call and the calls on
// controls by id.
#include "platform/dialog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/core.h"
#include "platform/dialog_internal.h"
#include "platform/message.h"
#include "platform/sjis.h"
#include "platform/window.h"

namespace platform {

namespace dialogs {

namespace {

// The class name Windows itself uses for dialog windows.
constexpr const char* kDialogClass = "#32770";
constexpr const char* kControlClass = "#dlgitem";
constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU;
constexpr int kMargin = 10;
constexpr int kGap = 4;
constexpr int kLine = 18;
constexpr int kTabHeader = 26;

// Records are held by pointer so that a Dialog stays at its address when the list grows, for
// instance when a dialog's procedure creates another dialog. The record is dropped when its window
// gets WM_DESTROY.
std::vector<std::unique_ptr<Dialog>>& Records() {
    static std::vector<std::unique_ptr<Dialog>> records;
    return records;
}

// The template's height has two units: lines for a text, pixels for an icon, tab, owner-drawn
// control or list. A text of height 3 is 54 pixels high; without a height, "a\nb" counts its two
// lines and gets 36. Buttons, edits and the other kinds ignore it.
int OwnHeight(const ControlTemplate& c) {
    int lines = c.height > 0 ? c.height : 1;
    switch (c.kind) {
        case DialogControlKind::kButton: return 24;
        case DialogControlKind::kCheck:
        case DialogControlKind::kRadio:
        case DialogControlKind::kGroup: return 20;
        case DialogControlKind::kText: {
            int n = 1;
            for (char ch : c.text) n += ch == '\n';
            return std::max(lines, c.height > 0 ? lines : n) * kLine;
        }
        case DialogControlKind::kLink: return kLine + 2;
        case DialogControlKind::kEdit:
        case DialogControlKind::kCombo: return 22;
        case DialogControlKind::kSlider: return 24;
        case DialogControlKind::kIcon: return c.height > 0 ? c.height : 32;
        case DialogControlKind::kTab: return c.height > 0 ? c.height : 200;
        case DialogControlKind::kOwner: return c.height > 0 ? c.height : 64;
        case DialogControlKind::kList: return c.height > 0 ? c.height : 160;
    }
    return kLine;
}

// A width in the template wins over everything, even the full row. A check box with 10 bytes of
// text gets 24 + 70 = 94 pixels unless the row is narrower.
int OwnWidth(const ControlTemplate& c, int full) {
    if (c.width > 0) return c.width;
    switch (c.kind) {
        case DialogControlKind::kButton: return 90;
        case DialogControlKind::kIcon: return OwnHeight(c);
        case DialogControlKind::kCheck:
        case DialogControlKind::kRadio:
            // The box and the text (a CP932 byte is about half an em).
            return std::min(full, 24 + static_cast<int>(c.text.size()) * 7);
        default: return full;
    }
}

// Top to bottom in template order; "same" goes right of the one before.
// Returns the client height.
int Layout(Dialog& d, int width) {
    // A width of 300 leaves 280 between the margins.
    int full = width - 2 * kMargin;
    int y = kMargin, rowTop = kMargin, rowBottom = kMargin;
    RECT prev{};
    bool first = true;
    int fixedBottom = 0;
    for (Control& c : d.controls) {
        int w = OwnWidth(c.tmpl, full), h = OwnHeight(c.tmpl);
        if (c.tmpl.x >= 0 && c.tmpl.y >= 0) {
            // Placed by the template; the flow goes on around it.
            c.rect = RECT{c.tmpl.x, c.tmpl.y, c.tmpl.x + w, c.tmpl.y + h};
            fixedBottom = std::max(fixedBottom, c.rect.bottom + kMargin);
            continue;
        }
        // A control marked for the same row still starts at the left margin when it is the first
        // in the flow, as there is nothing to stand beside.
        int x = kMargin;
        if (c.tmpl.sameRow && !first) {
            x = prev.right + 8;
            y = rowTop;
        } else {
            y = first ? kMargin : rowBottom + kGap;
            rowTop = y;
        }
        // Centred things (a lone icon, a button row's first button) sit in
        // the middle when they do not fill the row.
        if (!c.tmpl.sameRow && (c.tmpl.kind == DialogControlKind::kIcon || c.tmpl.kind == DialogControlKind::kButton)) {
            // Adds up the controls that follow on this row, so the whole row is centred and not
            // just its first button. Two 90-pixel buttons in 280 take 188, so the first starts at
            // 10 + 46 = 56 and the second at 154. The index is worked out from the address of c,
            // which needs the controls to stay in one contiguous vector.
            int rowWidth = w;
            for (size_t i = static_cast<size_t>(&c - d.controls.data()) + 1;
                 i < d.controls.size() && d.controls[i].tmpl.sameRow; ++i)
                rowWidth += 8 + OwnWidth(d.controls[i].tmpl, full);
            x = kMargin + std::max(0, (full - rowWidth) / 2);
        }
        c.rect = RECT{x, y, x + w, y + h};
        // Within a row the tallest control decides where the next row starts.
        rowBottom = std::max(first ? 0 : rowBottom, y + h);
        prev = c.rect;
        first = false;
    }
    // Placed controls can push the bottom down but do not move the flow. With no flowing control
    // at all the height is at least two margins.
    return std::max((first ? kMargin : rowBottom) + kMargin, fixedBottom);
}

LRESULT ControlProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // A handle is the window's address, which the next window made may get:
    // a destroyed control forgets its handle so it never answers for another.
    if (message == WM_DESTROY)
        if (Control* c = FindControl(hwnd)) c->hwnd = nullptr;
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// The program's procedure sees a message first, and a nonzero answer is final except for
// WM_DESTROY. During window creation no record carries this handle yet, so those messages go
// straight to the defaults.
LRESULT DialogProcOfWindow(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Dialog* d = Find(hwnd);
    intptr_t handled = d && d->proc ? d->proc(hwnd, message, wParam, lParam) : 0;
    // The record goes only after the program's procedure has seen the message, since that
    // procedure may still look up its controls. From here on d points to nothing.
    if (message == WM_DESTROY) {
        auto& r = Records();
        r.erase(std::remove_if(r.begin(), r.end(), [&](auto& p) { return p->hwnd == hwnd; }), r.end());
        return 0;
    }
    if (handled) return handled;
    switch (message) {
        case WM_CLOSE:
            // The close box is Cancel, as in the system's dialogs.
            SendMessage(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            return 0;
        case WM_INITDIALOG: return 1;
        default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

// Builds the record, lays it out, makes the dialog window and then its control windows, and
// finally sends WM_INITDIALOG. The window is not shown here; that is left to the callers. Null
// when the template is missing, the window cannot be made, or the procedure destroyed it during
// WM_INITDIALOG.
Dialog* Create(std::string_view name, HWND owner, DLGPROC proc, LPARAM param, bool modal) {
    const DialogTemplate* tmpl = FindTemplate(name);
    if (!tmpl) {
        std::fprintf(stderr, "dialog template %.*s is not there\n", static_cast<int>(name.size()), name.data());
        return nullptr;
    }
    if (owner && !IsWindow(owner)) owner = nullptr;
    // Registered on every creation: the window tables may have been reset
    // (tests) since, and a second registration is refused harmlessly.
    WNDCLASS dlg;
    dlg.className = kDialogClass;
    dlg.lpfnWndProc = DialogProcOfWindow;
    dlg.backgroundBrush = LTGRAY_BRUSH;
    RegisterClass(dlg);
    WNDCLASS item;
    item.className = kControlClass;
    item.lpfnWndProc = ControlProc;
    RegisterClass(item);

    auto owned = std::make_unique<Dialog>();
    Dialog* d = owned.get();
    d->tmpl = tmpl;
    d->proc = proc;
    d->owner = owner;
    d->modal = modal;
    Dialog* ownerDialog = Find(owner);
    // A modeless dialog owned by another dialog is a page: it becomes a child window and takes its
    // place from the owner's tab control.
    d->page = !modal && ownerDialog;
    for (const ControlTemplate& c : tmpl->controls) {
        Control ctl;
        // Each dialog works on its own copy of the control template, so a change to one dialog's
        // controls leaves the template as it was.
        ctl.tmpl = c;
        ctl.limit = c.limit;
        d->controls.push_back(std::move(ctl));
    }
    int width = tmpl->width > 0 ? tmpl->width : 300;
    RECT place{0, 0, width, 0};
    if (d->page) {
        // A page fills the page area of its owner's tab control.
        for (Control& c : ownerDialog->controls)
            if (c.tmpl.kind == DialogControlKind::kTab) {
                // A tab control at 10, 10 of 280 x 200 puts the page at 10, 36 with a width of
                // 280. Only left, top and width last: the bottom is set below from the page's own
                // layout.
                place = RECT{c.rect.left, c.rect.top + kTabHeader, c.rect.right, c.rect.bottom};
                width = place.Width();
                break;
            }
    }
    int height = Layout(*d, width);
    place.right = place.left + width;
    place.bottom = place.top + height;
    DWORD style = d->page ? WS_CHILD : kDialogStyle;
    // The layout measures the client area, so the frame and caption are added around it before the
    // window is made.
    RECT outer = place;
    AdjustWindowRect(&outer, style, false);
    // The list takes over the record before the window exists; d stays valid because only the
    // owning pointer moves. A failed creation takes the record out again.
    Records().push_back(std::move(owned));
    HWND hwnd = CreateWindowEx(0, kDialogClass, tmpl->caption, style, outer.left, outer.top, outer.Width(),
                               outer.Height(), owner);
    if (!hwnd) {
        Records().pop_back();
        return nullptr;
    }
    d->hwnd = hwnd;
    // The control windows must exist before WM_INITDIALOG, so that the procedure can fill them by
    // id.
    for (Control& c : d->controls) {
        DWORD cs = WS_CHILD | (c.tmpl.hidden ? 0 : WS_VISIBLE);
        c.hwnd = CreateWindowEx(0, kControlClass, c.tmpl.text, cs, c.rect.left, c.rect.top, c.rect.Width(),
                                c.rect.Height(), hwnd);
        if (c.hwnd && c.tmpl.disabled) EnableWindow(c.hwnd, false);
    }
    // The first control that is shown, enabled and not mere decoration is offered the focus, in
    // template order.
    HWND focus = nullptr;
    for (Control& c : d->controls)
        if (c.hwnd && !c.tmpl.hidden && !c.tmpl.disabled && c.tmpl.kind != DialogControlKind::kText &&
            c.tmpl.kind != DialogControlKind::kIcon && c.tmpl.kind != DialogControlKind::kGroup) {
            focus = c.hwnd;
            break;
        }
    if (SendMessage(hwnd, WM_INITDIALOG, reinterpret_cast<WPARAM>(focus), param) && focus && IsWindow(focus))
        SetFocus(focus);
    // The program's code has just run and may have destroyed the dialog, so the record is looked
    // up again and d is not trusted.
    if (!IsWindow(hwnd)) return nullptr;
    return Find(hwnd);
}

// With duplicate ids the first living control answers. The pointer leads into the dialog's own
// vector and dies with the dialog.
Control* ControlById(Dialog& d, int id) {
    for (Control& c : d.controls)
        // A window's handle is its address, which a later window may get
        // once this control is gone: the parent tells them apart.
        if (c.tmpl.id == id && IsWindow(c.hwnd) && GetParent(c.hwnd) == d.hwnd) return &c;
    return nullptr;
}

// The id travels in the low half of wParam and the notification code in the high half, with the
// control's handle in lParam. The receiving procedure may destroy the dialog, so callers must not
// use d or its controls afterwards without a new lookup.
void Command(Dialog& d, int id, UINT code, HWND from) {
    SendMessage(d.hwnd, WM_COMMAND, MAKEWPARAM(id, static_cast<int>(code)), reinterpret_cast<LPARAM>(from));
}

// The radio buttons of the group the control at index i belongs to.
std::pair<size_t, size_t> RadioGroup(const Dialog& d, size_t i) {
    size_t first = i, last = i;
    while (first > 0 && !d.controls[first].tmpl.group &&
           d.controls[first - 1].tmpl.kind == DialogControlKind::kRadio)
        --first;
    while (last + 1 < d.controls.size() && d.controls[last + 1].tmpl.kind == DialogControlKind::kRadio &&
           !d.controls[last + 1].tmpl.group)
        ++last;
    return {first, last};
}

// Takes null, so the result of ControlById can be passed in directly. The User functions ask this
// because a person cannot operate a hidden or disabled control.
bool Usable(const Control* c) { return c && IsWindowVisible(c->hwnd) && IsWindowEnabled(c->hwnd); }

}  // namespace

// Drops the records without destroying their windows; every Dialog and Control pointer handed out
// before is invalid afterwards.
void ForgetAll() { Records().clear(); }

// A record whose window no longer exists is treated as absent. This makes Find the way to learn
// whether a dialog outlived a call into the program's code.
Dialog* Find(HWND dialog) {
    if (!dialog) return nullptr;
    for (auto& d : Records())
        if (d->hwnd == dialog) return IsWindow(dialog) ? d.get() : nullptr;
    return nullptr;
}

// A snapshot in the order the records were added. The pointers hold only while their dialogs live,
// so look them up again after sending messages.
std::vector<Dialog*> AllDialogs() {
    std::vector<Dialog*> out;
    for (auto& d : Records())
        if (d->hwnd && IsWindow(d->hwnd)) out.push_back(d.get());
    return out;
}

Control* FindControl(Dialog& d, int id) { return ControlById(d, id); }

// Goes through the parent window, so a handle that is no dialog's control gives null. owner is
// written only on success.
Control* FindControl(HWND control, Dialog** owner) {
    if (!control || !IsWindow(control)) return nullptr;
    Dialog* d = Find(GetParent(control));
    if (!d) return nullptr;
    for (Control& c : d->controls)
        if (c.hwnd == control) {
            if (owner) *owner = d;
            return &c;
        }
    return nullptr;
}

// Falls back to IDOK when no button is marked, so Return still has an id to send.
int DefaultButton(const Dialog& d) {
    for (const Control& c : d.controls)
        if (c.tmpl.isDefault && c.tmpl.kind == DialogControlKind::kButton) return c.tmpl.id;
    return IDOK;
}

// Cuts at a character border, so a two-byte character is never split. With limit 3, two such
// characters keep only the first, as the second would end at byte 4. A limit of 0 means no limit.
std::string CutToLimit(std::string_view text, size_t limit) {
    if (limit == 0 || text.size() <= limit) return std::string(text);
    size_t end = 0;
    while (end < text.size()) {
        size_t len = CharLength(text, end);
        if (end + len > limit) break;
        end += len;
    }
    return std::string(text.substr(0, end));
}

// The check state changes before the command is sent, so the procedure already reads the new
// state. A radio button clears its whole group first, and clicking the one already checked still
// notifies. Kinds such as edits, combos and sliders have no click and send nothing.
void UserClick(Dialog& d, int id) {
    Control* c = ControlById(d, id);
    if (!Usable(c)) return;
    HWND dialog = d.hwnd;
    switch (c->tmpl.kind) {
        case DialogControlKind::kCheck: c->check = c->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED; break;
        case DialogControlKind::kRadio: {
            auto [first, last] = RadioGroup(d, static_cast<size_t>(c - d.controls.data()));
            for (size_t i = first; i <= last; ++i) d.controls[i].check = BST_UNCHECKED;
            c->check = BST_CHECKED;
            break;
        }
        case DialogControlKind::kButton:
        case DialogControlKind::kLink:
        case DialogControlKind::kText:
        case DialogControlKind::kIcon: break;
        default: return;
    }
    if (Find(dialog)) Command(d, id, BN_CLICKED, c->hwnd);
}

// The limit applies to the typed text as a whole, and the new text is in place before EN_CHANGE
// goes out.
void UserSetText(Dialog& d, int id, std::string_view text) {
    Control* c = ControlById(d, id);
    if (!Usable(c) || c->tmpl.kind != DialogControlKind::kEdit) return;
    SetWindowText(c->hwnd, CutToLimit(text, c->limit));
    Command(d, id, EN_CHANGE, c->hwnd);
}

// An index outside the list is ignored, so -1 cannot clear the selection. Choosing the current
// entry again still notifies, unlike a tab.
void UserSelect(Dialog& d, int id, int index) {
    Control* c = ControlById(d, id);
    if (!Usable(c) || c->tmpl.kind != DialogControlKind::kCombo) return;
    if (index < 0 || static_cast<size_t>(index) >= c->items.size()) return;
    c->selection = index;
    Command(d, id, CBN_SELCHANGE, c->hwnd);
}

void UserSlide(Dialog& d, int id, int position, bool released) {
    Control* c = ControlById(d, id);
    if (!Usable(c) || c->tmpl.kind != DialogControlKind::kSlider) return;
    // std::clamp needs its upper bound not below the lower, so a reversed range collapses to its
    // minimum: 10 to 0 always gives 10.
    c->position = std::clamp(position, c->rangeMin, std::max(c->rangeMin, c->rangeMax));
    // Copied before the first message, because its receiver may destroy the dialog and with it d
    // and c.
    HWND dialog = d.hwnd, ctl = c->hwnd;
    int pos = c->position;
    SendMessage(dialog, WM_HSCROLL, MAKEWPARAM(static_cast<int>(TB_THUMBTRACK), pos), reinterpret_cast<LPARAM>(ctl));
    if (released && IsWindow(dialog))
        SendMessage(dialog, WM_HSCROLL, MAKEWPARAM(static_cast<int>(TB_ENDTRACK), 0), reinterpret_cast<LPARAM>(ctl));
}

void UserSelectTab(Dialog& d, int id, int index) {
    Control* c = ControlById(d, id);
    if (!Usable(c) || c->tmpl.kind != DialogControlKind::kTab) return;
    // Choosing the tab already in front sends nothing.
    if (index < 0 || static_cast<size_t>(index) >= c->items.size() || index == c->selection) return;
    c->selection = index;
    // The notification lives on the stack, so the receiver may use it only during the call. The id
    // passes through unsigned so that it is not sign-extended: -1 arrives as 0xFFFFFFFF.
    NMHDR n{c->hwnd, static_cast<uintptr_t>(static_cast<unsigned>(id)), TCN_SELCHANGE};
    SendMessage(d.hwnd, WM_NOTIFY, static_cast<WPARAM>(static_cast<unsigned>(id)), reinterpret_cast<LPARAM>(&n));
}

// Return presses the default button and Escape stands for Cancel; other keys do nothing here. Only
// the enabled state is asked, so a hidden button still answers its key.
void UserKey(Dialog& d, UINT vk) {
    int id = vk == VK_RETURN ? DefaultButton(d) : vk == VK_ESCAPE ? IDCANCEL : 0;
    if (!id) return;
    Control* c = ControlById(d, id);
    // A disabled default button does nothing; a missing one still gives the id.
    if (c && !IsWindowEnabled(c->hwnd)) return;
    Command(d, id, BN_CLICKED, c ? c->hwnd : nullptr);
}

// Takes the path of a real close box: the default procedure turns this into WM_CLOSE, and the
// dialog window turns that into a Cancel command. The program's procedure can step in at each
// stage.
void UserClose(Dialog& d) { SendMessage(d.hwnd, WM_SYSCOMMAND, SC_CLOSE, 0); }

void UserRightClick(Dialog& d, int x, int y) {
    SendMessage(d.hwnd, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(x, y));
}

// Gives the program's procedure its normal Cancel first. If the dialog is still there and not
// ended, it is ended by force, so a procedure that ignores Cancel cannot keep it open.
void Cancel(Dialog& d) {
    HWND dialog = d.hwnd;
    UserKey(d, VK_ESCAPE);
    if (Dialog* still = Find(dialog); still && !still->ended) {
        still->ended = true;
        still->result = IDCANCEL;
    }
}

}  // namespace dialogs

using dialogs::Control;
using dialogs::Dialog;

// Returns the value given to EndDialog, IDCANCEL when the dialog vanished without one, or -1 when
// it was never made or the caller is not on the main thread.
intptr_t DialogBoxParam(std::string_view templateName, HWND owner, DLGPROC proc, LPARAM param) {
    if (!IsMainThread()) return -1;
    Dialog* d = dialogs::Create(templateName, owner, proc, param, true);
    if (!d) return -1;
    HWND hwnd = d->hwnd;
    // A procedure may call EndDialog during WM_INITDIALOG; such a dialog is never shown, and its
    // result is returned at once.
    if (!d->ended) ShowWindow(hwnd, SW_SHOW);
    d = dialogs::Find(hwnd);
    if (d && !d->ended) {
        // The backend's function is expected to return once the dialog has ended or is gone.
        // Without one, cancelling keeps the caller from waiting for input that cannot come.
        if (auto fn = core::CurrentBackend().runDialog) {
            fn(hwnd);
        } else {
            std::fprintf(stderr, "dialog %s: nothing can show it; cancelled\n", d->tmpl->name.c_str());
            dialogs::Cancel(*d);
        }
    }
    // The result has to be read before DestroyWindow, which removes the record that holds it.
    d = dialogs::Find(hwnd);
    intptr_t result = d && d->ended ? d->result : IDCANCEL;
    if (IsWindow(hwnd)) DestroyWindow(hwnd);
    return result;
}

// Shown only when the template asks for it; otherwise the program shows it later. Showing can run
// program code, so the handle is checked once more before it is returned.
HWND CreateDialogParam(std::string_view templateName, HWND owner, DLGPROC proc, LPARAM param) {
    if (!IsMainThread()) return nullptr;
    Dialog* d = dialogs::Create(templateName, owner, proc, param, false);
    if (!d) return nullptr;
    HWND hwnd = d->hwnd;
    if (d->tmpl->visible) ShowWindow(hwnd, SW_SHOW);
    return IsWindow(hwnd) ? hwnd : nullptr;
}

// Only records the end. A modal dialog is destroyed by DialogBoxParam once its loop returns; a
// modeless one is hidden, and its window and record stay until the program destroys it.
bool EndDialog(HWND dialog, intptr_t result) {
    Dialog* d = dialogs::Find(dialog);
    if (!d) return false;
    d->ended = true;
    d->result = result;
    if (!d->modal) ShowWindow(dialog, SW_HIDE);
    return true;
}

bool IsDialog(HWND hwnd) { return dialogs::Find(hwnd) != nullptr; }

std::string GetDialogTemplateName(HWND dialog) {
    Dialog* d = dialogs::Find(dialog);
    return d ? d->tmpl->name : std::string();
}

HWND GetDlgItem(HWND dialog, int id) {
    Dialog* d = dialogs::Find(dialog);
    Control* c = d ? dialogs::FindControl(*d, id) : nullptr;
    return c ? c->hwnd : nullptr;
}

// 0 for a handle that is no dialog control, which looks the same as a control whose id is 0.
int GetDlgCtrlID(HWND control) {
    Control* c = dialogs::FindControl(control);
    return c ? c->tmpl.id : 0;
}

// Unlike UserSetText, this neither cuts the text to the control's limit nor sends EN_CHANGE
// itself.
bool SetDlgItemText(HWND dialog, int id, std::string_view text) {
    HWND c = GetDlgItem(dialog, id);
    return c && SetWindowText(c, text);
}

std::string GetDlgItemText(HWND dialog, int id) {
    HWND c = GetDlgItem(dialog, id);
    return c ? GetWindowText(c) : std::string();
}

std::string GetDlgItemText(HWND dialog, int id, size_t maxBytes) {
    if (maxBytes == 0) return {};
    return dialogs::CutToLimit(GetDlgItemText(dialog, id), maxBytes - 1);
}

bool SetDlgItemInt(HWND dialog, int id, int value) { return SetDlgItemText(dialog, id, std::to_string(value)); }

// The message may answer 0 even when it worked, so the existence of the control also counts as
// success.
bool CheckDlgButton(HWND dialog, int id, UINT check) {
    return SendDlgItemMessage(dialog, id, BM_SETCHECK, check, 0) != 0 || GetDlgItem(dialog, id) != nullptr;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
    return static_cast<UINT>(SendDlgItemMessage(dialog, id, BM_GETCHECK, 0, 0));
}

// Goes by the id range, not by the groups that UserClick follows, and sends no command. With 10 to
// 12 and check 11, ids 10 and 12 are cleared; a check outside the range clears them all.
bool CheckRadioButton(HWND dialog, int first, int last, int check) {
    Dialog* d = dialogs::Find(dialog);
    if (!d) return false;
    for (Control& c : d->controls)
        if (IsWindow(c.hwnd) && c.tmpl.id >= first && c.tmpl.id <= last)
            c.check = c.tmpl.id == check ? BST_CHECKED : BST_UNCHECKED;
    return true;
}

// kind may be null when the caller only wants to know whether the control exists.
bool GetDlgItemKind(HWND dialog, int id, DialogControlKind* kind) {
    Dialog* d = dialogs::Find(dialog);
    Control* c = d ? dialogs::FindControl(*d, id) : nullptr;
    if (!c) return false;
    if (kind) *kind = c->tmpl.kind;
    return true;
}

// The rectangle is the one from the layout, relative to the dialog's client area.
bool GetDlgItemRect(HWND dialog, int id, RECT* rect) {
    Dialog* d = dialogs::Find(dialog);
    Control* c = d ? dialogs::FindControl(*d, id) : nullptr;
    if (!c || !rect) return false;
    *rect = c->rect;
    return true;
}

// Replaces any earlier hook; an empty one removes it, after which PaintDlgItem gives nullopt.
bool SetDlgItemPaintHook(HWND dialog, int id, DialogPaintHook hook) {
    Dialog* d = dialogs::Find(dialog);
    Control* c = d ? dialogs::FindControl(*d, id) : nullptr;
    if (!c) return false;
    c->paint = std::move(hook);
    return true;
}

// Runs the hook on demand and returns a copy of the control's pixels, so the picture stays valid
// when the window goes. After the hook has run, only the handle is used and not c, because the
// hook may have closed the dialog.
std::optional<Surface> PaintDlgItem(HWND dialog, int id) {
    Dialog* d = dialogs::Find(dialog);
    Control* c = d ? dialogs::FindControl(*d, id) : nullptr;
    if (!c || !c->paint) return std::nullopt;
    HWND ctl = c->hwnd;
    RECT rc;
    GetClientRect(ctl, &rc);
    HDC dc = GetDC(ctl);
    if (!dc) return std::nullopt;
    DialogPaintHook hook = c->paint;  // the hook may replace itself
    hook(ctl, dc, rc);
    ReleaseDC(ctl, dc);
    const Surface* s = GetClientSurface(ctl);
    if (!s) return std::nullopt;
    return *s;
}

}  // namespace platform
