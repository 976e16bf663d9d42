// Input as Windows delivers it: key messages and their lParam bits, the
// system-key rules and the default procedure's reactions, key state, mouse,
// wheel, double clicks, drops, focus and the user's window changes.
#include <gtest/gtest.h>

#include "engine/system/mainwindow.h"
#include "platform/cursor.h"
#include "platform/headless.h"
#include "platform/message.h"
#include "platform/paint.h"
#include "platform/window.h"
#include "tests/support/headless_fixture.h"

namespace {

using namespace platform;
namespace hl = platform::headless;

// Injects input through the headless backend, pumps the engine's message loop and checks what
// reaches a handler in the main window's chain. LogHandler appends selected messages to the shared
// g_log, which the fixture empties after start-up so that a test begins with a clean record.
// Injected clicks and keys wait in the queue until PumpMessages takes them, so a test injects,
// pumps and then reads the log, clearing it between steps. Key state, cursor, focus and client
// size are read back through the platform calls as well.
struct Logged {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
std::vector<Logged> g_log;
// While true, LogHandler claims WM_CLOSE and the window outlives a close request. SetUp sets it
// again for each test.
bool g_claimClose = true;

// The tests compare whole message sequences, so anything not listed here, such as painting, is
// kept out of the log. The two bare numbers are the ones the raw-message test sends.
bool Interesting(UINT m) {
    switch (m) {
        case WM_KEYDOWN: case WM_KEYUP: case WM_SYSKEYDOWN: case WM_SYSKEYUP: case WM_CHAR: case WM_SYSCHAR:
        case WM_SYSCOMMAND: case WM_CLOSE: case WM_MOUSEMOVE: case WM_LBUTTONDOWN: case WM_LBUTTONUP:
        case WM_LBUTTONDBLCLK: case WM_RBUTTONDOWN: case WM_RBUTTONUP: case WM_RBUTTONDBLCLK: case WM_MBUTTONDOWN:
        case WM_MBUTTONUP: case WM_MOUSEWHEEL: case WM_SETFOCUS: case WM_KILLFOCUS: case WM_ACTIVATE: case WM_SIZE:
        case WM_DROPFILES: case WM_MOUSELEAVE: case 0x9002: case 0xA00B: return true;
        default: return false;
    }
}

// Returning 0 passes the message on, so the default procedure can still turn a released Alt into
// WM_SYSCOMMAND. Returning 1 ends its journey here.
int LogHandler(HWND, UINT m, WPARAM wp, LPARAM lp) {
    if (Interesting(m)) g_log.push_back({m, wp, lp});
    if (m == WM_CLOSE && g_claimClose) return 1;
    return 0;
}

class InputTest : public testsupport::HeadlessTest {
protected:
    HWND w = nullptr;
    void SetUp() override {
        HeadlessTest::SetUp();
        w = MakeMainWindow(640, 480);
        engine::AddMessageHandler(LogHandler);
        g_claimClose = true;
        // Pumping with the handler already installed drains the messages left from creating the
        // window; the clear then discards what they logged.
        engine::PumpMessages();
        g_log.clear();
    }
    // Message numbers of the log, after pumping.
    std::vector<UINT> Pumped() {
        // The log is not cleared here, so a second call also returns the messages of the first
        // unless the test empties g_log in between.
        engine::PumpMessages();
        std::vector<UINT> out;
        for (auto& l : g_log) out.push_back(l.message);
        return out;
    }
};

TEST_F(InputTest, KeysArriveAsWindowsSendsThem) {
    struct Row {
        const char* name;
        std::function<void()> inject;
        std::vector<std::pair<UINT, WPARAM>> expected;
    };
    // The Alt rows depend on what happens between press and release: Alt alone ends in SC_KEYMENU,
    // while Alt+Enter does not because another key came in between. With Ctrl held too, the
    // messages are the plain WM_KEY ones, and X gives the control character 'X' & 0x1F = 0x18.
    const Row rows[] = {
        {"letter", [] { hl::KeyPress('A'); }, {{WM_KEYDOWN, 'A'}, {WM_CHAR, 'a'}, {WM_KEYUP, 'A'}}},
        {"Alt+F4 (the default procedure closes)", [] { hl::Chord({VK_MENU}, VK_F4); },
         {{WM_SYSKEYDOWN, VK_MENU}, {WM_SYSKEYDOWN, VK_F4}, {WM_SYSCOMMAND, SC_CLOSE}, {WM_CLOSE, 0},
          {WM_SYSKEYUP, VK_F4}, {WM_SYSKEYUP, VK_MENU}}},
        {"Alt alone enters the menu", [] { hl::KeyPress(VK_MENU); },
         {{WM_SYSKEYDOWN, VK_MENU}, {WM_SYSKEYUP, VK_MENU}, {WM_SYSCOMMAND, SC_KEYMENU}}},
        {"F10 is a system key", [] { hl::KeyPress(VK_F10); },
         {{WM_SYSKEYDOWN, VK_F10}, {WM_SYSKEYUP, VK_F10}, {WM_SYSCOMMAND, SC_KEYMENU}}},
        {"Alt+Enter", [] { hl::Chord({VK_MENU}, VK_RETURN); },
         {{WM_SYSKEYDOWN, VK_MENU}, {WM_SYSKEYDOWN, VK_RETURN}, {WM_SYSCHAR, '\r'}, {WM_SYSKEYUP, VK_RETURN},
          {WM_SYSKEYUP, VK_MENU}}},
        {"Ctrl+Alt+X stays plain", [] { hl::Chord({VK_CONTROL, VK_MENU}, 'X'); },
         {{WM_KEYDOWN, VK_CONTROL}, {WM_KEYDOWN, VK_MENU}, {WM_KEYDOWN, 'X'}, {WM_CHAR, 0x18}, {WM_KEYUP, 'X'},
          {WM_KEYUP, VK_MENU}, {WM_KEYUP, VK_CONTROL}}},
        {"Shift+Tab", [] { hl::Chord({VK_SHIFT}, VK_TAB); },
         {{WM_KEYDOWN, VK_SHIFT}, {WM_KEYDOWN, VK_TAB}, {WM_CHAR, '\t'}, {WM_KEYUP, VK_TAB}, {WM_KEYUP, VK_SHIFT}}},
        {"left shift is reported as Shift", [] { hl::KeyPress(VK_LSHIFT); }, {{WM_KEYDOWN, VK_SHIFT}, {WM_KEYUP, VK_SHIFT}}},
        {"function key and keypad", [] { hl::KeyPress(VK_F5); hl::KeyPress(VK_NUMPAD0 + 7); },
         {{WM_KEYDOWN, VK_F5}, {WM_KEYUP, VK_F5}, {WM_KEYDOWN, 0x67}, {WM_CHAR, '7'}, {WM_KEYUP, 0x67}}},
    };
    for (const Row& row : rows) {
        g_log.clear();
        // All rows share one window, so the Alt+F4 row relies on g_claimClose; without it the
        // window would be closed before the later rows run.
        row.inject();
        engine::PumpMessages();
        std::vector<std::pair<UINT, WPARAM>> got;
        for (auto& l : g_log) got.push_back({l.message, l.wParam});
        EXPECT_EQ(got, row.expected) << row.name;
    }
}

TEST_F(InputTest, KeyLParamBits) {
    hl::KeyDown('Z');
    hl::KeyDown('Z');  // auto-repeat
    hl::KeyUp('Z');
    hl::Chord({VK_MENU}, 'S');
    engine::PumpMessages();
    std::vector<Logged> keys;
    for (auto& l : g_log)
        if (l.message != WM_CHAR && l.message != WM_SYSCHAR) keys.push_back(l);
    // Z down, Z again, Z up, Alt down, S down, S up, Alt up. The assertion stops the test before a
    // shorter log could be indexed out of range.
    ASSERT_EQ(keys.size(), 7u);
    // Keeps the repeat count (bits 0-15), context code (29), previous state (30) and transition
    // (31), and drops the scan code and extended flag. 0xE0000001 thus reads as one release of a
    // key that was down, with Alt held.
    auto bits = [](LPARAM lp) { return static_cast<uint32_t>(lp) & 0xE000FFFFu; };
    EXPECT_EQ(bits(keys[0].lParam), 0x00000001u);  // first down
    EXPECT_EQ(bits(keys[1].lParam), 0x40000001u);  // repeat: previous state down
    EXPECT_EQ(bits(keys[2].lParam), 0xC0000001u);  // up
    EXPECT_EQ(bits(keys[3].lParam), 0x20000001u);  // Alt down: context code
    EXPECT_EQ(keys[4].message, WM_SYSKEYDOWN);
    EXPECT_EQ(bits(keys[4].lParam), 0x20000001u);
    EXPECT_EQ(bits(keys[5].lParam), 0xE0000001u);  // S up with Alt held
    EXPECT_EQ(keys[6].message, WM_SYSKEYUP);
}

TEST_F(InputTest, CloseButtonAsksTheWindowAndNeverQuits) {
    hl::CloseButton();
    EXPECT_EQ(Pumped(), (std::vector<UINT>{WM_SYSCOMMAND, WM_CLOSE}));
    EXPECT_TRUE(IsWindow(w));
    // PM_NOREMOVE with a range of just WM_QUIT looks for a quit request without disturbing the
    // queue.
    MSG m;
    EXPECT_FALSE(PeekMessage(&m, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE));
}

TEST_F(InputTest, RawMessagesGoThroughTheChain) {
    hl::RawMessage(0x9002, 0, 0);
    hl::RawMessage(0xA00B, 1, 2);
    EXPECT_EQ(Pumped(), (std::vector<UINT>{0x9002, 0xA00B}));
    EXPECT_EQ(g_log[1].wParam, 1u);
    EXPECT_EQ(g_log[1].lParam, 2);
}

TEST_F(InputTest, KeyStateFollowsTakenMessagesAsyncStateFollowsInput) {
    hl::KeyDown(VK_SHIFT);
    // The down state is the top bit of a signed 16-bit result, so a held key reads as negative;
    // the toggle state is bit 0.
    EXPECT_LT(GetAsyncKeyState(VK_SHIFT), 0);
    EXPECT_GE(GetKeyState(VK_SHIFT), 0);  // not yet taken
    engine::PumpMessages();
    EXPECT_LT(GetKeyState(VK_SHIFT), 0);
    hl::KeyUp(VK_SHIFT);
    engine::PumpMessages();
    EXPECT_GE(GetKeyState(VK_SHIFT), 0);
    // Caps Lock toggles on each press.
    EXPECT_EQ(GetKeyState(VK_CAPITAL) & 1, 0);
    hl::KeyPress(VK_CAPITAL);
    engine::PumpMessages();
    EXPECT_EQ(GetKeyState(VK_CAPITAL) & 1, 1);
    // The second press comes through keybd_event instead of the headless calls, and must flip the
    // same toggle back to 0.
    keybd_event(VK_CAPITAL, 0, 0, 0);
    keybd_event(VK_CAPITAL, 0, KEYEVENTF_KEYUP, 0);
    engine::PumpMessages();
    EXPECT_EQ(GetKeyState(VK_CAPITAL) & 1, 0);
}

TEST_F(InputTest, DoubleClicks) {
    struct Row {
        const char* name;
        uint32_t gapMs;
        int dx;
        UINT second;
    };
    const Row rows[] = {
        {"quick, same place", 100, 0, WM_LBUTTONDBLCLK},
        {"quick, 2 px away", 100, 2, WM_LBUTTONDBLCLK},
        {"quick, 3 px away", 100, 3, WM_LBUTTONDOWN},
        {"slow", 500, 0, WM_LBUTTONDOWN},
    };
    for (const Row& row : rows) {
        // Moves the clock well past the double-click time, so a row's first click cannot pair with
        // the last click of the row before.
        hl::AdvanceTime(2000);
        hl::Click(0, 10, 10);
        hl::AdvanceTime(row.gapMs);
        hl::Click(0, 10 + row.dx, 10);
        // This row's clicks are still queued, so clearing now removes only what earlier rows
        // logged.
        g_log.clear();
        auto got = Pumped();
        EXPECT_EQ(got, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, row.second, WM_LBUTTONUP})) << row.name;
    }
    // A third quick click starts afresh.
    hl::AdvanceTime(2000);
    // Button 1 is the right one. The second click completes a double click and uses up the pair,
    // so the third is a plain WM_RBUTTONDOWN, not another double.
    hl::Click(1, 5, 5);
    hl::Click(1, 5, 5);
    hl::Click(1, 5, 5);
    g_log.clear();
    EXPECT_EQ(Pumped(), (std::vector<UINT>{WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK, WM_RBUTTONUP,
                                           WM_RBUTTONDOWN, WM_RBUTTONUP}));
}

