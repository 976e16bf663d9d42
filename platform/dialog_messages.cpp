// The control messages the program sends: check state, edit limits, the
// drop-down list's items, the track bar's range and position, the tab
// control's items and selection.
#include <algorithm>
#include <cstring>

#include "platform/dialog_internal.h"
#include "platform/window.h"

namespace platform {

using dialogs::Control;

namespace {

// Answers the messages a program sends to a control by reading and changing its Control record.
// SendDlgItemMessage turns a dialog and id into a window; SendControlMessage finds the record,
// handles text, check and limit messages itself and passes the rest on by control kind. Combos and
// tabs share the fields items and selection, the latter an index or -1, while sliders keep their
// position within the range. The combo, slider and tab handlers send nothing to the dialog
// procedure, so changes made through them are silent.
LRESULT ComboMessage(Control& c, UINT message, WPARAM wParam, LPARAM lParam) {
    auto& items = c.items;
    const auto count = static_cast<LRESULT>(items.size());
    // The signed cast turns an index passed as -1 into a negative number, which is refused like
    // one past the end.
    auto valid = [&](WPARAM i) { return static_cast<LRESULT>(i) >= 0 && static_cast<LRESULT>(i) < count; };
    switch (message) {
        case CB_ADDSTRING:
            items.emplace_back(lParam ? reinterpret_cast<const char*>(lParam) : "", 0);
            // Taken before the insert, so the old count is the new item's index.
            return count;
        case CB_INSERTSTRING: {
            auto at = static_cast<LRESULT>(static_cast<intptr_t>(wParam));
            if (at < 0 || at > count) at = count;
            items.insert(items.begin() + at, {lParam ? reinterpret_cast<const char*>(lParam) : "", 0});
            // Keeps the same item selected: selection 2 becomes 3 after an insert at 0, 1 or 2. No
            // selection (-1) stays, since the insert index is at least 0.
            if (c.selection >= at) ++c.selection;
            return at;
        }
        case CB_DELETESTRING:
            if (!valid(wParam)) return CB_ERR;
            items.erase(items.begin() + static_cast<LRESULT>(wParam));
            // With item 3 selected, deleting item 1 moves the selection to 2, and deleting item 3
            // itself leaves none.
            if (c.selection == static_cast<int>(wParam)) c.selection = -1;
            else if (c.selection > static_cast<int>(wParam)) --c.selection;
            return count - 1;
        case CB_GETCOUNT: return count;
        case CB_GETCURSEL: return c.selection;
        case CB_SETCURSEL:
            // Passing -1 is the way to clear the selection, and it answers CB_ERR too, so that
            // result alone doesn't mean failure.
            if (!valid(wParam)) {
                c.selection = -1;
                return CB_ERR;
            }
            c.selection = static_cast<int>(wParam);
            return c.selection;
        case CB_GETLBTEXTLEN: return valid(wParam) ? static_cast<LRESULT>(items[wParam].first.size()) : CB_ERR;
        case CB_GETLBTEXT:
            if (!valid(wParam) || !lParam) return CB_ERR;
            std::memcpy(reinterpret_cast<char*>(lParam), items[wParam].first.c_str(), items[wParam].first.size() + 1);
            return static_cast<LRESULT>(items[wParam].first.size());
        // A stored value of -1 can't be told from CB_ERR.
        case CB_GETITEMDATA: return valid(wParam) ? items[wParam].second : CB_ERR;
        case CB_SETITEMDATA:
            if (!valid(wParam)) return CB_ERR;
            items[wParam].second = lParam;
            return 1;
        case CB_RESETCONTENT:
            items.clear();
            c.selection = -1;
            return 1;
        default: return 0;
    }
}

LRESULT SliderMessage(Control& c, UINT message, WPARAM wParam, LPARAM lParam) {
    // std::clamp needs low <= high, which may not hold while the ends are set one at a time. From
    // 0..100, a new minimum of 200 makes both bounds 200 and the position 200, until the maximum
    // follows.
    auto clampPos = [&] { c.position = std::clamp(c.position, c.rangeMin, std::max(c.rangeMin, c.rangeMax)); };
    switch (message) {
        case TBM_GETPOS: return c.position;
        case TBM_GETRANGEMIN: return c.rangeMin;
        case TBM_GETRANGEMAX: return c.rangeMax;
        case TBM_SETPOS:
            c.position = static_cast<int>(lParam);
            clampPos();
            return 0;
        case TBM_SETRANGE:
            // Each half is read as a signed 16-bit number, so a minimum of -50, packed as 0xFFCE,
            // comes back as -50. Wider ranges need TBM_SETRANGEMIN and TBM_SETRANGEMAX, which take
            // the whole lParam.
            c.rangeMin = static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(lParam)));
            c.rangeMax = static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(lParam)));
            clampPos();
            return 0;
        case TBM_SETRANGEMIN:
            c.rangeMin = static_cast<int>(lParam);
            clampPos();
            return 0;
        case TBM_SETRANGEMAX:
            c.rangeMax = static_cast<int>(lParam);
            clampPos();
            return 0;
        case TBM_SETTICFREQ:
        case TBM_SETPAGESIZE: return 0;
        default: return 0;
    }
    (void)wParam;
}

