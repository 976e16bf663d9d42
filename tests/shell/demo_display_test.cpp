// The demo's window and full screen on a real X server of 1920 x 1080: F4
// goes to full screen (the picture centred between black bars), the menu
// band shows over the picture's top while the pointer is at the top edge,
// and Alt+Enter comes back to the picture at its own size in a window.
#include "tests/shell/demo_xvfb.h"

namespace {

using demoxvfb::DemoGame;
using demoxvfb::Rgb;

constexpr const char* kMarker = "SORVEK_DEMO_DISPLAY_INNER";
const Rgb kBlack{0, 0, 0}, kBox{255, 255, 255}, kBand{240, 240, 240};
// The drag box of the demo at page (38, 315); in full screen the 640 x 480
// picture is centred: page (0, 0) at screen (640, 300).
constexpr int kBoxX = 38, kBoxY = 315, kFullX = 640, kFullY = 300;

TEST(DemoDisplay, WindowAndFullScreenUnderXvfb) {
    if (demoxvfb::Inner(kMarker)) GTEST_SKIP() << "this is the inner run";
    demoxvfb::RunInnerUnderXvfb(kMarker, "DemoDisplayXvfb.*", "240", "1920x1080x24");
}

Rgb RootPixel(DemoGame& game, const std::string& name, int x, int y) {
    const std::string file = (game.config.path / (name + ".png")).string();
    demoxvfb::Tool({"import", "-window", "root", file});
    const std::string at = std::to_string(x) + "," + std::to_string(y);
    std::string out = demoxvfb::Tool({"convert", file, "-format",
                                      "%[fx:int(255*p{" + at + "}.r)],%[fx:int(255*p{" + at + "}.g)],%[fx:int(255*p{" +
                                          at + "}.b)]",
                                      "info:-"});
    Rgb c;
    if (std::sscanf(out.c_str(), "%d,%d,%d", &c.r, &c.g, &c.b) != 3) return Rgb{};
    return c;
}

// Root screenshots until the pixel reads `want` (about 4 s).
Rgb WaitForRootPixel(DemoGame& game, const std::string& name, int x, int y, const Rgb& want) {
    Rgb got;
    for (int i = 0; i < 20 && got != want; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        got = RootPixel(game, name, x, y);
    }
    return got;
}

TEST(DemoDisplayXvfb, F4PointerAtTheTopAndAltEnter) {
    if (!demoxvfb::Inner(kMarker)) GTEST_SKIP() << "runs under xvfb-run only";
    DemoGame game;
    ASSERT_TRUE(game.Start());
    ASSERT_EQ(game.Pixel(game.Shot("window"), kBoxX, kBoxY), kBox);
    game.MoveTo(300, 200);
    game.Key("F4");
    EXPECT_EQ(WaitForRootPixel(game, "full", kFullX + kBoxX, kFullY + kBoxY, kBox), kBox) << "the picture centred";
    EXPECT_EQ(RootPixel(game, "bars", 100, 540), kBlack) << "a black bar left of it";
    EXPECT_EQ(RootPixel(game, "bars", 1800, 540), kBlack) << "and right of it";
    EXPECT_EQ(RootPixel(game, "no band", 960, 5), kBlack);
    demoxvfb::Tool({"xdotool", "mousemove", "960", "0"});
    EXPECT_EQ(WaitForRootPixel(game, "band", 960, 5, kBand), kBand) << "the menu band over the top";
    demoxvfb::Tool({"xdotool", "mousemove", "960", "600"});
    EXPECT_EQ(WaitForRootPixel(game, "band gone", 960, 5, kBlack), kBlack);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // the toggles' one-second guard
    game.Key("alt+Return");
    std::string shape;
    for (int i = 0; i < 20 && shape.find("WIDTH=640") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        shape = demoxvfb::Tool({"xdotool", "getwindowgeometry", "--shell", game.window});
    }
    EXPECT_NE(shape.find("WIDTH=640"), std::string::npos) << shape;
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(game.Pixel(game.Shot("window again"), kBoxX, kBoxY), kBox) << "the picture at its own size";
}

}  // namespace
