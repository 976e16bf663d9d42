// The SDL2 backend on a real X server (Xvfb): the window shows what the
// surface holds, as a screenshot of the display proves, and keys typed by
// an outside tool (xdotool, through XTest) arrive as Windows key messages.
// The outer test starts this binary again under xvfb-run for the inner ones.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/system/mainwindow.h"
#include "platform/clock.h"
#include "platform/sdl_test.h"
#include "tests/platform/sdl_support.h"
#include "tests/support/run_program.h"
#include "tests/support/test_support.h"
#include "tests/support/missing_tool.h"

namespace {

using namespace platform;
using namespace sdlsupport;

bool Inner() { return std::getenv("SORVEK_XVFB_INNER") != nullptr; }

// Runs a program from an argument list; status 0 on success.
std::string RunTool(const std::vector<std::string>& args, int* status) {
    auto r = testsupport::RunProgram(args, {}, "", 60000);
    *status = r.exit_code;
    return r.output;
}

TEST(XvfbOuter, InnerTestsPassOnARealXServer) {
    if (Inner()) GTEST_SKIP() << "this is the inner run";
    if (!testsupport::HaveProgram("xvfb-run")) SORVEK_SKIP_MISSING() << "xvfb-run missing";
    if (!testsupport::HaveProgram("import")) SORVEK_SKIP_MISSING() << "ImageMagick import missing";
    char self[4096];
    ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(len, 0);
    self[len] = 0;
    int status = 0;
    // The X11 driver loads the system's dbus and GL libraries, which keep
    // memory to the end and (the GL one) free with the wrong call for a
    // sanitizer build: the inner run leaves those checks to the other tests
    // (everything of ours runs under the dummy driver there).
    // -noreset: the server would otherwise reset when one test's window
    // closes its last connection, and the next test's connect can land in
    // the reset and fail.
    std::string out = RunTool({"xvfb-run", "-a", "-s", "-screen 0 1024x768x24 -noreset", "env", "SORVEK_XVFB_INNER=1",
                           "SDL_VIDEODRIVER=x11", "ASAN_OPTIONS=detect_leaks=0:alloc_dealloc_mismatch=0", self, "--gtest_filter=Xvfb.*"},
                          &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("[  PASSED  ]"), std::string::npos) << out;
    // An inner test that skipped proved nothing on the real server.
    EXPECT_EQ(out.find("[  SKIPPED ]"), std::string::npos) << out;
}

class Xvfb : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Inner()) GTEST_SKIP() << "runs under xvfb-run only (see XvfbOuter)";
        engine::ResetMainWindowForTests();
        ASSERT_TRUE(Init(BackendKind::Sdl));
        ASSERT_EQ(sdltest::VideoDriver(), "x11");
    }
    void TearDown() override {
        if (!Inner()) return;
        engine::ResetMainWindowForTests();
        Shutdown();
    }
    void PumpFor(int ms) {
        uint32_t start = timeGetTime();
        while (TimeDiff(start, timeGetTime()) < ms) {
            engine::PumpMessages();
            Sleep(5);
        }
    }
};

TEST_F(Xvfb, ScreenshotOfTheDisplayMatchesTheReadBack) {
    const int x = 40, y = 30, w = 200, h = 150;
    HWND hwnd = MakePatternWindow(x, y, w, h, "xvfb pattern");
    PumpFor(700);
    auto frame = ReadBackClient(hwnd);
    ASSERT_TRUE(frame);
    EXPECT_EQ(CompareWithPattern(*frame), "");
    PumpFor(200);
    POINT origin{0, 0};
    ClientToScreen(hwnd, &origin);
    testsupport::TempDir dir;
    int status = 0;
    std::string shot = (dir / "screen.png").string(), raw = (dir / "client.rgb").string();
    std::string out = RunTool({"import", "-window", "root", shot}, &status);
    ASSERT_EQ(status, 0) << out;
    out = RunTool({"convert", shot, "-crop",
               std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(origin.x) + "+" +
                   std::to_string(origin.y),
               "+repage", "-depth", "8", "rgb:" + raw},
              &status);
    ASSERT_EQ(status, 0) << out;
    auto rgb = testsupport::ReadFileBytes(raw);
    ASSERT_EQ(rgb.size(), static_cast<size_t>(w * h * 3));
    int mismatches = 0;
    std::string first;
    for (int yy = 0; yy < h; ++yy)
        for (int xx = 0; xx < w; ++xx) {
            const uint8_t* s = &rgb[(static_cast<size_t>(yy) * w + xx) * 3];
            const uint8_t* f = &frame->pixels[static_cast<size_t>(yy) * frame->stride + xx * 3];
            if (s[0] != f[2] || s[1] != f[1] || s[2] != f[0]) {
                if (!mismatches++) first = std::to_string(xx) + "," + std::to_string(yy);
            }
        }
    EXPECT_EQ(mismatches, 0) << "first at " << first << " (client origin " << origin.x << "," << origin.y << ")";
}

TEST_F(Xvfb, KeysFromXTestArriveAsWindowsKeyMessages) {
    if (!testsupport::HaveProgram("xdotool")) SORVEK_SKIP_MISSING() << "xdotool missing";
    HWND hwnd = MakePatternWindow(10, 10, 120, 90, "xvfb keys");
    PumpFor(500);
    uint64_t id = sdltest::NativeWindowId(hwnd);
    ASSERT_NE(id, 0u);
    int status = 0;
    std::string out = RunTool({"xdotool", "windowfocus", "--sync", std::to_string(id)}, &status);
    ASSERT_EQ(status, 0) << out;
    PumpFor(200);
    g_keys.clear();
    out = RunTool({"xdotool", "key", "--delay", "30", "a", "F10", "alt+x", "Return", "KP_Enter"}, &status);
    ASSERT_EQ(status, 0) << out;
    PumpFor(500);
    const std::vector<std::pair<UINT, WPARAM>> expected = {
        {WM_KEYDOWN, 'A'},        {WM_KEYUP, 'A'},          {WM_SYSKEYDOWN, VK_F10}, {WM_SYSKEYUP, VK_F10},
        // xdotool lets go of Alt before X: X's release is then a plain key-up.
        {WM_SYSKEYDOWN, VK_MENU}, {WM_SYSKEYDOWN, 'X'},     {WM_SYSKEYUP, VK_MENU},  {WM_KEYUP, 'X'},
        {WM_KEYDOWN, VK_RETURN},  {WM_KEYUP, VK_RETURN},    {WM_KEYDOWN, VK_RETURN}, {WM_KEYUP, VK_RETURN}};
    std::vector<std::pair<UINT, WPARAM>> got;
    for (auto& k : g_keys) got.push_back({k.message, k.vk});
    EXPECT_EQ(got, expected);
    // Keypad Enter is the extended Return.
    ASSERT_EQ(g_keys.size(), expected.size());
    EXPECT_FALSE(g_keys[8].lParam & KF_EXTENDED_BIT);
    EXPECT_TRUE(g_keys[10].lParam & KF_EXTENDED_BIT);
}

}  // namespace
