// The modal menu loop: the highlighted path through the bar and its open
// popups, moved by the queued keys, by the backend's mouse reports or by a
// test's scripted choice, with the messages a Win32 menu sends.
#include <algorithm>
#include <functional>

#include "platform/clock.h"
#include "platform/core.h"
#include "platform/menu.h"
#include "platform/message.h"
#include "platform/window.h"

namespace platform {

namespace {

// The one running loop's state. While it runs, sel holds at least the bar's entry, and its length
// minus one is the deepest open level.
TMenuLoopView g_view;
std::function<void()> g_turnHook;
bool g_done = false;
// The chosen command, sent once the loop has closed; 0 means nothing was chosen.
UINT g_chosen = 0;

// Follows sel from the bar, depth 0. With sel {1, 2}, Level(1) is the list under bar entry 1. It
// starts from the handle each time because message handlers may change the menu, and answers null
// when the path no longer fits.
const std::vector<TMenuItem>* Level(size_t depth) {
    const std::vector<TMenuItem>* items = GetMenuItems(g_view.menu);
    for (size_t k = 0; items && k < depth; ++k) {
        int i = k < g_view.sel.size() ? g_view.sel[k] : -1;
        if (i < 0 || i >= static_cast<int>(items->size()) || !(*items)[i].popup) return nullptr;
        items = &(*items)[i].items;
    }
    return items;
}

void Select(size_t depth, int index) {
    const std::vector<TMenuItem>* items = Level(depth);
    if (!items || index < 0 || index >= static_cast<int>(items->size())) return;
    // Cuts off deeper levels even when the index is unchanged, so highlighting an entry closes any
    // popup below it. The depth must already be on the path.
    g_view.sel.resize(depth + 1);
    if (g_view.sel[depth] == index) return;
    g_view.sel[depth] = index;
    const TMenuItem& item = (*items)[index];
    UINT flags = MF_HILITE | (item.popup ? MF_POPUP : 0) | (item.greyed ? MF_GRAYED : 0) |
                 (item.checked ? MF_CHECKED : 0) | (item.separator ? MF_SEPARATOR : 0);
    // A popup has no command id, so WM_MENUSELECT carries its position and MF_POPUP tells the
    // receiver which of the two it got.
    UINT idOrIndex = item.popup ? static_cast<UINT>(index) : item.id;
    SendMessage(g_view.hwnd, WM_MENUSELECT, MAKEWPARAM(idOrIndex, flags), g_view.menu);
}

// Opens the popup under the deepest highlighted entry, its first entry
// highlighted when the keyboard opened it.
void OpenDeepest(bool highlightFirst) {
    size_t depth = g_view.sel.size() - 1;
    const std::vector<TMenuItem>* items = Level(depth);
    int i = g_view.sel[depth];
    if (!items || i < 0 || !(*items)[i].popup) return;
    // The new level starts with nothing highlighted, and must exist before Select can work at
    // depth + 1.
    g_view.sel.push_back(-1);
    SendMessage(g_view.hwnd, WM_INITMENUPOPUP, 0, MAKELPARAM(i, 0));
    if (highlightFirst) {
        const auto& sub = (*items)[i].items;
        for (size_t k = 0; k < sub.size(); ++k)
            if (!sub[k].separator) {
                Select(depth + 1, static_cast<int>(k));
                break;
            }
    }
}

// What a click, Return or a mnemonic does to an entry: a popup opens, an enabled item is chosen
// and ends the loop. The command is merely recorded here; TrackMenuBar posts it.
void Activate(size_t depth, int index, bool keyboard) {
    const std::vector<TMenuItem>* items = Level(depth);
    if (!items || index < 0 || index >= static_cast<int>(items->size())) return;
    Select(depth, index);
    const TMenuItem& item = (*items)[index];
    if (item.separator) return;
    if (item.popup) {
        if (g_view.sel.size() == depth + 1) OpenDeepest(keyboard);
        return;
    }
    if (item.greyed) return;  // a greyed item closes nothing and chooses nothing
    g_chosen = item.id;
    g_done = true;
}

void Move(size_t depth, int step) {
    const std::vector<TMenuItem>* items = Level(depth);
    if (!items || items->empty()) return;
    int n = static_cast<int>(items->size());
    int i = g_view.sel[depth];
    // Bounded by the number of entries, so a list of separators cannot spin for ever. With four
    // entries and a separator at 2, down from 1 tries 2 and lands on 3; up from 0 gives (0 - 1 +
    // 4) % 4 = 3.
    for (int tries = 0; tries < n; ++tries) {
        // With nothing highlighted, down starts at the first entry and up at the last.
        i = i < 0 ? (step > 0 ? 0 : n - 1) : (i + step + n) % n;
        if (!(*items)[i].separator) break;
    }
    Select(depth, i);
}

void Key(UINT vk) {
    size_t deepest = g_view.sel.size() - 1;
    bool barOnly = deepest == 0;
    switch (vk) {
        case VK_ESCAPE:
            // Escape closes one level at a time, and the whole loop once just the bar is left.
            if (barOnly) g_done = true;
            else g_view.sel.pop_back();
            return;
        case VK_MENU:
        case VK_F10: g_done = true; return;
        case VK_LEFT:
        case VK_RIGHT: {
            int step = vk == VK_RIGHT ? 1 : -1;
            const std::vector<TMenuItem>* items = Level(deepest);
            int i = g_view.sel[deepest];
            // Right enters a popup entry inside an open popup. On a plain item it falls through
            // and moves along the bar instead.
            if (vk == VK_RIGHT && !barOnly && items && i >= 0 && (*items)[i].popup) {
                OpenDeepest(true);
                return;
            }
            // Left in a nested popup returns to its parent. From {1, 0, 2} it gives {1, 0}; the
            // next Left moves the bar to entry 0.
            if (vk == VK_LEFT && deepest > 1) {
                g_view.sel.pop_back();
                return;
            }
            // Remembered before the path is cut, so that moving along the bar opens the
            // neighbour's popup if one was open and otherwise just moves the highlight.
            bool wasOpen = !barOnly;
            g_view.sel.resize(1);
            Move(0, step);
            if (wasOpen) OpenDeepest(true);
            return;
        }
        case VK_UP:
        case VK_DOWN:
            if (barOnly) {
                OpenDeepest(true);
                return;
            }
            Move(deepest, vk == VK_DOWN ? 1 : -1);
            return;
        case VK_RETURN: {
            int i = g_view.sel[deepest];
            if (i >= 0) Activate(deepest, i, true);
            return;
        }
        default: break;
    }
    // A mnemonic chooses the entry of the deepest open level.
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) {
        const std::vector<TMenuItem>* items = Level(deepest);
        if (!items) return;
        for (size_t k = 0; k < items->size(); ++k)
            if (MenuMnemonic((*items)[k].text) == static_cast<char>(vk)) {
                Activate(deepest, static_cast<int>(k), true);
                return;
            }
    }
}

}  // namespace

