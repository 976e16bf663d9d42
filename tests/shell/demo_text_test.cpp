// The demo's fontout line on a real X server: a screenshot of the running
// demo's window holds, pixel for pixel, what the renderer draws for the same
// line in-process on the demo's background.
#include <gtest/gtest.h>

#include "tests/shell/demo_text_support.h"
#include "tests/shell/demo_xvfb.h"

namespace {

constexpr const char* kMarker = "SORVEK_DEMO_TEXT_INNER";

TEST(DemoTextOuter, InnerTestPassesOnARealXServer) {
    if (demoxvfb::Inner(kMarker)) GTEST_SKIP() << "this is the inner run";
    demoxvfb::RunInnerUnderXvfb(kMarker, "DemoTextInner.*", "210");
}

TEST(DemoTextInner, ScreenshotHoldsTheRenderedLine) {
    if (!demoxvfb::Inner(kMarker)) GTEST_SKIP() << "runs under xvfb-run only (see DemoTextOuter)";
    demoxvfb::DemoGame game;
    ASSERT_TRUE(game.Start());
    const demotext::Patch line = demotext::ExpectedLine();
    ASSERT_GT(line.width, 300);
    bool found = false;
    for (int i = 0; i < 10 && !found; ++i) found = demotext::Holds(demotext::TakeShot(game, "text"), line);
    EXPECT_TRUE(found) << "the screenshot does not hold the rendered line";
}

}  // namespace
