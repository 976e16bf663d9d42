// Menu trees: the templates parsed once, live menus in a table of ids, the
// changes by command id, and the window's attached menu.
#include "platform/menu.h"

#include <cctype>
#include <map>
#include <memory>

#include "platform/core.h"
#include "platform/sjis.h"
#include "platform/window.h"
#include "resources/menus.h"

namespace platform {

namespace {

using Items = std::vector<TMenuItem>;

std::map<std::string, Items, std::less<>>& Templates() {
    static std::map<std::string, Items, std::less<>> templates = [] {
        std::map<std::string, Items, std::less<>> out;
        std::string_view text = resources::kMenuTemplates;
        Items* menu = nullptr;
        // The open popups along the current line's path, by depth.
        std::vector<Items*> levels;
        size_t pos = 0;
        while (pos < text.size()) {
            size_t end = text.find('\n', pos);
            if (end == std::string_view::npos) end = text.size();
            std::string_view line = text.substr(pos, end - pos);
            pos = end + 1;
            size_t depth = 0;
            while (depth < line.size() && line[depth] == ' ') ++depth;
            line.remove_prefix(depth);
            if (line.empty()) continue;
            if (line.starts_with("MENU ")) {
                // Map nodes do not move, so this pointer stays good as more templates are added. A
                // repeated name continues the earlier tree.
                menu = &out[std::string(line.substr(5))];
                levels = {menu};
                continue;
            }
            // An entry before the first MENU line, or deeper than the open popups allow, is
            // dropped.
            if (!menu || depth >= levels.size()) continue;
            // Closes the popups below this depth. It must come before the push_back, which may
            // move the entries and leave pointers to their child lists dangling.
            levels.resize(depth + 1);
            TMenuItem item;
            if (line == "-") {
                item.separator = true;
            } else if (line.starts_with("P ")) {
                item.popup = true;
                item.text = Utf8ToCp932(line.substr(2));
            } else if (line.starts_with("I ")) {
                line.remove_prefix(2);
                size_t blank = line.find(' ');
                if (blank == std::string_view::npos) continue;
                item.id = static_cast<UINT>(std::stoul(std::string(line.substr(0, blank))));
                std::string label(line.substr(blank + 1));
                // The template spells a tab as a backslash and a t; MenuLabel and MenuShortcut
                // split at the real tab character.
                for (size_t t; (t = label.find("\\t")) != std::string::npos;) label.replace(t, 2, "\t");
                item.text = Utf8ToCp932(label);
            } else {
                continue;
            }
            levels[depth]->push_back(std::move(item));
            // After "P &File" at depth 0, levels holds the bar and File's list, so a line indented
            // by one space goes into File. Another depth 0 line then cuts levels back to the bar.
            if (levels[depth]->back().popup) levels.push_back(&levels[depth]->back().items);
        }
        return out;
    }();
    return templates;
}

struct Menu {
    Items items;
};
std::map<HMENU, std::unique_ptr<Menu>> g_menus;
HMENU g_nextMenu = 1;

Menu* Find(HMENU menu) {
    auto it = g_menus.find(menu);
    return it == g_menus.end() ? nullptr : it->second.get();
}

// Recurses into popups but never matches a popup itself. The same fn is passed down by reference,
// so state it captures covers the whole tree.
template <typename Fn>
void EachWithId(Items& items, UINT id, Fn&& fn) {
    for (auto& item : items) {
        if (item.popup) EachWithId(item.items, id, fn);
        else if (!item.separator && item.id == id) fn(item);
    }
}

bool EraseWithId(Items& items, UINT id) {
    bool found = false;
    for (auto it = items.begin(); it != items.end();) {
        if (it->popup) {
            // No early exit, so every duplicate is removed at any depth. A popup stays even when
            // its last entry goes.
            found |= EraseWithId(it->items, id);
            ++it;
        } else if (!it->separator && it->id == id) {
            it = items.erase(it);
            found = true;
        } else {
            ++it;
        }
    }
    return found;
}

// Searches depth first in display order: an item inside the first popup is found before one
// standing later on the bar.
const TMenuItem* FindIn(const Items& items, UINT id) {
    for (const auto& item : items) {
        if (item.popup) {
            if (const TMenuItem* f = FindIn(item.items, id)) return f;
        } else if (!item.separator && item.id == id) {
            return &item;
        }
    }
    return nullptr;
}

}  // namespace

// Each call makes a deep copy, so changes to one live menu touch neither the template nor other
// menus loaded from it.
HMENU LoadMenu(std::string_view name) {
    auto& templates = Templates();
    auto it = templates.find(name);
    if (it == templates.end()) return 0;
    HMENU id = g_nextMenu++;
    // 0 means no menu, so the counter skips it on wrapping.
    if (g_nextMenu == 0) g_nextMenu = 1;
    g_menus[id] = std::make_unique<Menu>(Menu{it->second});
    return id;
}

// Windows are detached while the handle is still live, so each one loses its band and is redrawn
// before the tree goes.
bool DestroyMenu(HMENU menu) {
    if (!Find(menu)) return false;
    for (auto& w : core::Windows())
        if (w->menu == menu) SetMenu(w.get(), 0);
    g_menus.erase(menu);
    return true;
}

bool IsMenu(HMENU menu) { return Find(menu) != nullptr; }

// The menu previously attached is not destroyed; its handle stays live for the caller.
bool SetMenu(HWND hwnd, HMENU menu) {
    if (!IsWindow(hwnd) || (menu && !Find(menu))) return false;
    hwnd->menu = menu;
    SetMenuBand(hwnd, menu != 0);
    DrawMenuBar(hwnd);
    return true;
}

// Also answers 0 when the window's stored handle no longer names a live menu.
HMENU GetMenu(HWND hwnd) {
    if (!IsWindow(hwnd) || !Find(hwnd->menu)) return 0;
    return hwnd->menu;
}

// The flags are ignored: id is a command id, not a position. Item pointers obtained earlier may be
// invalid afterwards, and the band is not redrawn here.
bool DeleteMenu(HMENU menu, UINT id, UINT) {
    Menu* m = Find(menu);
    return m && EraseWithId(m->items, id);
}

int EnableMenuItem(HMENU menu, UINT id, UINT flags) {
    Menu* m = Find(menu);
    if (!m) return -1;
    int previous = -1;
    EachWithId(m->items, id, [&](TMenuItem& item) {
        // Only the first match sets the answer, but all are changed. If the first of two items is
        // greyed and the second enabled, MF_ENABLED returns MF_GRAYED and leaves both enabled.
        if (previous < 0) previous = item.greyed ? static_cast<int>(MF_GRAYED) : 0;
        item.greyed = (flags & (MF_GRAYED | MF_DISABLED)) != 0;
    });
    return previous;
}

int CheckMenuItem(HMENU menu, UINT id, UINT flags) {
    Menu* m = Find(menu);
    if (!m) return -1;
    int previous = -1;
    EachWithId(m->items, id, [&](TMenuItem& item) {
        if (previous < 0) previous = item.checked ? static_cast<int>(MF_CHECKED) : 0;
        item.checked = (flags & MF_CHECKED) != 0;
    });
    return previous;
}

bool DrawMenuBar(HWND hwnd) {
    if (!IsWindow(hwnd)) return false;
    if (auto fn = core::CurrentBackend().windowChanged) fn(hwnd);
    return true;
}

// The list belongs to the menu: the pointer lasts until DestroyMenu or ForgetAllMenus.
const std::vector<TMenuItem>* GetMenuItems(HMENU menu) {
    Menu* m = Find(menu);
    return m ? &m->items : nullptr;
}

const TMenuItem* FindMenuItem(HMENU menu, UINT id) {
    Menu* m = Find(menu);
    return m ? FindIn(m->items, id) : nullptr;
}

// "Cut && &Paste\tCtrl+V" gives "Cut & Paste". Stepping by CharLength copies double-byte
// characters whole, and a lone "&" at the end is dropped.
std::string MenuLabel(std::string_view text) {
    std::string out;
    size_t tab = text.find('\t');
    std::string_view label = text.substr(0, tab);
    for (size_t i = 0; i < label.size(); i += CharLength(label, i)) {
        size_t n = CharLength(label, i);
        if (label[i] == '&') {
            if (i + 1 < label.size() && label[i + 1] == '&') {
                out.push_back('&');
                ++i;
            }
            continue;
        }
        out.append(label.substr(i, n));
    }
    return out;
}

std::string MenuShortcut(std::string_view text) {
    size_t tab = text.find('\t');
    return tab == std::string_view::npos ? std::string() : std::string(text.substr(tab + 1));
}

char MenuMnemonic(std::string_view text) {
    size_t tab = text.find('\t');
    std::string_view label = text.substr(0, tab);
    for (size_t i = 0; i < label.size(); i += CharLength(label, i)) {
        if (label[i] != '&' || i + 1 >= label.size()) continue;
        if (label[i + 1] == '&') {
            // Skips the second half of "&&", which would otherwise be taken for a mark of its own:
            // "A&&B &c" gives 'C', not 'B'.
            ++i;
            continue;
        }
        // The unsigned value keeps toupper within its valid range; a lead byte of a double-byte
        // character gives no mnemonic.
        unsigned char c = static_cast<unsigned char>(label[i + 1]);
        return c < 0x80 ? static_cast<char>(std::toupper(c)) : 0;
    }
    return 0;
}

namespace core {
// Drops every live menu and the turn hook and restarts the ids, while the parsed templates are
// kept.
void ForgetAllMenus() {
    g_menus.clear();
    SetMenuLoopTurnHook(nullptr);
    g_nextMenu = 1;
}
}  // namespace core

}  // namespace platform
