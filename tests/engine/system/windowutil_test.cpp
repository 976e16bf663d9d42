#include "engine/system/windowutil.h"

#include <gtest/gtest.h>

#include <thread>

#include "engine/system/alloc.h"
#include "engine/system/mainwindow.h"
#include "platform/headless.h"
#include "platform/message.h"
#include "platform/textinput.h"
#include "platform/window.h"
#include "tests/support/headless_fixture.h"

namespace {

using namespace platform;

class WindowUtilTest : public testsupport::HeadlessTest {};

TEST_F(WindowUtilTest, ImeOffSwallowsStatusNoticesOnly) {
    HWND w = MakeMainWindow();
    engine::DisableIme();
    EXPECT_FALSE(IsTextInputEnabled());
    struct Row { WPARAM wParam; bool swallowed; };
    for (Row row : {Row{1, true}, Row{2, true}, Row{3, false}, Row{0, false}}) {
        // A swallowed notice never reaches the default procedure: result 0.
        int seen = engine::ImeNotifyHandler(w, WM_IME_NOTIFY, row.wParam, 0);
        EXPECT_EQ(seen != 0, row.swallowed) << row.wParam;
    }
    EXPECT_EQ(engine::ImeNotifyHandler(w, WM_KEYDOWN, 1, 0), 0);
    EXPECT_EQ(engine::AddMessageHandler(engine::ImeNotifyHandler), 1) << "already registered";
    engine::EnableIme();
    EXPECT_TRUE(IsTextInputEnabled());
    EXPECT_EQ(engine::RemoveMessageHandler(engine::ImeNotifyHandler), 1) << "removed by EnableIme";
}

TEST_F(WindowUtilTest, CenteringKeepsWindowsOnScreen) {
    headless::SetScreenSize(800, 600);
    HWND main = MakeMainWindow(200, 100);
    struct Row { int w, h; bool overMain; int x, y; const char* name; };
    RECT mr;
    GetWindowRect(main, &mr);
    const Row rows[] = {
        {100, 50, false, 350, 275, "on the screen"},
        {1000, 700, false, 0, 0, "larger than the screen sits at 0"},
        {100, 50, true, mr.left + (mr.right - mr.left - 100) / 2, mr.top + (mr.bottom - mr.top - 50) / 2, "over a window"},
    };
    WNDCLASS cls;
    cls.className = "CENTER_TEST";
    cls.lpfnWndProc = DefWindowProc;
    RegisterClass(cls);
    for (const auto& row : rows) {
        HWND w = CreateWindowEx(0, "CENTER_TEST", "", WS_POPUP, 5, 5, row.w, row.h, nullptr);
        engine::CenterWindow(w, row.overMain ? main : nullptr);
        RECT r;
        GetWindowRect(w, &r);
        EXPECT_EQ(r.left, row.x) << row.name;
        EXPECT_EQ(r.top, row.y) << row.name;
        EXPECT_EQ(r.right - r.left, row.w) << row.name;
        DestroyWindow(w);
    }
    HWND w = CreateWindowEx(0, "CENTER_TEST", "", WS_POPUP, 5, 5, 1000, 700, nullptr);
    engine::CenterWindowOnScreen(w);
    RECT r;
    GetWindowRect(w, &r);
    EXPECT_EQ(r.left, -100) << "centred on the screen is not clamped";
    DestroyWindow(w);
}

TEST_F(WindowUtilTest, StartupDialogOpensOnceAndClosesOnAnyButton) {
    headless::SetScreenSize(800, 600);
    HWND main = MakeMainWindow();
    EXPECT_EQ(engine::CloseStartupDialog(), 1);
    ASSERT_EQ(engine::ShowStartupDialog(main, "NAMECACHE"), 0);
    HWND first = engine::GetStartupDialog();
    ASSERT_TRUE(IsWindow(first));
    RECT r;
    GetWindowRect(first, &r);
    EXPECT_EQ(r.left, (800 - (r.right - r.left)) / 2);
    ASSERT_EQ(engine::ShowStartupDialog(main, "NAMECACHE"), 0);
    ASSERT_TRUE(IsWindow(engine::GetStartupDialog()));
    SendMessage(engine::GetStartupDialog(), WM_COMMAND, 1, 0);
    EXPECT_EQ(engine::GetStartupDialog(), nullptr);
    EXPECT_EQ(engine::CloseStartupDialog(), 1);
}

TEST_F(WindowUtilTest, OutOfMemoryOnAWorkerIsShownByTheMainThread) {
    MakeMainWindow();
    EXPECT_EXIT(
        {
            std::thread worker([] {
                engine::FailNextAllocations(1);
                engine::AllocMem(16);
                std::fprintf(stderr, "worker returned\n");
            });
            worker.detach();
            for (int i = 0; i < 2000; ++i) {
                engine::PumpMessages();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            std::fprintf(stderr, "main gave up\n");
            std::_Exit(3);
        },
        testing::ExitedWithCode(255), "malloc: ");
}

}  // namespace
