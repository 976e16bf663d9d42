// Menus with the Win32 shape: trees loaded from the program's templates,
// attached to a window's menu band, changed by command id, and the modal
// menu loop that the band's click, Alt or F10 runs. Texts are CP932.
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32_types.h"

namespace platform {

// A menu handle: a nonzero id, checked against the live menus.
using HMENU = uint32_t;

constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_ENABLED = 0x0000;
constexpr UINT MF_UNCHECKED = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;
constexpr UINT MF_CHECKED = 0x0008;
constexpr UINT MF_POPUP = 0x0010;
constexpr UINT MF_HILITE = 0x0080;
constexpr UINT MF_SEPARATOR = 0x0800;

struct TMenuItem {
    UINT id = 0;               // 0 for popups and separators
    std::string text;          // CP932, "\t" before the shortcut, "&" mnemonic
    bool separator = false;
    bool popup = false;
    bool greyed = false;
    bool checked = false;
    std::vector<TMenuItem> items;  // a popup's entries
};

// A copy of the named template, or 0 when there is none.
HMENU LoadMenu(std::string_view name);
bool DestroyMenu(HMENU menu);
bool IsMenu(HMENU menu);
// Attaches the menu to the window's band; 0 detaches it and the band goes.
bool SetMenu(HWND hwnd, HMENU menu);
HMENU GetMenu(HWND hwnd);
// Each acts on every item with the command id, at any depth. Delete answers
// whether one was found; Enable and Check answer the first item's previous
// state (MF_GRAYED / MF_CHECKED) or -1 when none has the id.
bool DeleteMenu(HMENU menu, UINT id, UINT flags = MF_BYCOMMAND);
int EnableMenuItem(HMENU menu, UINT id, UINT flags);
int CheckMenuItem(HMENU menu, UINT id, UINT flags);
bool DrawMenuBar(HWND hwnd);
// The tree, for the backends and tests; null for a dead handle.
const std::vector<TMenuItem>* GetMenuItems(HMENU menu);
// The first item with the id, or null.
const TMenuItem* FindMenuItem(HMENU menu, UINT id);

// The label without the shortcut and with "&" marks taken out ("&&" is an
// ampersand), the shortcut text, and the mnemonic (upper-cased ASCII, 0 none).
std::string MenuLabel(std::string_view text);
std::string MenuShortcut(std::string_view text);
char MenuMnemonic(std::string_view text);

// The modal menu loop on the window's menu: WM_INITMENU once, WM_MENUSELECT
// for every highlighted entry, on closing WM_MENUSELECT with 0xFFFF in the
// high word and no menu; a chosen enabled item posts WM_COMMAND(id). Keys
// queued while it runs drive it (arrows, Return, Escape, mnemonics, Alt and
// F10 close it); other input is swallowed, as a menu does. Posted messages,
// paint and timers go on. `top` is the bar entry to start on, `open` whether
// its popup opens at once (a click) or the bar is only highlighted (Alt).
void TrackMenuBar(HWND hwnd, int top, bool open);

// An item standing on the bar itself, chosen by its click or mnemonic:
// WM_INITMENU brings it up to date, then it is chosen unless greyed.
void ChooseBarItem(HWND hwnd, int index);

// What the loop shows, for the backends that draw it.
struct TMenuLoopView {
    bool active = false;
    HWND hwnd = nullptr;
    HMENU menu = 0;
    // The highlighted index on the bar and in each open popup (-1 none); a
    // popup at depth k + 1 is open when sel has more than k + 1 entries.
    std::vector<int> sel;
};
const TMenuLoopView& MenuLoopView();
bool MenuLoopActive();
// Mouse over an entry at a depth (0 the bar), and a click on it; a click
// outside every menu closes the loop.
void MenuLoopHover(int depth, int index);
void MenuLoopClick(int depth, int index);
void MenuLoopCancel();

}  // namespace platform
