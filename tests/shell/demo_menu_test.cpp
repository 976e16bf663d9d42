// The demo's menu bar on a real X server: Alt and a click open it, a
// screenshot shows its labels and popup, and 終了 asks the close question,
// whose はい ends the run with code 0.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <thread>

#include "tests/shell/demo_xvfb.h"
#include "tests/support/run_program.h"
#include "tests/support/test_support.h"

namespace {

using demoxvfb::DemoGame;
constexpr const char* kMarker = "SORVEK_DEMO_MENU_INNER";

TEST(DemoMenuXvfb, AltAndAClickOpenTheMenuAndQuitAsksFirst) {
    if (demoxvfb::Inner(kMarker)) GTEST_SKIP() << "this is the inner run";
    demoxvfb::RunInnerUnderXvfb(kMarker, "DemoMenuInner.*", "171");
}

// Pixels of a screenshot's window-coordinate rectangle that pass the test.
int Count(const std::string& shot, int x, int y, int w, int h, const std::function<bool(int, int, int)>& test) {
    testsupport::TempDir dir;
    std::string raw = (dir / "crop.rgb").string();
    demoxvfb::Tool({"convert", shot, "-crop",
                    std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(x) + "+" + std::to_string(y),
                    "+repage", "-depth", "8", "rgb:" + raw});
    auto bytes = testsupport::ReadFileBytes(raw);
    int n = 0;
    for (size_t i = 0; i + 2 < bytes.size(); i += 3)
        if (test(bytes[i], bytes[i + 1], bytes[i + 2])) ++n;
    return n;
}

// SORVEK_DEMO_SHOTS names a folder that keeps the screenshots for a look.
void Keep(const std::string& shot) {
    if (const char* folder = std::getenv("SORVEK_DEMO_SHOTS"))
        demoxvfb::Tool({"cp", shot, std::string(folder) + "/"});
}

bool Dark(int r, int g, int b) { return r < 90 && g < 90 && b < 90; }
bool Face(int r, int g, int b) { return r == 240 && g == 240 && b == 240; }
bool Highlight(int r, int g, int b) { return r < 30 && g > 100 && g < 140 && b > 200; }

TEST(DemoMenuInner, AltAndAClickOpenTheMenuAndQuitAsksFirst) {
    if (!demoxvfb::Inner(kMarker)) GTEST_SKIP() << "runs under xvfb-run only";
    DemoGame game;
    ASSERT_TRUE(game.Start());
    const int band = game.ClientTop();
    ASSERT_GE(band, 15) << "the window has a menu band";
    auto settle = [] { std::this_thread::sleep_for(std::chrono::milliseconds(400)); };

    // The bar's labels: dark text on the band's face.
    std::string shot = game.Shot("bar");
    Keep(shot);
    Keep(shot);
    EXPECT_GT(Count(shot, 0, 0, 400, band, Dark), 60) << "labels on the band";
    EXPECT_GT(Count(shot, 0, 0, 400, band, Face), 2000);
    EXPECT_EQ(Count(shot, 0, 0, 400, band, Highlight), 0);
    // Below the band the game: no menu face there yet.
    const int popupFace = Count(shot, 2, band + 4, 150, 200, Face);

    // Alt highlights the first entry; Down opens its popup.
    game.Key("alt");
    settle();
    shot = game.Shot("alt");
    Keep(shot);
    EXPECT_GT(Count(shot, 0, 0, 150, band, Highlight), 100) << "the first entry is highlighted";
    game.Key("Down");
    settle();
    shot = game.Shot("popup");
    Keep(shot);
    EXPECT_GT(Count(shot, 2, band + 4, 150, 200, Face), popupFace + 5000) << "the file popup is open";
    EXPECT_GT(Count(shot, 2, band + 4, 150, 200, Dark), 200) << "its labels";
    game.Key("Escape");
    game.Key("Escape");
    settle();
    shot = game.Shot("closed");
    EXPECT_EQ(Count(shot, 0, 0, 400, band, Highlight), 0) << "closed";

    // A click on the second entry opens the screen popup.
    game.MoveTo(100, -band / 2);
    demoxvfb::Tool({"xdotool", "click", "1"});
    settle();
    shot = game.Shot("click");
    Keep(shot);
    EXPECT_GT(Count(shot, 60, 0, 150, band, Highlight), 100) << "the clicked entry is highlighted";
    EXPECT_GT(Count(shot, 70, band + 4, 150, 100, Face), 5000) << "its popup is open";
    game.Key("Escape");
    game.Key("Escape");
    settle();

    // 終了 is the file popup's last entry: the close question, then はい.
    game.Key("alt");
    game.Key("Down");
    game.Key("Up");
    game.Key("Return");
    settle();
    shot = game.Shot("question");
    Keep(shot);
    // The box stands in the middle of the window.
    EXPECT_GT(Count(shot, 220, band + 200, 200, 80, Dark), 50) << "the question box";
    game.Key("Return");
    int status = -1;
    pid_t done = 0;
    for (int i = 0; i < 50 && done == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        done = waitpid(game.pid, &status, WNOHANG);
    }
    ASSERT_EQ(done, game.pid) << "はい ends the run";
    game.pid = -1;
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
