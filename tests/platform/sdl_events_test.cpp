// The SDL2 backend's other input under the dummy video driver: mouse
// motion, the wheel, the right and middle buttons and dropped files, each
// pushed as a real SDL event and read back as the Windows message the window
// gets (the close button and an outside quit are in sdl_test.cpp).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/system/mainwindow.h"
#include "platform/clock.h"
#include "platform/message.h"
#include "platform/platform.h"
#include "platform/sdl_test.h"
#include "platform/window.h"
#include "tests/support/missing_tool.h"

namespace {

using namespace platform;

// The fixture opens a window on the SDL backend and registers `Logs` as a message handler with the
// engine. A test pushes an SDL event, `Take` pumps until the resulting messages are in the shared
// log and moves them out, and the test compares them with the Windows message it expects. The log
// and the dropped names are globals because the handler is a plain function. SetUp empties both
// after the window has been shown and pumped, so messages from its creation are not counted.
struct Seen {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
std::vector<Seen> g_seen;
std::vector<std::string> g_dropped;

int Logs(HWND, UINT m, WPARAM wp, LPARAM lp) {
    switch (m) {
        case WM_MOUSEMOVE: case WM_MOUSEWHEEL: case WM_RBUTTONDOWN: case WM_RBUTTONUP: case WM_MBUTTONDOWN:
        case WM_MBUTTONUP: g_seen.push_back({m, wp, lp}); return 0;
        case WM_DROPFILES:
            g_seen.push_back({m, wp, lp});
            for (UINT i = 0; i < DragQueryFileCount(wp); ++i) g_dropped.push_back(DragQueryFile(wp, i));
            // Ends the life of the drop handle, so the names have to be copied before it.
            DragFinish(wp);
            return 1;
        default: return 0;
    }
}

class SdlEvents : public ::testing::Test {
protected:
    HWND w = nullptr;
    void SetUp() override {
        // SDL reads the variable when its video part starts, so it must be set before Init.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        engine::ResetMainWindowForTests();
        if (!Init(BackendKind::Sdl)) SORVEK_SKIP_MISSING() << "SDL2 video does not start here";
        WNDCLASS cls;
        cls.style = CS_DBLCLKS;
        cls.lpfnWndProc = engine::MainWindowProc;
        cls.className = "SORVEK_EXEC_CLASS";
        RegisterClass(cls);
        const DWORD style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
        RECT r{0, 0, 120, 90};
        // Grows the wanted client area of 120 x 90 to the outer size that CreateWindowEx takes.
        // Points the tests push, such as (12, 34), then lie inside the client area.
        AdjustWindowRect(&r, style, false);
        w = CreateWindowEx(WS_EX_ACCEPTFILES, "SORVEK_EXEC_CLASS", "events", style, 0, 0, r.Width(), r.Height(), nullptr,
                           false);
        ASSERT_NE(w, nullptr);
        engine::SetMainWindow(w);
        engine::AddMessageHandler(Logs);
        ShowWindow(w, SW_SHOW);
        engine::PumpMessages();
        g_seen.clear();
        g_dropped.clear();
    }
    void TearDown() override {
        engine::ResetMainWindowForTests();
        Shutdown();
    }
    // The messages of the given kinds, after pumping until `count` of them
    // came or about two seconds passed.
    std::vector<Seen> Take(size_t count) {
        for (int i = 0; i < 200 && g_seen.size() < count; ++i) {
            engine::PumpMessages();
            Sleep(10);
        }
        std::vector<Seen> taken;
        // The swap leaves g_seen empty, so a test can push and take several times in a row.
        taken.swap(g_seen);
        return taken;
    }
};

TEST_F(SdlEvents, MotionArrivesWithClientCoordinates) {
    ASSERT_TRUE(sdltest::PushMouseMove(w, 12, 34));
    auto seen = Take(1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].message, WM_MOUSEMOVE);
    EXPECT_EQ(GET_X_LPARAM(seen[0].lParam), 12);
    EXPECT_EQ(GET_Y_LPARAM(seen[0].lParam), 34);
}

TEST_F(SdlEvents, RightAndMiddleButtons) {
    const struct {
        int button;
        UINT down, up;
    } rows[] = {{1, WM_RBUTTONDOWN, WM_RBUTTONUP}, {2, WM_MBUTTONDOWN, WM_MBUTTONUP}};
    for (const auto& row : rows) {
        // Press and release are at different points, so a message carrying the other's coordinates
        // would be noticed.
        ASSERT_TRUE(sdltest::PushMouseButton(w, row.button, true, 20, 30));
        ASSERT_TRUE(sdltest::PushMouseButton(w, row.button, false, 21, 31));
        std::vector<Seen> seen;
        for (const Seen& s : Take(2))
            if (s.message != WM_MOUSEMOVE) seen.push_back(s);
        ASSERT_EQ(seen.size(), 2u) << row.button;
        EXPECT_EQ(seen[0].message, row.down) << row.button;
        EXPECT_EQ(GET_X_LPARAM(seen[0].lParam), 20);
        EXPECT_EQ(GET_Y_LPARAM(seen[0].lParam), 30);
        EXPECT_EQ(seen[1].message, row.up) << row.button;
        EXPECT_EQ(GET_X_LPARAM(seen[1].lParam), 21);
    }
}

TEST_F(SdlEvents, WheelNotchesBecomeWheelDeltas) {
    // The delta is signed and grows with the notches: WHEEL_DELTA is 120, so three notches are one
    // message of 360, not three messages.
    const struct {
        int notches;
        int delta;
    } rows[] = {{1, WHEEL_DELTA}, {-1, -WHEEL_DELTA}, {3, 3 * WHEEL_DELTA}};
    for (const auto& row : rows) {
        ASSERT_TRUE(sdltest::PushWheel(w, row.notches));
        std::vector<Seen> seen = Take(1);
        ASSERT_EQ(seen.size(), 1u) << row.notches;
        EXPECT_EQ(seen[0].message, WM_MOUSEWHEEL);
        EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(seen[0].wParam), row.delta) << row.notches;
    }
}

TEST_F(SdlEvents, DroppedFilesArriveAsOneDropInCp932) {
    // "/tmp/ゲーム.txt": the name arrives in CP932.
    ASSERT_TRUE(sdltest::PushDrop(w, {"/tmp/a.txt", "/tmp/\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0.txt"}));
    std::vector<Seen> seen = Take(1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].message, WM_DROPFILES);
    // The ASCII parts stay as they are, while ゲ goes from E3 82 B2 to 83 51, ー from E3 83 BC to 81
    // 5B and ム from E3 83 A0 to 83 80.
    EXPECT_EQ(g_dropped, (std::vector<std::string>{"/tmp/a.txt", "/tmp/\x83\x51\x81\x5B\x83\x80.txt"}));
}

}  // namespace
