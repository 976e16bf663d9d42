// Menus: the templates as loaded, changes by command id, and the modal menu
// loop through the headless backend's clicks and the queued keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/system/mainwindow.h"
#include "platform/headless.h"
#include "platform/menu.h"
#include "platform/message.h"
#include "platform/sjis.h"
#include "platform/window.h"
#include "tests/support/headless_fixture.h"

namespace {

using namespace platform;
namespace hl = platform::headless;

struct Logged {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
// Shared by Recorder and the tests, in order of arrival. SetUp empties it, and so does the key
// table before each row, because the tests look at its front, its back and its counts.
std::vector<Logged> g_log;
int g_timerTicks = 0;

// Keeps just the four menu messages, so that others arriving in between cannot disturb the order
// or the counts the tests check. A timer message is only counted, whatever its id.
int Recorder(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITMENU: case WM_MENUSELECT: case WM_COMMAND: case WM_INITMENUPOPUP:
        g_log.push_back({message, wParam, lParam});
        break;
    case WM_TIMER: ++g_timerTicks; break;
    default: break;
    }
    return 0;
}

class MenuTest : public testsupport::HeadlessTest {
protected:
    HWND w = nullptr;
    HMENU menu = 0;
    // The handler goes in before the window is made, and g_log is cleared a second time after
    // Drain. Whatever creating the window and setting the menu produced is then gone, and the
    // first entry a test sees comes from its own action.
    void SetUp() override {
        HeadlessTest::SetUp();
        g_log.clear();
        g_timerTicks = 0;
        engine::AddMessageHandler(Recorder);
        w = MakeMainWindow();
        menu = LoadMenu("SORVEK_MAIN");
        ASSERT_NE(menu, 0u);
        ASSERT_TRUE(SetMenu(w, menu));
        Drain();
        g_log.clear();
    }
    std::vector<UINT> Messages() const {
        std::vector<UINT> out;
        for (auto& l : g_log) out.push_back(l.message);
        return out;
    }
    // Takes the whole wParam, not its low word, so comparing with a bare id also requires the high
    // word to be zero.
    std::vector<UINT> Commands() const {
        std::vector<UINT> out;
        for (auto& l : g_log)
            if (l.message == WM_COMMAND) out.push_back(static_cast<UINT>(l.wParam));
        return out;
    }
};

// A popup counts only through what it holds, at any depth, and a separator counts as nothing. A
// command placed directly on the bar counts as one, so the total can be checked apart from the
// bar's length.
size_t CountItems(const std::vector<TMenuItem>& items) {
    size_t n = 0;
    for (auto& i : items) n += i.popup ? CountItems(i.items) : (i.separator ? 0 : 1);
    return n;
}

TEST_F(MenuTest, EveryTemplateLoadsWithItsBarAndItems) {
    struct Row {
        const char* name;
        size_t bar;    // entries on the bar
        size_t items;  // command items at every depth
    };
    const Row rows[] = {
        {"SORVEK_MAIN", 7, 26},   {"SORVEK_MAIN_KIVA", 8, 35},   {"SORVEK_MAIN_ROS", 7, 21},
        {"SORVEK_MAIN_DUV", 8, 18}, {"SORVEK_MAIN_QUARTO", 10, 20}, {"SORVEK_MAIN_NOCONFIG", 9, 24},
        {"SORVEK_MAIN_EXTRAMENU", 7, 25},
    };
    // Each menu is destroyed before the next is loaded, and its handle must stop being valid at
    // once. The fixture's own menu is a separate load and is not touched.
    for (const Row& row : rows) {
        HMENU m = LoadMenu(row.name);
        ASSERT_NE(m, 0u) << row.name;
        const auto* items = GetMenuItems(m);
        ASSERT_NE(items, nullptr);
        EXPECT_EQ(items->size(), row.bar) << row.name;
        EXPECT_EQ(CountItems(*items), row.items) << row.name;
        EXPECT_TRUE(DestroyMenu(m));
        EXPECT_FALSE(IsMenu(m));
    }
    EXPECT_EQ(LoadMenu("NO_SUCH_MENU"), 0u);
}

// The item text carries three things: the label, the mnemonic marked by an ampersand, and the
// shortcut after the tab. Each helper takes out its own part of the stored CP932 text, so the
// expected strings are converted from UTF-8 first.
TEST_F(MenuTest, LabelsShortcutsAndMnemonics) {
    const TMenuItem* save = FindMenuItem(menu, 40009);
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->text, Utf8ToCp932("セーブ(&S)\tF2"));
    EXPECT_EQ(MenuLabel(save->text), Utf8ToCp932("セーブ(S)"));
    EXPECT_EQ(MenuShortcut(save->text), "F2");
    EXPECT_EQ(MenuMnemonic(save->text), 'S');
    // A doubled ampersand is a literal one: it shows as a single "&" and gives no mnemonic. A key
    // named in brackets without an ampersand, as in the F7 label below, gives none either.
    EXPECT_EQ(MenuLabel("A&&B"), "A&B");
    EXPECT_EQ(MenuMnemonic("A&&B"), 0);
    EXPECT_EQ(MenuMnemonic(Utf8ToCp932("既読スキップ(F7)")), 0);
    const auto* bar = GetMenuItems(menu);
    EXPECT_EQ((*bar)[0].text, Utf8ToCp932("ファイル/設定(&F)"));
    EXPECT_TRUE((*bar)[1].items[3].popup) << "the movie settings are a popup inside the screen popup";
}