TEST_F(InputTest, MouseAndWheelParameters) {
    hl::MouseMove(-3, 470);
    hl::MouseButton(0, true, 20, 30);
    hl::Wheel(-WHEEL_DELTA, 20, 30);
    hl::MouseButton(0, false, 20, 30);
    engine::PumpMessages();
    ASSERT_EQ(g_log.size(), 4u);
    // The coordinates are packed as 16-bit halves, so a position left of the client area needs the
    // sign-extending macro; read as unsigned, -3 would be 65533.
    EXPECT_EQ(GET_X_LPARAM(g_log[0].lParam), -3);
    EXPECT_EQ(GET_Y_LPARAM(g_log[0].lParam), 470);
    EXPECT_EQ(g_log[1].wParam & MK_LBUTTON, MK_LBUTTON);
    EXPECT_EQ(g_log[2].message, WM_MOUSEWHEEL);
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(g_log[2].wParam), -WHEEL_DELTA);
    POINT screen{20, 30};
    // The injected position is in client coordinates, so it is converted before being compared
    // with the wheel's lParam and the cursor position.
    ClientToScreen(w, &screen);
    EXPECT_EQ(GET_X_LPARAM(g_log[2].lParam), screen.x);  // the wheel speaks screen coordinates
    EXPECT_EQ(GET_Y_LPARAM(g_log[2].lParam), screen.y);
    POINT cursor;
    GetCursorPos(&cursor);
    EXPECT_EQ(cursor, screen);
}

