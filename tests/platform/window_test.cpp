// Window placement as Windows does it: the outer rectangle around the
// client area, z-order, a window that rewrites its own size, show states.
#include <gtest/gtest.h>

#include "engine/system/mainwindow.h"
#include "platform/cursor.h"
#include "platform/headless.h"
#include "platform/window.h"
#include "tests/support/headless_fixture.h"

namespace {

using namespace platform;

// Checks the Win32-style window and cursor calls by changing state and reading it back through the
// matching getters: adjusted rectangles for several styles, topmost order, maximise and restore,
// and the clipped cursor. One test also installs a message handler that rewrites a pending size,
// to show that a window takes its size from the handler's answer and not from the caller's
// request.
class WindowTest : public testsupport::HeadlessTest {};

int ForcesSize(HWND, UINT m, WPARAM, LPARAM lp) {
    if (m != WM_WINDOWPOSCHANGING) return 0;
    auto* pos = reinterpret_cast<WINDOWPOS*>(lp);
    pos->cx = 500;
    pos->cy = 400;
    // With SWP_NOSIZE set, cx and cy would be ignored; clearing it makes the rewritten size count
    // even for a request that only moves the window.
    pos->flags &= ~SWP_NOSIZE;
    return 1;
}

TEST_F(WindowTest, OuterRectangleIsTheClientGrownByFrameCaptionAndMenu) {
    struct Row {
        const char* name;
        DWORD style;
        bool menu;
        RECT expected;
    };
    // Caption and menu raise only the top edge, while the frame grows all four sides: the caption
    // row ends at 643 by 483.
    const int cap = GetSystemMetrics(SM_CYCAPTION), menu = GetSystemMetrics(SM_CYMENU);
    const int frame = 3, sizing = GetSystemMetrics(SM_CXFRAME);
    const Row rows[] = {
        {"caption", WS_CAPTION | WS_SYSMENU, false, {-frame, -frame - cap, 640 + frame, 480 + frame}},
        {"caption and menu", WS_CAPTION, true, {-frame, -frame - cap - menu, 640 + frame, 480 + frame}},
        {"sizing frame", WS_OVERLAPPEDWINDOW, false, {-sizing, -sizing - cap, 640 + sizing, 480 + sizing}},
        {"popup", WS_POPUP, false, {0, 0, 640, 480}},
    };
    for (const Row& row : rows) {
        RECT r{0, 0, 640, 480};
        AdjustWindowRect(&r, row.style, row.menu);
        EXPECT_EQ(r, row.expected) << row.name;
    }
}

TEST_F(WindowTest, TopmostAndAWindowThatRewritesItsSize) {
    HWND w = MakeMainWindow(320, 240);
    RECT before;
    GetWindowRect(w, &before);
    EXPECT_FALSE(IsTopmost(w));
    SetWindowPos(w, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_TRUE(IsTopmost(w));
    RECT after;
    GetWindowRect(w, &after);
    EXPECT_EQ(after, before);
    SetWindowPos(w, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_FALSE(IsTopmost(w));
    engine::AddMessageHandler(ForcesSize);
    MoveWindow(w, 10, 20, 100, 100, true);
    GetWindowRect(w, &after);
    // The request was 100 by 100 at (10, 20). The handler leaves the position and makes the size
    // 500 by 400, hence 510 and 420.
    EXPECT_EQ(after, (RECT{10, 20, 510, 420}));
}

TEST_F(WindowTest, MaximiseAndRestoreComeBackToThePlacement) {
    HWND w = MakeMainWindow(320, 240);
    RECT normal;
    GetWindowRect(w, &normal);
    ShowWindow(w, SW_SHOWMAXIMIZED);
    EXPECT_TRUE(IsZoomed(w));
    RECT c;
    GetClientRect(w, &c);
    EXPECT_GT(c.Width(), 320);
    ShowWindow(w, SW_RESTORE);
    EXPECT_FALSE(IsZoomed(w));
    RECT back;
    GetWindowRect(w, &back);
    EXPECT_EQ(back, normal);
    ShowWindow(w, SW_HIDE);
    EXPECT_FALSE(IsWindowVisible(w));
}

TEST_F(WindowTest, CursorStateAndFiles) {
    EXPECT_EQ(ShowCursor(false), -1);
    EXPECT_EQ(ShowCursor(true), 0);
    RECT clip{100, 100, 200, 200};
    ClipCursor(&clip);
    SetCursorPos(500, 5);
    POINT p;
    GetCursorPos(&p);
    // The clip's right and bottom edges are exclusive, so x 500 is held at 199, while y 5 is
    // raised to the top edge, 100.
    EXPECT_EQ(p, (POINT{199, 100}));
    ClipCursor(nullptr);
    EXPECT_EQ(LoadCursorFromFile("/nonexistent/cursor.cur"), 0u);
    HWND w = MakeMainWindow();
    EXPECT_FALSE(SetWindowIconFromFile(w, "/nonexistent/icon.ico"));
}

}  // namespace