// QUARTO has save and load both in its file popup and on the bar.
TEST_F(MenuTest, ChangesReachEveryItemWithTheId) {
    HMENU q = LoadMenu("SORVEK_MAIN_QUARTO");
    // The result is the state before the call, so the first call reports 0 and the same call again
    // reports MF_GRAYED. An id that is not in the menu, or a zero menu, gives -1.
    EXPECT_EQ(EnableMenuItem(q, 40009, MF_GRAYED), 0);
    EXPECT_EQ(EnableMenuItem(q, 40009, MF_GRAYED), static_cast<int>(MF_GRAYED));
    int greyed = 0;
    // A std::function rather than a plain auto lambda, because the walk has to call itself for
    // nested popups.
    std::function<void(const std::vector<TMenuItem>&)> walk = [&](const std::vector<TMenuItem>& items) {
        for (auto& i : items) {
            if (i.popup) walk(i.items);
            else if (i.id == 40009 && i.greyed) ++greyed;
        }
    };
    walk(*GetMenuItems(q));
    EXPECT_EQ(greyed, 2);
    EXPECT_EQ(CheckMenuItem(q, 40010, MF_CHECKED), 0);
    EXPECT_EQ(CheckMenuItem(q, 40010, MF_UNCHECKED), static_cast<int>(MF_CHECKED));
    // One call must remove every item with the id: the search afterwards finds none, and a second
    // deletion has nothing left to remove.
    EXPECT_TRUE(DeleteMenu(q, 40010));
    EXPECT_EQ(FindMenuItem(q, 40010), nullptr);
    EXPECT_FALSE(DeleteMenu(q, 40010));
    EXPECT_EQ(EnableMenuItem(q, 40010, MF_GRAYED), -1);
    EXPECT_EQ(EnableMenuItem(0, 40009, MF_GRAYED), -1);
    DestroyMenu(q);
}

// The band takes its height out of the client area, so removing the menu must make the client
// rectangle taller. Setting the same handle again must work, which shows that taking a menu off
// the window does not destroy it.
TEST_F(MenuTest, SetMenuZeroTakesTheBandAway) {
    int before = 0;
    RECT r;
    GetClientRect(w, &r);
    before = r.bottom;
    EXPECT_TRUE(HasMenuBand(w));
    EXPECT_TRUE(SetMenu(w, 0));
    EXPECT_FALSE(HasMenuBand(w));
    EXPECT_EQ(GetMenu(w), 0u);
    GetClientRect(w, &r);
    EXPECT_GT(r.bottom, before);
    EXPECT_TRUE(SetMenu(w, menu));
    EXPECT_EQ(GetMenu(w), menu);
    // A handle that names no menu is refused; only 0 means "no menu".
    EXPECT_FALSE(SetMenu(w, 999));
}

// Follows one choice through the log: WM_INITMENU once and first, the highlights, the closing
// WM_MENUSELECT, and the command last. Drain is needed because the command is posted and does not
// arrive during the loop.
TEST_F(MenuTest, ChosenItemSendsTheMenuMessagesThenPostsTheCommand) {
    ASSERT_TRUE(hl::ChooseMenu(40053));  // screen popup -> movie popup -> item
    Drain();
    ASSERT_GE(g_log.size(), 5u);
    EXPECT_EQ(g_log.front().message, WM_INITMENU);
    EXPECT_EQ(static_cast<HMENU>(g_log.front().wParam), menu);
    EXPECT_EQ(std::count_if(g_log.begin(), g_log.end(), [](auto& l) { return l.message == WM_INITMENU; }), 1);
    // The last highlight is the item itself, then the close, then the command.
    auto closing = std::find_if(g_log.begin(), g_log.end(),
                                [](auto& l) { return l.message == WM_MENUSELECT && l.lParam == 0; });
    ASSERT_NE(closing, g_log.end());
    // The close is a WM_MENUSELECT with 0xFFFF in the high word and a zero lParam. The zero lParam
    // is what the search above goes by.
    EXPECT_EQ(HIWORD(closing->wParam), 0xFFFF);
    // Stepping back one entry stays inside the log because WM_INITMENU comes before the close.
    auto last = closing - 1;
    EXPECT_EQ(last->message, WM_MENUSELECT);
    EXPECT_EQ(LOWORD(last->wParam), 40053);
    EXPECT_EQ(Commands(), std::vector<UINT>{40053});
    EXPECT_EQ(g_log.back().message, WM_COMMAND);
    EXPECT_FALSE(MenuLoopActive());
}