const TMenuLoopView& MenuLoopView() { return g_view; }
bool MenuLoopActive() { return g_view.active; }

// Needs a level that is already open. With a popup open, moving over another bar entry switches to
// that entry's popup, with nothing highlighted in it.
void MenuLoopHover(int depth, int index) {
    if (!g_view.active || depth < 0 || static_cast<size_t>(depth) >= g_view.sel.size()) return;
    if (depth == 0 && g_view.sel.size() == 1) return;  // the bar alone follows clicks, not the mouse
    Select(static_cast<size_t>(depth), index);
    const std::vector<TMenuItem>* items = Level(depth);
    if (depth > 0 && items && index >= 0 && index < static_cast<int>(items->size()) && (*items)[index].popup &&
        g_view.sel.size() == static_cast<size_t>(depth) + 1)
        OpenDeepest(false);
    if (depth == 0 && g_view.sel.size() == 1) OpenDeepest(false);
}

void MenuLoopClick(int depth, int index) {
    if (!g_view.active || depth < 0 || static_cast<size_t>(depth) >= g_view.sel.size()) return;
    if (depth == 0 && g_view.sel[0] == index && g_view.sel.size() > 1) {
        g_done = true;  // a second click on the open entry closes the menu
        return;
    }
    // Closes the open popups before another bar entry is activated.
    if (depth == 0) g_view.sel.resize(1);
    Activate(static_cast<size_t>(depth), index, false);
}

