// The demo without a sound device, on a real X server: SDL is asked for an
// audio driver that does not exist, so the warning box shows once before the
// window does; answered with Return (as a player would), the game runs on
// silently in its window and no second box follows. SDL draws that box with
// the X server's core fonts (xfonts-base); without them it cannot show one
// and the warning goes to stderr instead, which this test would catch.
#include <fcntl.h>

#include <algorithm>
#include <sstream>

#include "tests/shell/demo_xvfb.h"

namespace {

using demoxvfb::Tool;

constexpr const char* kMarker = "SORVEK_DEMO_SOUND_BOX_INNER";

TEST(DemoSoundBox, NoDeviceUnderXvfb) {
    if (demoxvfb::Inner(kMarker)) GTEST_SKIP() << "this is the inner run";
    demoxvfb::RunInnerUnderXvfb(kMarker, "DemoSoundBoxXvfb.*", "610");
}

struct Geometry {
    int width = 0, height = 0;
};

Geometry WindowGeometry(const std::string& window) {
    const std::string shape = Tool({"xdotool", "getwindowgeometry", "--shell", window});
    Geometry g;
    auto at = shape.find("WIDTH=");
    if (at != std::string::npos) g.width = std::atoi(shape.c_str() + at + 6);
    at = shape.find("HEIGHT=");
    if (at != std::string::npos) g.height = std::atoi(shape.c_str() + at + 7);
    return g;
}

// The visible windows titled like the game (the box takes the window's
// caption). The box sets its title in a way xdotool's --name search does not
// see, so every visible window is asked for its name.
std::vector<std::string> VisibleGameWindows() {
    std::vector<std::string> ids;
    for (const char* how : {"--class", "--name"}) {
        std::istringstream found(Tool({"xdotool", "search", "--onlyvisible", how, ""}));
        for (std::string line; std::getline(found, line);) {
            if (line.empty() || std::find(ids.begin(), ids.end(), line) != ids.end()) continue;
            std::string name = Tool({"xdotool", "getwindowname", line});
            if (name.rfind("SORVEK Demo", 0) == 0) ids.push_back(line);
        }
    }
    return ids;
}

// Polls (about 10 s) until exactly one visible game window has a height on
// the right side of 300 (a box is short, the game window is not).
std::string WaitForWindow(bool tall) {
    for (int i = 0; i < 50; ++i) {
        for (const std::string& id : VisibleGameWindows())
            if ((WindowGeometry(id).height >= 300) == tall) return id;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return {};
}

TEST(DemoSoundBoxXvfb, TheBoxShowsOnceAndTheGameRunsOn) {
    if (!demoxvfb::Inner(kMarker)) GTEST_SKIP() << "runs under xvfb-run only";
    testsupport::TempDir config, runtime;
    const std::string build = testsupport::BuildFolder();
    const std::string log = (config.path / "stderr.txt").string();
    pid_t pid = fork();
    if (pid == 0) {
        setenv("XDG_CONFIG_HOME", config.path.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", runtime.path.c_str(), 1);
        setenv("SORVEK_PLATFORM", "sdl", 1);
        setenv("SDL_AUDIODRIVER", "nosuch", 1);
        int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0) dup2(fd, 2);
        const std::string program = build + "/sorvek", game = build + "/demo";
        execl(program.c_str(), program.c_str(), game.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    struct Reaper {
        pid_t pid;
        ~Reaper() {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    } reaper{pid};

    auto logText = [&] {
        const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(log);
        return std::string(bytes.begin(), bytes.end());
    };
    const std::string box = WaitForWindow(false);
    if (box.empty()) {
        int status = 0;
        const pid_t ended = waitpid(pid, &status, WNOHANG);
        FAIL() << "no warning box came up (player " << (ended == pid ? "ended, status " + std::to_string(status) : "running")
               << ")\n" << logText();
    }
    EXPECT_EQ(VisibleGameWindows().size(), 1u) << "the box comes before the window";
    const std::string shot = (config.path / "box.png").string();
    Tool({"import", "-window", box, shot});
    // The box holds text: more than its background's one colour.
    const int colours = std::atoi(Tool({"convert", shot, "-format", "%k", "info:-"}).c_str());
    EXPECT_GT(colours, 2) << "an empty box";

    Tool({"xdotool", "windowactivate", "--sync", box});
    Tool({"xdotool", "windowfocus", "--sync", box});
    Tool({"xdotool", "key", "Return"});

    const std::string window = WaitForWindow(true);
    ASSERT_FALSE(window.empty()) << "the game window did not come after the box";
    // Running on: the demo's input part gives its decide bar a new colour
    // for Return (client (195, 60); the client area lies at the window's bottom).
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    const int top = WindowGeometry(window).height - 480;
    auto decideBar = [&](const std::string& name) {
        const std::string file = (config.path / (name + ".png")).string();
        Tool({"import", "-window", window, file});
        const std::string at = "195," + std::to_string(60 + top);
        return Tool({"convert", file, "-format", "%[pixel:p{" + at + "}]", "info:-"});
    };
    const std::string before = decideBar("before");
    ASSERT_FALSE(before.empty());
    Tool({"xdotool", "windowfocus", "--sync", window});
    Tool({"xdotool", "key", "--window", window, "Return"});
    std::string after = before;
    for (int i = 0; i < 15 && after == before; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        after = decideBar("after");
    }
    EXPECT_NE(after, before) << "the game does not answer input";
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "the player ended";
    for (const std::string& id : VisibleGameWindows())
        EXPECT_GE(WindowGeometry(id).height, 300) << "a second box came up";
    // The box was shown, so nothing fell back to stderr.
    const std::string text = logText();
    EXPECT_EQ(text.find("DirectSound"), std::string::npos) << text;
}

}  // namespace
