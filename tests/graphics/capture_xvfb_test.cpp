// Screen capture on a real X server: the save dialog opens over the window,
// xdotool types a name and Enter as a user would, and the BMP it writes,
// read back by ImageMagick, is the visible part of the front page.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>
#include <unistd.h>

#include "engine/config/registry.h"
#include "engine/config/regstore.h"
#include "engine/files/archive.h"
#include "engine/system/mainwindow.h"
#include "graphics/pages/page.h"
#include "graphics/screen/capture.h"
#include "graphics/screen/present.h"
#include "platform/clock.h"
#include "platform/message.h"
#include "platform/platform.h"
#include "platform/sdl_test.h"
#include "platform/sjis.h"
#include "platform/window.h"
#include "tests/support/missing_tool.h"
#include "tests/support/run_program.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
// The outer test starts this same binary again with the variable set, which is how each test
// learns which of the two runs it is in.
constexpr const char* kMarker = "SORVEK_CAPTURE_XVFB_INNER";

bool Inner() { return std::getenv(kMarker) != nullptr; }

// Provides the X server that the inner test needs by running the binary under xvfb-run. The filter
// "CaptureXvfb.*" includes the dot, so it does not select this suite and the run cannot start
// itself again.
TEST(CaptureXvfbOuter, InnerTestPassesOnARealXServer) {
    if (Inner()) GTEST_SKIP() << "this is the inner run";
    for (const char* tool : {"xvfb-run", "xdotool", "convert"})
        if (!testsupport::HaveProgram(tool)) SORVEK_SKIP_MISSING() << tool << " missing";
    char self[4096];
    ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(len, 0);
    // readlink adds no terminator; the buffer size passed above keeps one byte free for it.
    self[len] = 0;
    auto r = testsupport::RunProgram({"xvfb-run", "-a", "-n", "250", "-s", "-screen 0 1024x768x24 -noreset", "env",
                                      std::string(kMarker) + "=1", "SDL_VIDEODRIVER=x11", "ASAN_OPTIONS=detect_leaks=0:alloc_dealloc_mismatch=0",
                                      self, "--gtest_filter=CaptureXvfb.*"},
                                     {}, "", 120000);
    EXPECT_EQ(r.exit_code, 0) << r.output;
    // The exit code alone is not enough: GoogleTest also returns 0 when its filter matches nothing
    // or when the test skips itself.
    EXPECT_NE(r.output.find("[  PASSED  ] 1 test"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("[  SKIPPED ]"), std::string::npos) << r.output;
}

TEST(CaptureXvfb, TheDialogTakesATypedNameAndTheBmpHoldsTheVisiblePart) {
    if (!Inner()) GTEST_SKIP() << "runs under xvfb-run only";
    testsupport::TempDir out, config;
    engine::ResetMainWindowForTests();
    ASSERT_TRUE(platform::Init(platform::BackendKind::Sdl));
    engine::SetRegistryFolder((config / "sorvek").string());
    engine::SetReleaseMode(2);
    // Presets the dialog's folder, so the bare name typed later lands in out.
    engine::WriteRegString(engine::GetRegGlobalKey(), engine::GetRegLocalKey(), "CapFolder",
                           platform::Utf8ToCp932(out.path.string()).c_str());

    platform::WNDCLASS cls;
    cls.lpfnWndProc = engine::MainWindowProc;
    cls.className = "SORVEK_EXEC_CLASS";
    platform::RegisterClass(cls);
    platform::RECT rect{0, 0, 320, 240};
    // rect starts as the wanted client area and grows by the frame, so the client area keeps the
    // page's 320 x 240. Its left and top may turn negative, which is why the size is taken from
    // differences.
    platform::AdjustWindowRect(&rect, platform::WS_CAPTION | platform::WS_SYSMENU, false);
    platform::HWND window =
        platform::CreateWindowEx(0, "SORVEK_EXEC_CLASS", "capture test", platform::WS_CAPTION | platform::WS_SYSMENU, 40,
                                 40, rect.right - rect.left, rect.bottom - rect.top, nullptr, false);
    ASSERT_NE(window, nullptr);
    engine::SetMainWindow(window);
    platform::ShowWindow(window, platform::SW_SHOW);
    graphics::TPage* page = graphics::CreatePage24(320, 240, 1);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            uint8_t* p = page->Row(y) + 3 * x;
            // Blue follows the column, green the row and red their mean, so a shifted or swapped
            // picture does not match. The first captured pixel, (10, 0), is 10, 0, 5.
            p[0] = static_cast<uint8_t>(x);
            p[1] = static_cast<uint8_t>(y);
            p[2] = static_cast<uint8_t>((x + y) / 2);
        }
    graphics::SetFrontPage(page);
    graphics::SetScreenShake(-10, 0);  // the capture is then 310 wide, from column 10
    // About half a second of message handling, so the window is mapped and its first events are
    // done before the dialog opens.
    for (int i = 0; i < 50; ++i) {
        engine::PumpMessages();
        platform::Sleep(10);
    }

    // The user: waits for the dialog, replaces the proposed name, presses Enter.
    const uint64_t native = platform::sdltest::NativeWindowId(window);
    // A second thread is needed because CaptureScreen does not return until the dialog is
    // answered.
    std::thread user([native] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        const std::string id = std::to_string(native);
        // Typed keys go to the window with the focus; --sync waits until the focus has really
        // moved.
        testsupport::RunProgram({"xdotool", "windowfocus", "--sync", id}, {}, "", 10000);
        testsupport::RunProgram({"xdotool", "key", "--delay", "40", "ctrl+a", "BackSpace"}, {}, "", 10000);
        testsupport::RunProgram({"xdotool", "type", "--delay", "40", "shot"}, {}, "", 10000);
        testsupport::RunProgram({"xdotool", "key", "--delay", "40", "Return"}, {}, "", 10000);
    });
    const int result = graphics::CaptureScreen();
    // Must come before the ASSERT below: leaving the function with a joinable thread would
    // terminate the process.
    user.join();
    ASSERT_EQ(result, 0);
    const fs::path file = out / "shot.bmp";
    ASSERT_TRUE(fs::exists(file));
    auto r = testsupport::RunProgram({"convert", file.string(), "-depth", "8", "rgb:" + (out / "shot.rgb").string()},
                                     {}, "", 30000);
    ASSERT_EQ(r.exit_code, 0) << r.output;
    auto rgb = testsupport::ReadFileBytes(out / "shot.rgb");
    ASSERT_EQ(rgb.size(), 310u * 240 * 3);
    // Counted rather than checked one by one, so a wrong picture gives one message and not up to
    // 223200.
    int mismatches = 0;
    // Column x of the file is column x + 10 of the page because of the shake, and 2 - c turns red,
    // green, blue into the page's order.
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 310; ++x)
            for (int c = 0; c < 3; ++c)
                mismatches += rgb[(static_cast<size_t>(y) * 310 + x) * 3 + c] != page->Row(y)[3 * (x + 10) + 2 - c];
    EXPECT_EQ(mismatches, 0);
    char folder[512];
    engine::ReadRegString(engine::GetRegGlobalKey(), engine::GetRegLocalKey(), "CapFolder", "", folder, sizeof folder);
    EXPECT_EQ(platform::Cp932ToUtf8(folder), out.path.string());
    graphics::ResetScreenShake();
    // The front page is unset before its page is freed, and the window goes before the platform
    // that made it.
    graphics::SetFrontPage(nullptr);
    graphics::FreePage(page, 1);
    engine::ResetMainWindowForTests();
    platform::Shutdown();
}

}  // namespace