void MenuLoopCancel() {
    if (g_view.active) g_done = true;
}

// Runs until a choice, a cancel, or the loss of the window or its menu, and does nothing if a loop
// is already active. The handlers it calls may alter the menu or destroy the window, hence the
// repeated checks.
void TrackMenuBar(HWND hwnd, int top, bool open) {
    if (g_view.active || !IsWindow(hwnd)) return;
    HMENU menu = GetMenu(hwnd);
    const std::vector<TMenuItem>* bar = GetMenuItems(menu);
    if (!bar || bar->empty()) return;
    // Starting from -1 makes the first Select differ from the current value, so WM_MENUSELECT is
    // sent even for entry 0.
    g_view = TMenuLoopView{true, hwnd, menu, {-1}};
    g_done = false;
    g_chosen = 0;
    SendMessage(hwnd, WM_ENTERMENULOOP, 0, 0);
    SendMessage(hwnd, WM_INITMENU, menu, 0);
    // The menu may have been changed or taken away by WM_INITMENU.
    bar = GetMenuItems(menu);
    if (IsWindow(hwnd) && GetMenu(hwnd) == menu && bar && !bar->empty()) {
        // A starting entry out of range is brought to the nearest one: 7 on a bar of three becomes
        // 2.
        Select(0, std::clamp(top, 0, static_cast<int>(bar->size()) - 1));
        if (open) OpenDeepest(false);
        DrawMenuBar(hwnd);
        while (!g_done) {
            if (!core::ModalLoopTurn() || !IsWindow(hwnd) || GetMenu(hwnd) != menu) break;
            MSG m;
            // Stops taking input as soon as the loop is done, so keys queued after the choice
            // remain for the program.
            while (!g_done && core::TakeInputMessage(&m)) {
                if (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) Key(static_cast<UINT>(m.wParam));
                else if ((m.message == WM_LBUTTONDOWN || m.message == WM_RBUTTONDOWN) && g_view.sel.size() > 0)
                    g_done = true;  // a click outside the menu, as the backend reports it
            }
            // Runs once per turn after the keys and may click or cancel; g_done is tested again so
            // that closing does not wait for events.
            if (g_turnHook) g_turnHook();
            if (g_done) break;
            if (auto fn = core::CurrentBackend().waitEvents) fn(10);
        }
    }
    // Cleared before the closing messages, so their handlers see MenuLoopActive as false.
    g_view.active = false;
    g_view.sel.clear();
    if (IsWindow(hwnd)) {
        SendMessage(hwnd, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
        SendMessage(hwnd, WM_EXITMENULOOP, 0, 0);
        DrawMenuBar(hwnd);
        // Posted rather than sent, so the command is handled after WM_EXITMENULOOP and outside
        // this loop.
        if (g_chosen) PostMessage(hwnd, WM_COMMAND, g_chosen, 0);
    }
    g_view = TMenuLoopView{};
}

// Enters no modal loop and leaves g_view alone. A popup, separator or greyed entry posts nothing,
// yet the closing WM_MENUSELECT is still sent.
void ChooseBarItem(HWND hwnd, int index) {
    if (g_view.active || !IsWindow(hwnd)) return;
    HMENU menu = GetMenu(hwnd);
    if (!GetMenuItems(menu)) return;
    SendMessage(hwnd, WM_INITMENU, menu, 0);
    // Fetched again because WM_INITMENU's handler may have greyed, removed or destroyed what was
    // there.
    const std::vector<TMenuItem>* bar = GetMenuItems(menu);
    if (bar && index >= 0 && index < static_cast<int>(bar->size())) {
        const TMenuItem& item = (*bar)[index];
        if (!item.popup && !item.separator && !item.greyed) PostMessage(hwnd, WM_COMMAND, item.id, 0);
    }
    SendMessage(hwnd, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
}

namespace core {
// The hook stays set across loops until it is replaced; null removes it.
void SetMenuLoopTurnHook(std::function<void()> hook) { g_turnHook = std::move(hook); }
}  // namespace core

}  // namespace platform
