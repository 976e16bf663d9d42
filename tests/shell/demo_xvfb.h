// The demo game on a real X server, driven from outside as a player would:
// xdotool types and clicks, ImageMagick takes screenshots. The test binary
// starts itself again under xvfb-run for the inner tests (each suite its own
// server number, so suites never race for a display); the inner test starts
// the player as a child and ends it by its pid.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/test_support.h"
#include "tests/support/missing_tool.h"

namespace demoxvfb {

inline bool Inner(const char* marker) { return std::getenv(marker) != nullptr; }

// The outer half: runs `filter` of this binary under xvfb-run with a screen
// of the given size; false (with the output) when it did not pass.
inline void RunInnerUnderXvfb(const char* marker, const std::string& filter, const std::string& server,
                              const std::string& screen = "1024x768x24") {
    for (const char* tool : {"xvfb-run", "xdotool", "import", "convert"}) {
        if (!testsupport::HaveProgram(tool)) SORVEK_SKIP_MISSING() << tool << " missing";
    }
    char self[4096];
    ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(len, 0);
    self[len] = 0;
    auto r = testsupport::RunProgram({"xvfb-run", "-a", "-n", server, "-s", "-screen 0 " + screen + " -noreset",
                                      "env", std::string(marker) + "=1", "SDL_VIDEODRIVER=x11",
                                      "ASAN_OPTIONS=detect_leaks=0:alloc_dealloc_mismatch=0", self, "--gtest_filter=" + filter},
                                     {}, "", 120000);
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("[  PASSED  ]"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("[  SKIPPED ]"), std::string::npos) << "an inner skip proves nothing\n" << r.output;
}

inline std::string Tool(const std::vector<std::string>& args, int* status = nullptr) {
    auto r = testsupport::RunProgram(args, {}, "", 30000, false);
    if (status) *status = r.exit_code;
    return r.output;
}

struct Rgb {
    int r = -1, g = -1, b = -1;
    bool operator==(const Rgb&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Rgb& c) {
    return os << "rgb(" << c.r << "," << c.g << "," << c.b << ")";
}

// Which of the demo clips' colours a screenshot pixel shows: 'R', 'G', 'B',
// or '?' for anything between them (a change of frame, scaling).
inline char MovieColour(const Rgb& c) {
    if (c.r > 180 && c.g < 80 && c.b < 80) return 'R';
    if (c.g > 90 && c.r < 80 && c.b < 80) return 'G';
    if (c.b > 180 && c.r < 80 && c.g < 80) return 'B';
    return '?';
}

// The demo game running on the display of the inner run.
class DemoGame {
public:
    testsupport::TempDir config, runtime;
    pid_t pid = -1;
    std::string window;  // X window id, decimal
    int client_width = 640, client_height = 480;
    int window_height = 0;
    std::string game_folder;  // empty: the build folder's demo

    bool Start() {
        const std::string build = testsupport::BuildFolder();
        pid = fork();
        if (pid == 0) {
            setenv("XDG_CONFIG_HOME", config.path.c_str(), 1);
            setenv("XDG_RUNTIME_DIR", runtime.path.c_str(), 1);
            setenv("SORVEK_PLATFORM", "sdl", 1);
            // A machine without a sound card would answer the demo's sound
            // part with a box window of the game's title over the game.
            setenv("SDL_AUDIODRIVER", "dummy", 0);
            const std::string program = build + "/sorvek", game = game_folder.empty() ? build + "/demo" : game_folder;
            execl(program.c_str(), program.c_str(), game.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        if (pid < 0) return false;
        // A search fails outright when a window it walks goes away under it
        // (a start-up notice, the first box): look again for a while.
        std::string found;
        for (int tries = 0; tries < 40 && found.empty(); ++tries) {
            int status = 0;
            found = Tool({"xdotool", "search", "--sync", "--onlyvisible", "--name", "SORVEK Demo"}, &status);
            if (status != 0) found.clear();
            if (found.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        if (found.empty()) return false;
        window = found.substr(0, found.find('\n'));
        Tool({"xdotool", "windowactivate", "--sync", window});
        Tool({"xdotool", "windowfocus", "--sync", window});
        // The window may take its full size a moment after it shows.
        for (int tries = 0; tries < 40 && window_height < client_height; ++tries) {
            if (tries > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            std::string shape = Tool({"xdotool", "getwindowgeometry", "--shell", window});
            auto at = shape.find("HEIGHT=");
            if (at != std::string::npos) window_height = std::atoi(shape.c_str() + at + 7);
        }
        // Let the first frames arrive.
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        return window_height >= client_height;
    }
    ~DemoGame() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    // The client area lies at the bottom of the native window (a menu band
    // may be drawn above it).
    int ClientTop() const { return window_height - client_height; }

    std::string Shot(const std::string& name) {
        std::string file = (config.path / (name + ".png")).string();
        Tool({"import", "-window", window, file});
        return file;
    }
    // The pixel at client (x, y) of a screenshot.
    Rgb Pixel(const std::string& shot, int x, int y) const {
        std::string out = Tool({"convert", shot, "-format",
                                "%[fx:int(255*p{" + std::to_string(x) + "," + std::to_string(y + ClientTop()) +
                                    "}.r)],%[fx:int(255*p{" + std::to_string(x) + "," +
                                    std::to_string(y + ClientTop()) + "}.g)],%[fx:int(255*p{" + std::to_string(x) +
                                    "," + std::to_string(y + ClientTop()) + "}.b)]",
                                "info:-"});
        Rgb c;
        if (std::sscanf(out.c_str(), "%d,%d,%d", &c.r, &c.g, &c.b) != 3) return Rgb{};
        return c;
    }
    void Key(const std::string& key) { Tool({"xdotool", "key", "--window", window, key}); }
    void MoveTo(int x, int y) {
        Tool({"xdotool", "mousemove", "--window", window, std::to_string(x), std::to_string(y + ClientTop())});
    }
    void Click(int button, int x, int y) {
        MoveTo(x, y);
        Tool({"xdotool", "click", std::to_string(button)});
    }
    // Screenshots until the pixel at (x, y) differs from `from` (about 3 s).
    Rgb WaitForChange(int x, int y, const Rgb& from, const std::string& name) {
        Rgb now = from;
        for (int i = 0; i < 15 && now == from; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            now = Pixel(Shot(name), x, y);
        }
        return now;
    }
};

}  // namespace demoxvfb
