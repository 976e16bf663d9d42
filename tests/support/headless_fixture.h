// A test fixture on the headless platform: a fresh layer per test, a main
// window on request, and a failure for every message box nobody expected.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/system/mainwindow.h"
#include "platform/headless.h"
#include "platform/message.h"
#include "platform/platform.h"
#include "platform/window.h"

namespace testsupport {

class HeadlessTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(platform::Init(platform::BackendKind::Headless));
        engine::ResetMainWindowForTests();
        platform::headless::SetUnexpectedBoxHandler([](const platform::headless::ShownBox& box) {
            ADD_FAILURE() << "unexpected message box: \"" << box.text << "\" flags 0x" << std::hex << box.flags;
        });
    }
    void TearDown() override {
        EXPECT_EQ(platform::headless::PendingBoxExpectations(), 0u) << "expected message boxes were not shown";
        engine::ResetMainWindowForTests();
        platform::Shutdown();
    }

    // The program's main window: class "SORVEK_EXEC_CLASS" on MainWindowProc
    // with double clicks, shown, with the given client size.
    platform::HWND MakeMainWindow(int clientWidth = 640, int clientHeight = 480, const std::string& title = "test") {
        platform::WNDCLASS cls;
        cls.style = platform::CS_DBLCLKS | platform::CS_HREDRAW | platform::CS_VREDRAW;
        cls.lpfnWndProc = engine::MainWindowProc;
        cls.className = "SORVEK_EXEC_CLASS";
        platform::RegisterClass(cls);
        DWORDStyle style = platform::WS_CAPTION | platform::WS_SYSMENU | platform::WS_MINIMIZEBOX | platform::WS_MAXIMIZEBOX;
        platform::RECT r{0, 0, clientWidth, clientHeight};
        platform::AdjustWindowRect(&r, style, false);
        platform::HWND w = platform::CreateWindowEx(platform::WS_EX_ACCEPTFILES, "SORVEK_EXEC_CLASS", title, style, 100,
                                                    100, r.Width(), r.Height(), nullptr, false);
        engine::SetMainWindow(w);
        platform::ShowWindow(w, platform::SW_SHOW);
        return w;
    }

    // Takes and dispatches everything waiting, without the pump's quit rule.
    std::vector<platform::MSG> Drain() {
        std::vector<platform::MSG> taken;
        platform::MSG m;
        for (int guard = 0; guard < 10000 && platform::PeekMessage(&m, nullptr, 0, 0, platform::PM_REMOVE); ++guard) {
            taken.push_back(m);
            if (m.message == platform::WM_QUIT) break;
            platform::DispatchMessage(&m);
        }
        return taken;
    }

private:
    using DWORDStyle = platform::DWORD;
};

}  // namespace testsupport
