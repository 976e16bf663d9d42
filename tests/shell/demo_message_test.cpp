// The demo's message part: headless in development mode its handlers log
// the speaker name, then one drawn line after the other, the second under
// the first character after the bracket; on a real X server a screenshot
// holds, pixel for pixel, the name and both lines as the renderer draws
// them in-process on the window's backdrop.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/shell/demo_headless_traces.h"
#include "tests/shell/demo_text_support.h"
#include "tests/shell/demo_xvfb.h"

namespace {

namespace fs = std::filesystem;
constexpr const char* kMarker = "SORVEK_DEMO_MESSAGE_INNER";
constexpr int kBackdrop = 0x00402010;

struct Piece {
    const char* text;  // UTF-8
    int x, y;
};
// What demo/start.kasm's message part shows: 28 glyphs of 16 pixels fill
// the 448-pixel window; the second line starts 16 pixels in, under the よ.
const Piece kPieces[] = {
    {"案内役", 96, 302},
    {"「ようこそ。ここはメッセージウィンドウです。長いせりふは", 96, 320},
    {"折り返され、二行目はかっこの後ろにそろいます。」", 112, 338},
};

demotext::Patch Expected(const Piece& piece) {
    graphics::TPage* page = graphics::CreatePage24(640, 480, 0);
    graphics::GrpFillRect(page, graphics::TRect{0, 0, 640, 480}, kBackdrop);
    graphics::TTextStyle style = graphics::DefaultTextStyle();
    graphics::SetStyleFace(&style, platform::Utf8ToCp932("ＭＳ ゴシック"));
    style.height = 16;
    style.width = 8;
    style.pitch = 18;
    style.cursor_x = piece.x;
    style.cursor_y = piece.y;
    style.colour = 0x00FFFFFF;
    style.shadow = 0x04000000;
    graphics::TRect changed;
    graphics::RenderText(&style, page, platform::Utf8ToCp932(piece.text), &changed, 1);
    // The lines are 18 pixels apart and each drawn rectangle is 18 high, so
    // only the backdrop beside a piece, not above or below it, is its own.
    demotext::Patch p;
    const int px = changed.x - 3, py = changed.y;
    p.width = changed.w + 6;
    p.height = changed.h;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            for (int c = 0; c < 3; ++c) p.rgb.push_back(page->Row(py + y)[3 * (px + x) + (2 - c)]);
    graphics::FreePage(page, 1);
    return p;
}

TEST(DemoMessage, HeadlessRunLogsTheNameThenEachLine) {
    // The demo runs until stopped; its message part ends within the first
    // seconds of its clock.
    const demotraces::TDemoRun run = demotraces::RunDemoHeadless("message_demo", 5);
    EXPECT_EQ(run.exit_code, 0) << run.output;
    const std::vector<std::string>& traces = run.traces;
    const std::string& log = run.log;
    const std::vector<std::string> want = {"message_demo name " + platform::Utf8ToCp932("案内役"),
                                           "message_demo drawn 96 320", "message_demo drawn 112 338"};
    EXPECT_EQ(traces, want) << log;
}

TEST(DemoMessageOuter, InnerTestPassesOnARealXServer) {
    if (demoxvfb::Inner(kMarker)) GTEST_SKIP() << "this is the inner run";
    demoxvfb::RunInnerUnderXvfb(kMarker, "DemoMessageInner.*", "430");
}

TEST(DemoMessageInner, ScreenshotHoldsTheNameAndBothLines) {
    if (!demoxvfb::Inner(kMarker)) GTEST_SKIP() << "runs under xvfb-run only (see DemoMessageOuter)";
    demoxvfb::DemoGame game;
    ASSERT_TRUE(game.Start());
    std::vector<demotext::Patch> patches;
    for (const Piece& p : kPieces) patches.push_back(Expected(p));
    std::vector<bool> held(patches.size(), false);
    // The lines come 400 ms apart: screenshots until all are there.
    for (int i = 0; i < 20 && std::find(held.begin(), held.end(), false) != held.end(); ++i) {
        const demotext::Shot shot = demotext::TakeShot(game, "message");
        for (size_t k = 0; k < patches.size(); ++k) held[k] = demotext::Holds(shot, patches[k]);
    }
    for (size_t k = 0; k < patches.size(); ++k) EXPECT_TRUE(held[k]) << "not on the screen: " << kPieces[k].text;
}

}  // namespace
