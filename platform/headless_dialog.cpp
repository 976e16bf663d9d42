// The headless dialog drivers: tests hand each modal dialog a function that
// plays the user; a dialog nobody drives is cancelled and reported.
#include "platform/headless_dialog.h"

#include <cstdio>
#include <deque>

#include "platform/core.h"
#include "platform/dialog_internal.h"
#include "platform/headless.h"
#include "platform/sjis.h"
#include "platform/window.h"

namespace platform {

namespace {

// Plays the user for modal dialogs: functions queued by OnDialog wait under a template name until
// RunHeadlessDialog is handed a dialog of that name and runs the match. The function works through
// a DialogDriver, which holds just a window handle and looks the dialog up again on each call, so
// it can outlive the dialog. Queries read the dialog's controls, while actions go through Act to
// the dialogs::User functions. Each dialog run is then recorded in g_shown with its result.
struct Pending {
    std::string name;
    std::function<void(headless::DialogDriver&)> fn;
};
std::deque<Pending> g_drivers;
std::vector<headless::ShownDialog> g_shown;

// Null when either the dialog or the control is gone. Use the pointer at once: dialog code run
// later may free it.
dialogs::Control* Live(HWND dialog, int id) {
    dialogs::Dialog* d = dialogs::Find(dialog);
    return d ? dialogs::FindControl(*d, id) : nullptr;
}

}  // namespace

namespace dialogs {

void ResetHeadlessDialogs() {
    g_drivers.clear();
    g_shown.clear();
    ForgetAll();
}

void RunHeadlessDialog(HWND dialog, void (*unexpected)(HWND owner, const std::string& name)) {
    Dialog* d = Find(dialog);
    if (!d) return;
    // Copied now, because the dialog may be gone once the driver returns and the report and record
    // still need both.
    std::string name = d->tmpl->name;
    HWND owner = d->owner;
    bool driven = false;
    // Searches the whole queue, not just its front: with drivers queued for A then B, a dialog B
    // opening first takes B's driver and A's stays queued. Drivers of the same name are used in
    // the order queued.
    for (auto it = g_drivers.begin(); it != g_drivers.end(); ++it)
        if (it->name == name) {
            // Taken out of the queue before it runs, since the driver may call OnDialog or open a
            // nested dialog, and either can change g_drivers and invalidate the iterator.
            auto fn = std::move(it->fn);
            g_drivers.erase(it);
            headless::DialogDriver driver{dialog};
            driven = true;
            fn(driver);
            break;
        }
    // A driver that returns with the dialog still open gets it cancelled too, but only an undriven
    // dialog is reported.
    d = Find(dialog);
    if (d && !d->ended) {
        if (!driven) {
            std::fprintf(stderr, "dialog [%s] nobody answered: cancelled\n", name.c_str());
            if (unexpected) unexpected(owner, name);
        }
        // Looked up again because the handler may have destroyed the dialog.
        if ((d = Find(dialog))) Cancel(*d);
    }
    d = Find(dialog);
    // Recorded after the driver returns, so a dialog nested inside it comes earlier in the list.
    g_shown.push_back({name, owner, d ? d->result : IDCANCEL, driven});
}

}  // namespace dialogs

namespace headless {

bool DialogDriver::Has(int id) const { return Live(dialog, id) != nullptr; }
bool DialogDriver::Visible(int id) const {
    auto* c = Live(dialog, id);
    return c && IsWindowVisible(c->hwnd);
}
bool DialogDriver::Enabled(int id) const {
    auto* c = Live(dialog, id);
    return c && IsWindowEnabled(c->hwnd);
}
std::string DialogDriver::Text(int id) const { return GetDlgItemText(dialog, id); }
std::string DialogDriver::Caption() const { return GetWindowText(dialog); }
// A three-state button in its indeterminate state reads as unchecked.
bool DialogDriver::Checked(int id) const { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }
std::vector<std::string> DialogDriver::Items(int id) const {
    std::vector<std::string> out;
    if (auto* c = Live(dialog, id))
        for (auto& item : c->items) out.push_back(item.first);
    return out;
}
std::vector<std::vector<std::string>> DialogDriver::Rows(int id) const {
    auto* c = Live(dialog, id);
    return c ? c->rows : std::vector<std::vector<std::string>>{};
}
int DialogDriver::Selection(int id) const {
    auto* c = Live(dialog, id);
    return c ? c->selection : -1;
}
// A missing control also gives 0, so use Has to tell the two apart.
int DialogDriver::Position(int id) const {
    auto* c = Live(dialog, id);
    return c ? c->position : 0;
}
bool DialogDriver::Ended() const {
    auto* d = dialogs::Find(dialog);
    return !d || d->ended;
}
intptr_t DialogDriver::Result() const {
    auto* d = dialogs::Find(dialog);
    return d ? d->result : IDCANCEL;
}
std::optional<Surface> DialogDriver::Painted(int id) const { return PaintDlgItem(dialog, id); }

// Finds a dialog owned directly by this one; without a match the driver holds a null handle.
DialogDriver DialogDriver::Page(const std::string& templateName) const {
    for (dialogs::Dialog* d : dialogs::AllDialogs())
        if (d->owner == dialog && d->tmpl->name == templateName) return DialogDriver{d->hwnd};
    return DialogDriver{nullptr};
}

namespace {
// Actions on a dialog that no longer exists do nothing, so a script may run past its end.
template <typename F>
void Act(HWND dialog, F f) {
    if (auto* d = dialogs::Find(dialog)) f(*d);
}
}  // namespace

void DialogDriver::Click(int id) {
    Act(dialog, [&](dialogs::Dialog& d) { dialogs::UserClick(d, id); });
}
// Clicks at most once, and not at all when the state already matches.
void DialogDriver::SetCheck(int id, bool checked) {
    if (Checked(id) != checked) Click(id);
}
void DialogDriver::Type(int id, const std::string& cp932) {
    Act(dialog, [&](dialogs::Dialog& d) { dialogs::UserSetText(d, id, cp932); });
}
void DialogDriver::Select(int id, int index) {
    Act(dialog, [&](dialogs::Dialog& d) { dialogs::UserSelect(d, id, index); });
}
void DialogDriver::Slide(int id, int position) {
    Act(dialog, [&](dialogs::Dialog& d) { dialogs::UserSlide(d, id, position, true); });
}
void DialogDriver::SelectTab(int id, int index) {
    Act(dialog, [&](dialogs::Dialog& d) { dialogs::UserSelectTab(d, id, index); });
}
void DialogDriver::SelectRow(int id, int row) {
    Act(dialog, [&](dialogs::Dialog& d) { dialogs::UserSelectRow(d, id, row); });
}
void DialogDriver::ActivateRow(int id, int row) {
    Act(dialog, [&](dialogs::Dialog& d) { dialogs::UserActivateRow(d, id, row); });
}
void DialogDriver::RightClickList(int id) {
    Act(dialog, [&](dialogs::Dialog& d) { dialogs::UserRightClickList(d, id); });
}
void DialogDriver::Enter() {
    Act(dialog, [&](dialogs::Dialog& d) { dialogs::UserKey(d, VK_RETURN); });
}
void DialogDriver::Escape() {
    Act(dialog, [&](dialogs::Dialog& d) { dialogs::UserKey(d, VK_ESCAPE); });
}
void DialogDriver::CloseBox() {
    Act(dialog, [&](dialogs::Dialog& d) { dialogs::UserClose(d); });
}
void DialogDriver::RightClick(int x, int y) {
    Act(dialog, [&](dialogs::Dialog& d) { dialogs::UserRightClick(d, x, y); });
}
// The loop stands still while a driver runs, so a driver waiting on posted messages or timers must
// turn it itself.
void DialogDriver::Turn() { core::ModalLoopTurn(); }

// Each call serves one dialog; one that opens twice needs two.
void OnDialog(const std::string& templateName, std::function<void(DialogDriver&)> fn) {
    g_drivers.push_back({templateName, std::move(fn)});
}

DialogDriver DriveDialog(HWND dialog) { return DialogDriver{dialogs::Find(dialog) ? dialog : nullptr}; }

const std::vector<ShownDialog>& ShownDialogs() { return g_shown; }
// Above zero at the end of a test means an awaited dialog never opened.
size_t PendingDialogDrivers() { return g_drivers.size(); }

}  // namespace headless
}  // namespace platform
