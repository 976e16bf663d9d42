// The demo's fontout line on a real X server: a screenshot of the running
// demo holds, pixel for pixel, what the renderer draws for the same line
// in-process on the demo's background. The outer test starts this binary
// again under xvfb-run for the inner one.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "graphics/pages/page.h"
#include "graphics/pages/pixels.h"
#include "graphics/text/text_render.h"
#include "platform/sjis.h"
#include "tests/support/run_program.h"
#include "tests/support/test_support.h"
#include "tests/support/missing_tool.h"

namespace {

bool Inner() { return std::getenv("SORVEK_DEMO_TEXT_INNER") != nullptr; }

TEST(DemoTextOuter, InnerTestPassesOnARealXServer) {
    if (Inner()) GTEST_SKIP() << "this is the inner run";
    if (!testsupport::HaveProgram("xvfb-run")) SORVEK_SKIP_MISSING() << "xvfb-run missing";
    if (!testsupport::HaveProgram("import")) SORVEK_SKIP_MISSING() << "ImageMagick import missing";
    char self[4096];
    ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(len, 0);
    self[len] = 0;
    auto r = testsupport::RunProgram({"/usr/bin/xvfb-run", "-a", "-n", "160", "-s", "-screen 0 1024x768x24 -noreset",
                                      "/usr/bin/env", "SORVEK_DEMO_TEXT_INNER=1", "ASAN_OPTIONS=detect_leaks=0", self,
                                      "--gtest_filter=DemoTextInner.*"},
                                     {}, "", 60000);
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("[  PASSED  ] 1 test"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("[  SKIPPED ]"), std::string::npos) << "an inner skip proves nothing\n" << r.output;
}

// The demo's text part drawn here: background, then the line.
graphics::TPage* ExpectedFrame(graphics::TRect* changed) {
    graphics::TPage* page = graphics::CreatePage24(640, 480, 0);
    graphics::GrpFillRect(page, graphics::TRect{0, 0, 640, 480}, 0x00603010);
    graphics::TTextStyle style = graphics::DefaultTextStyle();
    style.cursor_x = 40;
    style.cursor_y = 4;
    style.colour = 0x00FFFFFF;
    style.shadow = 0x04000000;
    graphics::RenderText(&style, page, platform::Utf8ToCp932("ＳＯＲＶＥＫ　スクリプトエンジン：文字の表示 Text"),
                         changed, 1);
    return page;
}

TEST(DemoTextInner, ScreenshotHoldsTheRenderedLine) {
    if (!Inner()) GTEST_SKIP() << "runs under xvfb-run only (see DemoTextOuter)";
    testsupport::TempDir config, runtime, dir;
    const std::string build = testsupport::BuildFolder();
    std::thread demo([&] {
        testsupport::RunProgram({"/usr/bin/env", "SDL_VIDEODRIVER=x11", "SORVEK_PLATFORM=sdl", build + "/sorvek",
                                 build + "/demo"},
                                {{"XDG_CONFIG_HOME", config.path.string()}, {"XDG_RUNTIME_DIR", runtime.path.string()}},
                                "", 5000);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    const std::string shot = (dir / "screen.png").string(), raw = (dir / "screen.rgb").string();
    auto r = testsupport::RunProgram({"import", "-window", "root", shot}, {}, "", 30000);
    demo.join();
    ASSERT_EQ(r.exit_code, 0) << r.output;
    r = testsupport::RunProgram({"convert", shot, "-depth", "8", "rgb:" + raw}, {}, "", 30000);
    ASSERT_EQ(r.exit_code, 0) << r.output;
    const auto rgb = testsupport::ReadFileBytes(raw);
    ASSERT_EQ(rgb.size(), 1024u * 768 * 3);

    graphics::TRect changed;
    graphics::TPage* expected = ExpectedFrame(&changed);
    // The patch: the line with its shadow and outline and a pixel around.
    const int px = changed.x - 3, py = changed.y - 3, pw = changed.w + 6, ph = changed.h + 6;
    ASSERT_GT(changed.w, 300);
    auto expect = [&](int x, int y, int c) { return expected->Row(py + y)[3 * (px + x) + (2 - c)]; };
    auto shotAt = [&](int x, int y, int c) { return rgb[(static_cast<size_t>(y) * 1024 + x) * 3 + c]; };
    // An anchor pixel of full ink; the window is found where the screenshot
    // holds the whole patch around it.
    int ax = -1, ay = -1;
    for (int y = 0; y < ph && ax < 0; ++y)
        for (int x = 0; x < pw; ++x)
            if (expect(x, y, 0) == 255 && expect(x, y, 1) == 255 && expect(x, y, 2) == 255) {
                ax = x, ay = y;
                break;
            }
    ASSERT_GE(ax, 0);
    bool found = false;
    for (int oy = 0; oy + ph <= 768 && !found; ++oy)
        for (int ox = 0; ox + pw <= 1024 && !found; ++ox) {
            bool same = shotAt(ox + ax, oy + ay, 0) == 255 && shotAt(ox + ax, oy + ay, 1) == 255 &&
                        shotAt(ox + ax, oy + ay, 2) == 255;
            for (int y = 0; y < ph && same; ++y)
                for (int x = 0; x < pw && same; ++x)
                    for (int c = 0; c < 3 && same; ++c) same = shotAt(ox + x, oy + y, c) == expect(x, y, c);
            found = same;
        }
    EXPECT_TRUE(found) << "the screenshot does not hold the rendered line";
    graphics::FreePage(expected, 1);
}

}  // namespace
