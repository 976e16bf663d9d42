// The demo's backlog part: headless in development mode it logs the page
// and window counts of the history it recorded, the line its replay of the
// last page drew (through the text-drawn handler) and the voice-log entry
// the replayed voice made; on a real X server a screenshot holds, pixel for
// pixel, the panel's count line and the replayed speech as the renderer
// draws them in-process on the panel's backdrop.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "tests/shell/demo_headless_traces.h"
#include "tests/shell/demo_text_support.h"
#include "tests/shell/demo_xvfb.h"

namespace {

namespace fs = std::filesystem;
constexpr const char* kMarker = "SORVEK_DEMO_BACKLOG_INNER";
constexpr int kBackdrop = 0x00401010;

struct Piece {
    const char* text;  // UTF-8
    int x, y;
};
// What demo/start.kasm's backlog part shows in its window at (96, 130).
const Piece kPieces[] = {
    {"バックログ 2 ページ / 1 ウィンドウ", 96, 130},
    {"「二ページ目のせりふです。」", 96, 148},
};

// The patch with its place in the client area.
struct Placed {
    demotext::Patch patch;
    int x = 0, y = 0;
};

// True when the screenshot holds the patch exactly at its place.
bool HoldsAt(const demotext::Shot& shot, const Placed& p, int client_top) {
    const int top = p.y + client_top;
    if (shot.rgb.empty() || p.x < 0 || top < 0 || p.x + p.patch.width > shot.width ||
        top + p.patch.height > shot.height)
        return false;
    for (int y = 0; y < p.patch.height; ++y) {
        const uint8_t* have = &shot.rgb[(static_cast<size_t>(top + y) * shot.width + p.x) * 3];
        const uint8_t* want = &p.patch.rgb[static_cast<size_t>(y) * p.patch.width * 3];
        if (!std::equal(want, want + p.patch.width * 3, have)) return false;
    }
    return true;
}

Placed Expected(const Piece& piece) {
    graphics::TPage* page = graphics::CreatePage24(640, 480, 0);
    graphics::GrpFillRect(page, graphics::TRect{0, 0, 640, 480}, kBackdrop);
    graphics::TTextStyle style = graphics::DefaultTextStyle();
    graphics::SetStyleFace(&style, platform::Utf8ToCp932("ＭＳ ゴシック"));
    style.height = 16;
    style.width = 8;
    style.pitch = 18;
    style.proportional = 0;
    style.cursor_x = piece.x;
    style.cursor_y = piece.y;
    style.colour = 0x00FFFFFF;
    style.shadow = 0x04000000;
    graphics::TRect changed;
    graphics::RenderText(&style, page, platform::Utf8ToCp932(piece.text), &changed, 1);
    // Lines 18 apart with 18-pixel rectangles: only the backdrop beside a
    // piece is its own.
    Placed p;
    p.x = changed.x - 3, p.y = changed.y;
    p.patch.width = changed.w + 6;
    p.patch.height = changed.h;
    for (int y = 0; y < p.patch.height; ++y)
        for (int x = 0; x < p.patch.width; ++x)
            for (int c = 0; c < 3; ++c) p.patch.rgb.push_back(page->Row(p.y + y)[3 * (p.x + x) + (2 - c)]);
    graphics::FreePage(page, 1);
    return p;
}

TEST(DemoBacklog, HeadlessRunLogsCountsTheReplayedLineAndItsVoice) {
    // The part is done within the first seconds of the demo's clock.
    const demotraces::TDemoRun run = demotraces::RunDemoHeadless("backlog_demo", 5);
    EXPECT_EQ(run.exit_code, 0) << run.output;
    const std::vector<std::string>& traces = run.traces;
    const std::string& log = run.log;
    // Two pages (the second after p and n), one window (one clear); the
    // replay of the last page skips its first n, logs the voice named before
    // the speech and commits it where the speech was drawn, one line high.
    const std::vector<std::string> want = {"backlog_demo counts 2 1", "backlog_demo drawn 96 148",
                                           "backlog_demo voice 1 demo_voice 148 18"};
    EXPECT_EQ(traces, want) << log;
}

TEST(DemoBacklogOuter, InnerTestPassesOnARealXServer) {
    if (demoxvfb::Inner(kMarker)) GTEST_SKIP() << "this is the inner run";
    demoxvfb::RunInnerUnderXvfb(kMarker, "DemoBacklogInner.*", "322");
}

TEST(DemoBacklogInner, ScreenshotHoldsTheCountsAndTheReplayedPage) {
    if (!demoxvfb::Inner(kMarker)) GTEST_SKIP() << "runs under xvfb-run only (see DemoBacklogOuter)";
    demoxvfb::DemoGame game;
    ASSERT_TRUE(game.Start());
    std::vector<Placed> patches;
    for (const Piece& p : kPieces) patches.push_back(Expected(p));
    std::vector<bool> held(patches.size(), false);
    // The panel comes 3 s after the start: screenshots until both lines are there.
    for (int i = 0; i < 30 && std::find(held.begin(), held.end(), false) != held.end(); ++i) {
        const demotext::Shot shot = demotext::TakeShot(game, "backlog");
        for (size_t k = 0; k < patches.size(); ++k) held[k] = HoldsAt(shot, patches[k], game.ClientTop());
        if (std::find(held.begin(), held.end(), false) != held.end())
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    for (size_t k = 0; k < patches.size(); ++k) EXPECT_TRUE(held[k]) << "not on the screen: " << kPieces[k].text;
}

}  // namespace
