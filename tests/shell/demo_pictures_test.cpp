// The demo's pictures on a real X server: a screenshot of the demo's window
// shows the PNG blended through its alpha picture, the stretched JPEG and the
// engine picture in their colours. The outer test starts this binary again
// under xvfb-run for the inner one, which runs the demo and takes the
// screenshots.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/run_program.h"
#include "tests/support/test_support.h"
#include "tests/support/missing_tool.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

bool Inner() { return std::getenv("SORVEK_DEMO_PICTURES_INNER") != nullptr; }

TEST(DemoPicturesOuter, TheDemoShowsItsPicturesOnARealXServer) {
    if (Inner()) GTEST_SKIP() << "this is the inner run";
    for (const char* tool : {"xvfb-run", "xdotool", "import", "convert"})
        if (!testsupport::HaveProgram(tool)) SORVEK_SKIP_MISSING() << tool << " missing";
    char self[4096];
    ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(len, 0);
    self[len] = 0;
    // Its own range of display numbers, apart from the other Xvfb tests.
    auto r = testsupport::RunProgram({"xvfb-run", "-a", "-n", "160", "-s", "-screen 0 1024x768x24", "env",
                                      "SORVEK_DEMO_PICTURES_INNER=1", self, "--gtest_filter=DemoPicturesInner.*"},
                                     {}, "", 120000);
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("[  PASSED  ] 1 test"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("[  SKIPPED ]"), std::string::npos) << "an inner skip proves nothing\n" << r.output;
}

struct Rgb {
    int r, g, b;
};

struct Shot {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    Rgb At(int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return {-1, -1, -1};
        const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
        return {p[0], p[1], p[2]};
    }
};

bool Near(Rgb a, Rgb b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

std::string Text(Rgb c) {
    return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}

// The demo window's contents as packed RGB, or an empty shot.
Shot TakeShot(const fs::path& folder) {
    Shot shot;
    auto found = testsupport::RunProgram({"xdotool", "search", "--name", "Demo"}, {}, "", 10000, false);
    std::istringstream ids(found.output);
    std::string id;
    if (found.exit_code != 0 || !(ids >> id)) return shot;
    std::string png = (folder / "shot.png").string(), raw = (folder / "shot.rgb").string();
    if (testsupport::RunProgram({"import", "-window", id, png}, {}, "", 20000).exit_code != 0) return shot;
    auto size = testsupport::RunProgram({"identify", "-format", "%w %h", png}, {}, "", 10000, false);
    std::istringstream wh(size.output);
    if (!(wh >> shot.width >> shot.height)) return {};
    if (testsupport::RunProgram({"convert", png, "-depth", "8", "rgb:" + raw}, {}, "", 20000).exit_code != 0) return {};
    shot.rgb = testsupport::ReadFileBytes(raw);
    if (shot.rgb.size() != static_cast<size_t>(shot.width) * shot.height * 3) return {};
    return shot;
}

struct Point {
    const char* name;
    int x, y;  // client coordinates
    Rgb colour;
    int tolerance;
};

// Background (0x10, 0x30, 0x60); the logo's white half is blended with the
// background at alpha 128: (129 * background + 128 * 255) >> 8 per channel.
const Point kPoints[] = {
    {"background", 20, 60, {16, 48, 96}, 0},
    {"PNG, opaque half", 20, 160, {255, 220, 0}, 0},
    {"PNG, half transparent half", 56, 160, {135, 151, 175}, 0},
    {"JPEG, stretched, top left", 572, 124, {40, 200, 80}, 8},
    {"JPEG, stretched, bottom right", 628, 180, {40, 200, 80}, 8},
    {"engine picture, upper half", 600, 236, {200, 40, 200}, 0},
    {"engine picture, lower half", 600, 270, {40, 200, 200}, 0},
    {"below the engine picture", 600, 300, {16, 48, 96}, 0},
};

// The client area starts below the menu strip, if any: the first row whose
// left pixels are the background.
int ClientTop(const Shot& shot) {
    for (int y = 0; y < shot.height; ++y)
        if (Near(shot.At(2, y), {16, 48, 96}, 0) && Near(shot.At(20, y), {16, 48, 96}, 0)) return y;
    return -1;
}

std::string CheckShot(const Shot& shot) {
    if (shot.rgb.empty()) return "no screenshot";
    int top = ClientTop(shot);
    if (top < 0) return "no background in the window";
    std::string wrong;
    for (const Point& p : kPoints) {
        Rgb got = shot.At(p.x, top + p.y);
        if (!Near(got, p.colour, p.tolerance))
            wrong += std::string(p.name) + ": " + Text(got) + " for " + Text(p.colour) + "\n";
    }
    return wrong;
}

TEST(DemoPicturesInner, TheScreenshotShowsEachPictureInItsColours) {
    if (!Inner()) GTEST_SKIP() << "runs under xvfb-run only (see DemoPicturesOuter)";
    testsupport::TempDir config, runtime, shots;
    std::string build = testsupport::BuildFolder();
    std::vector<std::string> args = {build + "/sorvek", build + "/demo"};
    std::vector<std::string> env_text = {"XDG_CONFIG_HOME=" + config.path.string(),
                                         "XDG_RUNTIME_DIR=" + runtime.path.string(), "SORVEK_PLATFORM=sdl",
                                         "SDL_VIDEODRIVER=x11", "ASAN_OPTIONS=detect_leaks=0:alloc_dealloc_mismatch=0"};
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        std::string name = entry.substr(0, entry.find('='));
        if (name != "XDG_CONFIG_HOME" && name != "XDG_RUNTIME_DIR" && name != "SORVEK_PLATFORM" &&
            name != "SDL_VIDEODRIVER" && name != "ASAN_OPTIONS")
            env_text.push_back(entry);
    }
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t demo = 0;
    ASSERT_EQ(posix_spawn(&demo, argv[0], nullptr, nullptr, argv.data(), envp.data()), 0);
    // The demo paints once it has started; a bounded number of looks.
    std::string wrong = "not looked";
    for (int look = 0; look < 60 && !wrong.empty(); ++look) {
        usleep(250 * 1000);
        int status = 0;
        if (waitpid(demo, &status, WNOHANG) == demo) {
            wrong = "the demo ended by itself";
            demo = 0;
            break;
        }
        wrong = CheckShot(TakeShot(shots.path));
    }
    if (demo > 0) {
        kill(demo, SIGKILL);
        waitpid(demo, nullptr, 0);
    }
    EXPECT_EQ(wrong, "");
}

}  // namespace
