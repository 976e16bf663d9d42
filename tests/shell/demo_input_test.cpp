// The demo's input part on a real X server: Return and a left click give
// the decide bar a new colour each, Escape and a right click the cancel bar,
// and neither touches the other bar.
#include "tests/shell/demo_xvfb.h"

namespace {

using demoxvfb::DemoGame;
using demoxvfb::Rgb;

constexpr const char* kMarker = "SORVEK_DEMO_INPUT_INNER";
constexpr int kDecideX = 195, kCancelX = 445, kBarY = 60;

TEST(DemoInput, BarsFollowDecideAndCancelUnderXvfb) {
    if (demoxvfb::Inner(kMarker)) GTEST_SKIP() << "this is the inner run";
    demoxvfb::RunInnerUnderXvfb(kMarker, "DemoInputXvfb.*", "200");
}

TEST(DemoInputXvfb, ReturnClickEscapeAndRightClickRecolourTheBars) {
    if (!demoxvfb::Inner(kMarker)) GTEST_SKIP() << "runs under xvfb-run only";
    DemoGame game;
    ASSERT_TRUE(game.Start());
    std::string shot = game.Shot("start");
    Rgb decide = game.Pixel(shot, kDecideX, kBarY), cancel = game.Pixel(shot, kCancelX, kBarY);
    ASSERT_NE(decide, Rgb{});
    ASSERT_NE(decide, cancel);
    struct Step {
        const char* name;
        bool decides;
        void (*act)(DemoGame&);
    };
    const Step steps[] = {
        {"Return", true, [](DemoGame& g) { g.Key("Return"); }},
        {"left click", true, [](DemoGame& g) { g.Click(1, 320, 250); }},
        {"Escape", false, [](DemoGame& g) { g.Key("Escape"); }},
        {"right click", false, [](DemoGame& g) { g.Click(3, 320, 250); }},
    };
    for (const Step& s : steps) {
        s.act(game);
        const int x = s.decides ? kDecideX : kCancelX;
        Rgb& changed = s.decides ? decide : cancel;
        const Rgb& other = s.decides ? cancel : decide;
        Rgb now = game.WaitForChange(x, kBarY, changed, s.name);
        EXPECT_NE(now, changed) << s.name;
        shot = game.Shot(std::string(s.name) + " after");
        EXPECT_EQ(game.Pixel(shot, s.decides ? kCancelX : kDecideX, kBarY), other) << s.name;
        changed = now;
    }
}

}  // namespace