TEST_F(InputTest, MouseLeaveOnlyWhenTracked) {
    hl::MouseLeave();
    EXPECT_TRUE(Pumped().empty());
    // One request buys one message: the second of the two leaves below finds tracking already
    // spent and adds nothing.
    TrackMouseLeave(w);
    hl::MouseLeave();
    hl::MouseLeave();
    EXPECT_EQ(Pumped(), std::vector<UINT>{WM_MOUSELEAVE});
}

TEST_F(InputTest, DroppedFilesArriveInCp932) {
    // The first character becomes 0x83 0x5C in CP932, and its second byte equals a backslash. A
    // conversion that treated single bytes as path separators would damage this name.
    hl::DropFiles({"/games/\xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88/start.kvs", "/tmp/b.txt"});
    EXPECT_EQ(Pumped(), std::vector<UINT>{WM_DROPFILES});
    HDROP drop = g_log[0].wParam;
    ASSERT_EQ(DragQueryFileCount(drop), 2u);
    EXPECT_EQ(DragQueryFile(drop, 0), "/games/\x83\x5C\x83\x74\x83\x67/start.kvs");
    // An index past the last file gives an empty string.
    EXPECT_EQ(DragQueryFile(drop, 5), "");
    // Finishing the drop releases its list, so the names have to be read before this call.
    DragFinish(drop);
    EXPECT_EQ(DragQueryFileCount(drop), 0u);
    DragAcceptFiles(w, false);
    g_log.clear();
    hl::DropFiles({"/tmp/c.txt"});
    EXPECT_TRUE(Pumped().empty());
}

