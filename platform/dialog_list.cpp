// The list view of the dialogs: report style with columns, rows of texts
// and one selected row; the user's selection, activation and right click
// reach the procedure as the system's WM_NOTIFY codes.
#include <cstring>

#include "platform/dialog_internal.h"
#include "platform/message.h"
#include "platform/window.h"

namespace platform::dialogs {

namespace {

// Keeps the columns, rows and single selection of a list control in its Control record, and turns
// the user's actions on it into WM_NOTIFY. ListMessage is the program's side: it edits the record
// and sends no notification, so a selection set by LVM_SETITEMSTATE is silent. The User functions
// are the other side: they resolve the id through UsableList, then report through Notify. Both
// sides share the selection, a row index or -1, which row inserts and clears keep in step with the
// rows.
bool ValidRow(const Control& c, int row) { return row >= 0 && static_cast<size_t>(row) < c.rows.size(); }

// The NMITEMACTIVATE lives on this stack frame, so the procedure may read it only during the call.
// The procedure may also destroy the dialog, so callers must look d and c up again before using
// them afterwards.
void Notify(Dialog& d, Control& c, int code, int row) {
    NMITEMACTIVATE n;
    n.hdr = NMHDR{c.hwnd, static_cast<uintptr_t>(static_cast<unsigned>(c.tmpl.id)), code};
    n.iItem = row;
    SendMessage(d.hwnd, WM_NOTIFY, static_cast<WPARAM>(static_cast<unsigned>(c.tmpl.id)), reinterpret_cast<LPARAM>(&n));
}

// Hidden or disabled lists take no user action; messages from the program skip this check and
// still work on them.
Control* UsableList(Dialog& d, int id) {
    Control* c = FindControl(d, id);
    if (!c || c->tmpl.kind != DialogControlKind::kList || !IsWindowVisible(c->hwnd) || !IsWindowEnabled(c->hwnd))
        return nullptr;
    return c;
}

}  // namespace

LRESULT ListMessage(Control& c, UINT message, WPARAM wParam, LPARAM lParam) {
    const auto count = static_cast<LRESULT>(c.rows.size());
    switch (message) {
        case LVM_GETITEMCOUNT: return count;
        case LVM_INSERTCOLUMNA: {
            const auto* col = reinterpret_cast<const LVCOLUMNA*>(lParam);
            if (!col) return -1;
            // The detour through intptr_t brings back a negative index. With two columns, both -1
            // and 5 append at index 2.
            auto at = static_cast<LRESULT>(static_cast<intptr_t>(wParam));
            const auto columns = static_cast<LRESULT>(c.items.size());
            if (at < 0 || at > columns) at = columns;
            std::string text = (col->mask & LVCF_TEXT) && col->pszText ? col->pszText : "";
            c.items.insert(c.items.begin() + at, {text, (col->mask & LVCF_WIDTH) ? col->cx : 80});
            for (auto& row : c.rows) row.resize(c.items.size());
            return at;
        }
        case LVM_INSERTITEMA: {
            const auto* item = reinterpret_cast<const LVITEMA*>(lParam);
            if (!item) return -1;
            LRESULT at = item->iItem;
            if (at < 0 || at > count) at = count;
            // One cell at least, even before any column exists, because row[0] is written next.
            std::vector<std::string> row(std::max<size_t>(c.items.size(), 1));
            if ((item->mask & LVIF_TEXT) && item->pszText) row[0] = item->pszText;
            c.rows.insert(c.rows.begin() + at, std::move(row));
            // The selection stays on the same row: with row 2 selected, an insert at 1 makes it 3,
            // an insert at 3 leaves it.
            if (c.selection >= at) ++c.selection;
            return at;
        }
        case LVM_SETITEMTEXTA: {
            const auto* item = reinterpret_cast<const LVITEMA*>(lParam);
            const int row = static_cast<int>(static_cast<intptr_t>(wParam));
            if (!item || !ValidRow(c, row) || item->iSubItem < 0 || static_cast<size_t>(item->iSubItem) >= c.items.size())
                return 0;
            auto& cells = c.rows[static_cast<size_t>(row)];
            if (cells.size() < c.items.size()) cells.resize(c.items.size());
            cells[static_cast<size_t>(item->iSubItem)] = item->pszText ? item->pszText : "";
            return 1;
        }
        case LVM_GETITEMTEXTA: {
            auto* item = reinterpret_cast<LVITEMA*>(lParam);
            const int row = static_cast<int>(static_cast<intptr_t>(wParam));
            if (!item || !item->pszText || item->cchTextMax <= 0) return 0;
            std::string text;
            // An unknown row or column leaves the text empty, so the buffer gets just a NUL and
            // the answer is 0.
            if (ValidRow(c, row) && item->iSubItem >= 0 &&
                static_cast<size_t>(item->iSubItem) < c.rows[static_cast<size_t>(row)].size())
                text = CutToLimit(c.rows[static_cast<size_t>(row)][static_cast<size_t>(item->iSubItem)],
                                  static_cast<size_t>(item->cchTextMax - 1));
            std::memcpy(item->pszText, text.c_str(), text.size() + 1);
            return static_cast<LRESULT>(text.size());
        }
        case LVM_DELETEALLITEMS:
            c.rows.clear();
            c.selection = -1;
            return 1;
        case LVM_GETNEXTITEM: {
            // Only the selected row is asked for: the first after `start`.
            const auto start = static_cast<LRESULT>(static_cast<intptr_t>(wParam));
            if (!(static_cast<UINT>(lParam) & LVNI_SELECTED)) return start + 1 < count ? start + 1 : -1;
            // Starting from -1 finds a selected row 0; starting from the selected row itself gives
            // -1, which ends a caller's loop.
            return c.selection > start && c.selection < count ? c.selection : -1;
        }
        case LVM_SETITEMSTATE: {
            const auto* item = reinterpret_cast<const LVITEMA*>(lParam);
            const auto row = static_cast<LRESULT>(static_cast<intptr_t>(wParam));
            if (!item || !(item->stateMask & LVIS_SELECTED)) return 1;
            // Selecting needs a real row, and -1 does nothing here; clearing accepts -1 or the
            // selected row, and ignores other rows.
            if (item->state & LVIS_SELECTED) {
                if (row >= 0 && row < count) c.selection = static_cast<int>(row);
            } else if (row == -1 || row == c.selection) {
                c.selection = -1;
            }
            return 1;
        }
        case LVM_SETEXTENDEDLISTVIEWSTYLE: return 0;  // grid lines and whole-row selection are the only look
        default: return 0;
    }
}

void UserSelectRow(Dialog& d, int id, int row) {
    Control* c = UsableList(d, id);
    if (!c || (row != -1 && !ValidRow(*c, row)) || row == c->selection) return;
    // Stored before the notice, so a procedure that asks for the selected row already gets the new
    // one.
    c->selection = row;
    Notify(d, *c, LVN_ITEMCHANGED, row);
}

// Selects the row first, so the procedure sees LVN_ITEMCHANGED before LVN_ITEMACTIVATE, or the
// latter alone when the row was already selected.
void UserActivateRow(Dialog& d, int id, int row) {
    Control* c = UsableList(d, id);
    if (!c || !ValidRow(*c, row)) return;
    HWND dialog = d.hwnd;
    UserSelectRow(d, id, row);
    // The selection notice may have destroyed the dialog or disabled the list, so both are looked
    // up again from the saved handle.
    Dialog* live = Find(dialog);
    if (!live || !(c = UsableList(*live, id))) return;
    Notify(*live, *c, LVN_ITEMACTIVATE, row);
}

void UserRightClickList(Dialog& d, int id) {
    if (Control* c = UsableList(d, id)) Notify(d, *c, NM_RCLICK, c->selection);
}

}  // namespace platform::dialogs
