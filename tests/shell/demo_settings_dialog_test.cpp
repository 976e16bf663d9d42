// The demo's combined settings dialog on a real X server: F9 (the menu's
// 設定 under NOCONFIG) reaches the script's handler of system request 99,
// which opens it; clicks switch its pages, "初期化" puts the system
// page's speeds back to the defaults, and OK writes them: the next start
// draws the auto-speed bar of the settings part at the default's width and
// opens the dialog on the page it was left at.
#include <signal.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <utility>
#include <vector>

#include "engine/config/registry.h"
#include "tests/shell/demo_xvfb.h"

namespace {

using demoxvfb::DemoGame;
using demoxvfb::Rgb;

constexpr const char* kMarker = "SORVEK_DEMO_SETTINGS_DIALOG_INNER";

TEST(DemoSettingsDialog, TheCombinedDialogOpensSwitchesAndStoresUnderXvfb) {
    if (demoxvfb::Inner(kMarker)) GTEST_SKIP() << "this is the inner run";
    demoxvfb::RunInnerUnderXvfb(kMarker, "DemoSettingsDialogXvfb.*", "480");
}

// Pixels of exactly `hex` ("#000000") in a rectangle of the window shot.
int CountColour(const std::string& shot, int x, int y, int w, int h, const std::string& hex) {
    std::string text = demoxvfb::Tool({"convert", shot, "-crop",
                                       std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(x) + "+" +
                                           std::to_string(y),
                                       "+repage", "txt:-"});
    int n = 0;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) n += line.find(hex + " ") != std::string::npos;
    return n;
}

// The runs of the buttons' face colour along one row of the window shot:
// {first x, length}.
std::vector<std::pair<int, int>> ButtonRuns(const std::string& shot, int y, int width) {
    std::string text = demoxvfb::Tool(
        {"convert", shot, "-crop", std::to_string(width) + "x1+0+" + std::to_string(y), "+repage", "txt:-"});
    std::vector<std::pair<int, int>> runs;
    std::istringstream lines(text);
    std::string line;
    int start = -1, last = -2;
    while (std::getline(lines, line)) {
        int x = 0, yy = 0, r = 0, g = 0, b = 0;
        if (std::sscanf(line.c_str(), "%d,%d: (%d,%d,%d", &x, &yy, &r, &g, &b) != 5) continue;
        bool face = std::abs(r - 177) < 8 && std::abs(g - 211) < 8 && std::abs(b - 251) < 6;
        if (!face) continue;
        if (x != last + 1) {
            if (start >= 0) runs.push_back({start, last - start + 1});
            start = x;
        }
        last = x;
    }
    if (start >= 0) runs.push_back({start, last - start + 1});
    std::vector<std::pair<int, int>> wide;
    for (auto run : runs)
        if (run.second >= 50) wide.push_back(run);
    return wide;
}

TEST(DemoSettingsDialogXvfb, OpenSwitchResetAndReadBack) {
    if (!demoxvfb::Inner(kMarker)) GTEST_SKIP() << "runs under xvfb-run only";
    auto settle = [] { std::this_thread::sleep_for(std::chrono::milliseconds(600)); };
    const Rgb orange{255, 128, 0}, grey{128, 128, 128};
    DemoGame game;
    ASSERT_TRUE(game.Start());
    const int top = game.ClientTop();
    // The settings part stored 1400 as the auto speed at this start.
    game.Key("F9");
    settle();
    std::string shot = game.Shot("system");
    // The sample area of the font page lies over the system page's lower half.
    const int sampleX = 60, sampleY = top + 140, sampleW = 500, sampleH = 250;
    EXPECT_LT(CountColour(shot, sampleX, sampleY, sampleW, sampleH, "#000000"), 300) << "the system page first";

    auto click = [&](int x, int y) {
        demoxvfb::Tool({"xdotool", "mousemove", "--window", game.window, std::to_string(x), std::to_string(y)});
        demoxvfb::Tool({"xdotool", "click", "1"});
        settle();
    };
    // The tab row: the three tabs not in front, in the button face colour.
    auto tabs = [&](const std::string& s, int* row) {
        std::vector<std::pair<int, int>> runs;
        for (int y = 0; y < top + 120 && runs.size() != 3; ++y) {
            runs = ButtonRuns(s, y, game.client_width);
            *row = y + 4;
        }
        return runs;
    };
    int tabY = 0;
    std::vector<std::pair<int, int>> back = tabs(shot, &tabY);
    ASSERT_EQ(back.size(), 3u) << "サウンド, スクリーン, フォント";
    click(back[2].first + back[2].second / 2, tabY);
    shot = game.Shot("font");
    EXPECT_GT(CountColour(shot, sampleX, sampleY, sampleW, sampleH, "#000000"), 500) << "the painted font sample";
    EXPECT_GT(CountColour(shot, sampleX, sampleY, sampleW, sampleH, "#F0F0F0"), 50000) << "on the button face";
    back = tabs(shot, &tabY);
    ASSERT_EQ(back.size(), 3u) << "システム, サウンド, スクリーン";
    click(back[0].first + back[0].second / 2, tabY);
    shot = game.Shot("system_again");
    EXPECT_LT(CountColour(shot, sampleX, sampleY, sampleW, sampleH, "#F0F0F0"), 1000) << "the font page is hidden";

    // The bottom row of the dialog: OK, 初期化, ｷｬﾝｾﾙ. "初期化" reaches the
    // system page in front; then back to the font page, and OK.
    std::vector<std::pair<int, int>> buttons;
    int buttonY = 0;
    for (int y = game.window_height - 2; y > game.window_height - 120 && buttons.size() != 3; --y) {
        buttons = ButtonRuns(shot, y, game.client_width);
        buttonY = y;
    }
    ASSERT_EQ(buttons.size(), 3u) << "the dialog's buttons";
    click(buttons[1].first + buttons[1].second / 2, buttonY);
    back = tabs(shot, &tabY);
    ASSERT_EQ(back.size(), 3u);
    click(back[2].first + back[2].second / 2, tabY);
    click(buttons[0].first + buttons[0].second / 2, buttonY);
    shot = game.Shot("closed");
    EXPECT_LT(CountColour(shot, sampleX, sampleY, sampleW, sampleH, "#F0F0F0"), 1000) << "the dialog is closed";
    engine::SetRegistryFolder((game.config.path / "sorvek").string());
    EXPECT_EQ(engine::ReadRegInt("SORVEK_DEMO", "DEMO_RUNTIME", "AutoSpeed", -1), 1000) << "初期化 then OK";
    EXPECT_EQ(engine::ReadRegInt("SORVEK_DEMO", "DEMO_RUNTIME", "CONFIG_LASTPAGE", -1), 3);
    engine::SetRegistryFolder("");
    kill(game.pid, SIGKILL);
    waitpid(game.pid, nullptr, 0);
    game.pid = -1;

    // The next start reads the default speed back (a bar of 50, not 70)
    // and opens the dialog on the font page.
    ASSERT_TRUE(game.Start());
    shot = game.Shot("again");
    EXPECT_EQ(game.Pixel(shot, 50, 50), orange);
    EXPECT_EQ(game.Pixel(shot, 60, 50), grey);
    game.Key("F9");
    settle();
    shot = game.Shot("again_font");
    EXPECT_GT(CountColour(shot, sampleX, sampleY, sampleW, sampleH, "#000000"), 500) << "the last page first";
    game.Key("Escape");
}

}  // namespace