TEST_F(InputTest, FocusMinimiseRestoreResize) {
    hl::Focus(false);
    EXPECT_EQ(Pumped(), (std::vector<UINT>{WM_ACTIVATE, WM_KILLFOCUS}));
    EXPECT_EQ(GetFocus(), nullptr);
    g_log.clear();
    hl::Focus(true);
    EXPECT_EQ(Pumped(), (std::vector<UINT>{WM_ACTIVATE, WM_SETFOCUS}));
    EXPECT_EQ(GetFocus(), w);

    g_log.clear();
    hl::Minimize();
    engine::PumpMessages();
    EXPECT_TRUE(IsIconic(w));
    bool sawMinimised = false;
    // Minimising may log other messages too, so the test looks for the WM_SIZE anywhere in the log
    // instead of at a fixed place.
    for (auto& l : g_log) sawMinimised = sawMinimised || (l.message == WM_SIZE && l.wParam == SIZE_MINIMIZED);
    EXPECT_TRUE(sawMinimised);
    RECT c;
    GetClientRect(w, &c);
    EXPECT_TRUE(c.Empty());

    hl::Restore();
    engine::PumpMessages();
    EXPECT_FALSE(IsIconic(w));
    GetClientRect(w, &c);
    EXPECT_EQ(c, (RECT{0, 0, 640, 480}));

    g_log.clear();
    hl::Resize(800, 600);
    engine::PumpMessages();
    GetClientRect(w, &c);
    EXPECT_EQ(c, (RECT{0, 0, 800, 600}));
    // Guards the back() calls below, which are undefined on an empty vector.
    ASSERT_FALSE(g_log.empty());
    EXPECT_EQ(g_log.back().message, WM_SIZE);
    EXPECT_EQ(g_log.back().lParam, MAKELPARAM(800, 600));
    // The client surface must follow the new size, since painting code addresses its pixels by
    // these dimensions.
    EXPECT_EQ(GetClientSurface(w)->width, 800);
    EXPECT_EQ(GetClientSurface(w)->height, 600);
}

// The answer is written through the structure that lParam points to, and the 1 claims the message.
// Everything else gets 0 and continues along the chain.
int MinimumSize(HWND, UINT m, WPARAM, LPARAM lp) {
    if (m != WM_GETMINMAXINFO) return 0;
    auto* mmi = reinterpret_cast<MINMAXINFO*>(lp);
    mmi->ptMinTrackSize = POINT{560, 440};
    return 1;
}

TEST_F(InputTest, ResizeHonoursTheMinimumTrackingSize) {
    engine::AddMessageHandler(MinimumSize);
    hl::Resize(100, 100);
    engine::PumpMessages();
    RECT r;
    // The minimum applies to the whole window and not to its client area, so the window rectangle
    // is measured: 100 by 100 is raised to 560 by 440.
    GetWindowRect(w, &r);
    EXPECT_EQ(r.Width(), 560);
    EXPECT_EQ(r.Height(), 440);
}

}  // namespace
