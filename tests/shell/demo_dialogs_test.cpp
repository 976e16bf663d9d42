// The shell's dialogs of the demo game on a real X server: the help menu
// opens the about box, the screen menu the screen options and, with the
// menu bar that carries it, the user-support box; screenshots show each
// dialog's Japanese texts over the dimmed game, the link labels in blue.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "tests/shell/demo_xvfb.h"
#include "tests/support/run_program.h"
#include "tests/support/test_support.h"

namespace {

using demoxvfb::DemoGame;
constexpr const char* kMarker = "SORVEK_DEMO_DIALOGS_INNER";

TEST(DemoDialogsXvfb, TheHelpAndScreenMenusOpenTheShellDialogs) {
    if (demoxvfb::Inner(kMarker)) GTEST_SKIP() << "this is the inner run";
    demoxvfb::RunInnerUnderXvfb(kMarker, "DemoDialogsInner.*", "331");
}

// Pixels of a screenshot's client rectangle that pass the test.
int Count(const DemoGame& game, const std::string& shot, int x, int y, int w, int h,
          const std::function<bool(int, int, int)>& test) {
    testsupport::TempDir dir;
    std::string raw = (dir / "crop.rgb").string();
    demoxvfb::Tool({"convert", shot, "-crop",
                    std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(x) + "+" +
                        std::to_string(y + game.ClientTop()),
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

bool Paper(int r, int g, int b) { return r > 245 && g > 245 && b > 245; }
bool Ink(int r, int g, int b) { return r < 70 && g < 70 && b < 70; }
bool LinkBlue(int r, int g, int b) { return r < 40 && g < 40 && b > 200; }

struct Seen {
    int paper = 0, ink = 0, blue = 0;
};

// Opens a dialog by the menu's keys, takes its screenshot and closes it.
Seen OpenAndShoot(DemoGame& game, const std::vector<std::string>& keys, const std::string& name,
                  const std::string& closeKey) {
    for (const std::string& k : keys) {
        game.Key(k);
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(900));
    std::string shot = game.Shot(name);
    Keep(shot);
    Seen s;
    // The dialogs stand in the middle of the 640 x 480 client.
    s.paper = Count(game, shot, 120, 60, 400, 360, Paper);
    s.ink = Count(game, shot, 120, 60, 400, 360, Ink);
    s.blue = Count(game, shot, 120, 60, 400, 360, LinkBlue);
    game.Key(closeKey);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    return s;
}

TEST(DemoDialogsInner, TheHelpAndScreenMenusOpenTheShellDialogs) {
    if (!demoxvfb::Inner(kMarker)) GTEST_SKIP() << "runs under xvfb-run only";
    {
        DemoGame game;
        ASSERT_TRUE(game.Start());
        std::string before = game.Shot("before");
        const int paperBefore = Count(game, before, 120, 60, 400, 360, Paper);
        const int blueBefore = Count(game, before, 120, 60, 400, 360, LinkBlue);

        // ヘルプ(&H) → バージョン情報(&A): the name, version and copyright and the blue link.
        Seen about = OpenAndShoot(game, {"alt", "h", "a"}, "about", "Return");
        EXPECT_GT(about.paper, paperBefore + 20000) << "the about box";
        EXPECT_GT(about.ink, 300) << "its texts";
        EXPECT_GT(about.blue, blueBefore + 40) << "the link label";

        // 画面設定(&S) → スクリーン詳細設定(&O): the mode list and the check boxes.
        Seen screen = OpenAndShoot(game, {"alt", "s", "o"}, "screen_option", "Escape");
        EXPECT_GT(screen.paper, paperBefore + 15000) << "the screen options";
        EXPECT_GT(screen.ink, 300) << "its texts";

        // Both closed: the game shows again.
        std::string after = game.Shot("after");
        EXPECT_LT(Count(game, after, 120, 60, 400, 360, Paper), paperBefore + 5000) << "closed";
    }
    {
        // The menu bar with the support entry: the demo's definition with
        // ROSMENU first (the first occurrence of a key wins).
        DemoGame game;
        testsupport::TempDir folder;
        const std::filesystem::path demo = std::filesystem::path(testsupport::BuildFolder()) / "demo";
        for (const auto& entry : std::filesystem::directory_iterator(demo))
            if (entry.path().filename() != "sorvek.env")
                std::filesystem::create_symlink(entry.path(), folder.path / entry.path().filename());
        auto env = testsupport::ReadFileBytes((demo / "sorvek.env").string());
        std::string text = "ROSMENU 1\n" + std::string(env.begin(), env.end());
        testsupport::WriteFileText(folder.path / "sorvek.env", text);
        game.game_folder = folder.path.string();
        ASSERT_TRUE(game.Start());
        std::string before = game.Shot("before_support");
        const int paperBefore = Count(game, before, 120, 60, 400, 360, Paper);
        Seen support = OpenAndShoot(game, {"alt", "h", "u"}, "support", "Return");
        EXPECT_GT(support.paper, paperBefore + 20000) << "the support box";
        EXPECT_GT(support.ink, 300) << "its texts";
        EXPECT_GT(support.blue, 40) << "the link label";
    }
}

}  // namespace
