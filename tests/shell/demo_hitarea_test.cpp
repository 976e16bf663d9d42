// The demo's title menu of hit areas and its drag box on a real X server:
// the pointer enters and a click chooses; the arrows move the focus and
// Return chooses; a drag of the left button moves the box.
#include "tests/shell/demo_xvfb.h"

namespace {

using demoxvfb::DemoGame;
using demoxvfb::Rgb;

constexpr const char* kMarker = "SORVEK_DEMO_HITAREA_INNER";
constexpr int kItemX = 602, kMarkX = 566;
constexpr int kItemY[3] = {318, 346, 374};
const Rgb kIdle{128, 128, 128}, kEntered{224, 224, 0}, kChosen{0, 192, 0}, kBox{255, 255, 255};

TEST(DemoHitArea, MenuAndDragUnderXvfb) {
    if (demoxvfb::Inner(kMarker)) GTEST_SKIP() << "this is the inner run";
    demoxvfb::RunInnerUnderXvfb(kMarker, "DemoHitAreaXvfb.*", "220");
}

class DemoHitAreaXvfb : public ::testing::Test {
protected:
    DemoGame game;
    void SetUp() override {
        if (!demoxvfb::Inner(kMarker)) GTEST_SKIP() << "runs under xvfb-run only";
        ASSERT_TRUE(game.Start());
    }
    // The three items' colours once item `item` reads `want` (about 3 s).
    std::vector<Rgb> Items(int item, const Rgb& want, const std::string& name) {
        std::vector<Rgb> got(3);
        for (int i = 0; i < 15; ++i) {
            std::string shot = game.Shot(name);
            for (int n = 0; n < 3; ++n) got[n] = game.Pixel(shot, kItemX, kItemY[n]);
            if (got[item] == want) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return got;
    }
};

TEST_F(DemoHitAreaXvfb, TheMouseEntersAndChooses) {
    EXPECT_EQ(Items(0, kIdle, "idle"), (std::vector<Rgb>{kIdle, kIdle, kIdle}));
    game.MoveTo(kItemX, kItemY[0]);
    EXPECT_EQ(Items(0, kEntered, "entered"), (std::vector<Rgb>{kEntered, kIdle, kIdle}));
    game.Click(1, kItemX, kItemY[0]);
    EXPECT_EQ(Items(0, kChosen, "chosen"), (std::vector<Rgb>{kChosen, kIdle, kIdle}));
    game.MoveTo(300, 5);
    EXPECT_EQ(Items(0, kIdle, "left"), (std::vector<Rgb>{kIdle, kIdle, kIdle}));
    EXPECT_EQ(game.Pixel(game.Shot("mark"), kMarkX, kItemY[0]), kChosen) << "the mark of the choice stays";
}

TEST_F(DemoHitAreaXvfb, TheArrowsMoveTheFocusAndReturnChooses) {
    game.MoveTo(300, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    game.Key("Down");
    EXPECT_EQ(Items(1, kEntered, "down"), (std::vector<Rgb>{kIdle, kEntered, kIdle}));
    game.Key("Down");
    EXPECT_EQ(Items(2, kEntered, "down again"), (std::vector<Rgb>{kIdle, kIdle, kEntered}));
    game.Key("Up");
    EXPECT_EQ(Items(1, kEntered, "up"), (std::vector<Rgb>{kIdle, kEntered, kIdle}));
    game.Key("Return");
    // The choice gives the pointer back (here above the menu), so the
    // button is left again at once; its mark stays.
    Rgb mark;
    for (int i = 0; i < 15 && mark != kChosen; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        mark = game.Pixel(game.Shot("return"), kMarkX, kItemY[1]);
    }
    EXPECT_EQ(mark, kChosen);
    std::string shot = game.Shot("return, others");
    EXPECT_NE(game.Pixel(shot, kMarkX, kItemY[0]), kChosen);
    EXPECT_NE(game.Pixel(shot, kMarkX, kItemY[2]), kChosen);
}

TEST_F(DemoHitAreaXvfb, TheBoxFollowsADrag) {
    std::string shot = game.Shot("box");
    ASSERT_EQ(game.Pixel(shot, 38, 315), kBox);
    game.MoveTo(38, 315);
    demoxvfb::Tool({"xdotool", "mousedown", "1"});
    for (int y = 325; y <= 420; y += 10) {
        game.MoveTo(38, y);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    game.MoveTo(38, 425);
    Rgb at = game.WaitForChange(38, 315, kBox, "dragged");
    EXPECT_NE(at, kBox) << "the box left its place";
    shot = game.Shot("dragged");
    EXPECT_EQ(game.Pixel(shot, 38, 425), kBox) << "the box is under the pointer";
    demoxvfb::Tool({"xdotool", "mouseup", "1"});
}

}  // namespace