// The click itself succeeds, so ChooseMenu returns true; it is the missing WM_COMMAND that shows
// the item was grey. ChooseMenu returns false only for the id that is in no menu here.
TEST_F(MenuTest, GreyedItemClosesTheMenuWithoutACommand) {
    EnableMenuItem(menu, 40009, MF_GRAYED);
    ASSERT_TRUE(hl::ChooseMenu(40009));
    Drain();
    EXPECT_TRUE(Commands().empty());
    EXPECT_FALSE(MenuLoopActive());
    EXPECT_FALSE(hl::ChooseMenu(12345));
}

// This id sits directly on the bar, so there is no popup to open first, yet the loop still
// announces itself with WM_INITMENU.
TEST_F(MenuTest, ItemOnTheBarIsChosenByItsClick) {
    ASSERT_TRUE(hl::ChooseMenu(40014));
    Drain();
    EXPECT_EQ(Messages().front(), WM_INITMENU);
    EXPECT_EQ(Commands(), std::vector<UINT>{40014});
}

// Each row queues all its keys before Drain runs. The first key opens the menu loop, which then
// takes the remaining ones from the queue. The expected list is empty where the keys back out, and
// in the last row the final Return comes after the menu has closed and must choose nothing.
TEST_F(MenuTest, KeysDriveTheLoop) {
    struct Row {
        const char* name;
        std::function<void()> keys;
        std::vector<UINT> commands;
    };
    const Row rows[] = {
        {"Alt, Down, Return: the first item", [] { hl::KeyPress(VK_MENU); hl::KeyPress(VK_DOWN); hl::KeyPress(VK_RETURN); }, {40009}},
        {"F10, Right, Down, Down, Return", [] { hl::KeyPress(VK_F10); hl::KeyPress(VK_RIGHT); hl::KeyPress(VK_DOWN); hl::KeyPress(VK_DOWN); hl::KeyPress(VK_RETURN); }, {40003}},
        {"Alt+F then the mnemonic X", [] { hl::Chord({VK_MENU}, 'F'); hl::KeyPress('X'); }, {40001}},
        {"Alt+S, M opens the movie popup, then M", [] { hl::Chord({VK_MENU}, 'S'); hl::KeyPress('S'); hl::KeyPress('M'); }, {40052}},
        {"Alt then Escape chooses nothing", [] { hl::KeyPress(VK_MENU); hl::KeyPress(VK_ESCAPE); }, {}},
        {"Up wraps past the separators", [] { hl::KeyPress(VK_MENU); hl::KeyPress(VK_DOWN); hl::KeyPress(VK_UP); hl::KeyPress(VK_RETURN); }, {40001}},
        {"Escape closes the popup, the second the bar", [] { hl::Chord({VK_MENU}, 'F'); hl::KeyPress(VK_ESCAPE); hl::KeyPress(VK_ESCAPE); hl::KeyPress(VK_RETURN); }, {}},
    };
    for (const Row& row : rows) {
        // The rows share one window and one log, so without this the commands and closings of
        // earlier rows would count again.
        g_log.clear();
        row.keys();
        Drain();
        EXPECT_EQ(Commands(), row.commands) << row.name;
        EXPECT_FALSE(MenuLoopActive()) << row.name;
        auto closings = std::count_if(g_log.begin(), g_log.end(),
                                      [](auto& l) { return l.message == WM_MENUSELECT && l.lParam == 0; });
        // One closing message for each run of the loop, whether it ended by a choice or by Escape,
        // and also when a popup was closed before the bar.
        EXPECT_EQ(closings, 1) << row.name;
    }
}

// The hook runs on each turn of the loop and moves the fake clock 20 ms, twice the timer's
// interval. Five turns make 100 ms, of which at least three ticks must reach the window. The
// cancel on the fifth turn is what ends the loop, as no key or click is queued.
TEST_F(MenuTest, TimersGoOnWhileTheMenuIsOpen) {
    SetTimer(w, 77, 10);
    int turns = 0;
    hl::SetMenuLoopHook([&] {
        hl::AdvanceTime(20);
        if (++turns == 5) MenuLoopCancel();
    });
    TrackMenuBar(w, 0, true);
    EXPECT_GE(g_timerTicks, 3);
    EXPECT_FALSE(MenuLoopActive());
    // The hook refers to the local turn counter, so it must be removed before the test returns.
    hl::SetMenuLoopHook(nullptr);
}

}  // namespace