LRESULT TabMessage(Control& c, UINT message, WPARAM wParam, LPARAM lParam) {
    auto& items = c.items;
    const auto count = static_cast<LRESULT>(items.size());
    switch (message) {
        case TCM_GETITEMCOUNT: return count;
        case TCM_INSERTITEMA: {
            const auto* item = reinterpret_cast<const TCITEMA*>(lParam);
            if (!item) return -1;
            auto at = static_cast<LRESULT>(static_cast<intptr_t>(wParam));
            if (at < 0 || at > count) at = count;
            std::string text = (item->mask & TCIF_TEXT) && item->pszText ? item->pszText : "";
            items.insert(items.begin() + at, {text, (item->mask & TCIF_PARAM) ? item->lParam : 0});
            // The first item becomes the selection, as in the system's control.
            if (c.selection < 0) c.selection = 0;
            else if (c.selection >= at && count > 0) ++c.selection;
            return at;
        }
        case TCM_DELETEALLITEMS:
            items.clear();
            // Back to -1, so the next tab inserted becomes the selection again.
            c.selection = -1;
            return 1;
        case TCM_GETCURSEL: return c.selection;
        case TCM_SETCURSEL: {
            auto i = static_cast<LRESULT>(static_cast<intptr_t>(wParam));
            // A bad index leaves the selection alone, unlike CB_SETCURSEL, which clears it.
            if (i < 0 || i >= count) return -1;
            LRESULT old = c.selection;
            c.selection = static_cast<int>(i);
            return old;
        }
        default: return 0;
    }
}

}  // namespace

// The first switch answers for a control of whatever kind; the second depends on the kind, so a
// combo message sent to a slider ends in the slider's default and gives 0.
LRESULT SendControlMessage(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
    Control* c = dialogs::FindControl(control);
    if (!c) return 0;
    switch (message) {
        case WM_SETTEXT: return SetWindowText(control, lParam ? reinterpret_cast<const char*>(lParam) : "") ? 1 : 0;
        case WM_GETTEXTLENGTH: return static_cast<LRESULT>(GetWindowText(control).size());
        case BM_GETCHECK: return c->check;
        // Touches this control alone: checking a radio button this way doesn't clear the others of
        // its group, which CheckRadioButton does.
        case BM_SETCHECK:
            if (c->tmpl.kind == DialogControlKind::kCheck || c->tmpl.kind == DialogControlKind::kRadio)
                c->check = wParam == BST_CHECKED ? BST_CHECKED : BST_UNCHECKED;
            return 0;
        case EM_LIMITTEXT:
            // Just stores the bound; text already in the control isn't cut here.
            c->limit = static_cast<size_t>(wParam);
            return 0;
        default: break;
    }
    switch (c->tmpl.kind) {
        case DialogControlKind::kCombo: return ComboMessage(*c, message, wParam, lParam);
        case DialogControlKind::kSlider: return SliderMessage(*c, message, wParam, lParam);
        case DialogControlKind::kTab: return TabMessage(*c, message, wParam, lParam);
        case DialogControlKind::kList: return dialogs::ListMessage(*c, message, wParam, lParam);
        default: return 0;
    }
}

// A missing control gives 0, which is also a valid answer, such as the first item for
// CB_GETCURSEL.
LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND c = GetDlgItem(dialog, id);
    return c ? SendControlMessage(c, message, wParam, lParam) : 0;
}

}  // namespace platform
