// The SDL2 backend showing the main window as a display of 640 x 480 over a
// desktop of 1280 x 720 (a real X server, Xvfb): with the aspect kept the
// picture is scaled by 1.5 between black bars, stretched it fills the
// desktop (2 across, 1.5 down). Either way a warp of the pointer lands where
// the display's point is shown, and a pointer moved on the desktop comes back
// as the display's point.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/system/mainwindow.h"
#include "platform/clock.h"
#include "platform/core.h"
#include "platform/cursor.h"
#include "platform/display.h"
#include "platform/sdl_test.h"
#include "tests/platform/sdl_support.h"
#include "tests/support/missing_tool.h"
#include "tests/support/run_program.h"
#include "tests/support/test_support.h"

namespace {

using namespace platform;
using namespace sdlsupport;

// The outer test runs this same executable again under xvfb-run with the marker variable set, and
// the fixture's tests do their work in that inner process. There the fixture opens the SDL backend
// on the x11 driver, and the test shows a patterned window as a display of 640 x 480. Outside
// tools are the witnesses: a screenshot of the root window for the pixels, xdotool for the
// pointer. Each table row gives the display's origin and scale on the desktop, and both directions
// of the mapping are checked against it.
constexpr const char* kMarker = "SORVEK_SDL_DISPLAY_INNER";
bool Inner() { return std::getenv(kMarker) != nullptr; }

// The exit code is dropped unless `status` is given, so the callers here notice a failed tool by
// output they cannot parse or by a condition that never comes true.
std::string Tool(const std::vector<std::string>& args, int* status = nullptr) {
    auto r = testsupport::RunProgram(args, {}, "", 30000, false);
    if (status) *status = r.exit_code;
    return r.output;
}

TEST(SdlDisplayOuter, InnerTestsPassOnARealXServer) {
    if (Inner()) GTEST_SKIP() << "this is the inner run";
    for (const char* tool : {"xvfb-run", "xdotool", "import", "convert"}) {
        if (!testsupport::HaveProgram(tool)) SORVEK_SKIP_MISSING() << tool << " missing";
    }
    char self[4096];
    // readlink writes no terminating zero, so one byte is held back for the one set below.
    ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(len, 0);
    self[len] = 0;
    auto r = testsupport::RunProgram({"xvfb-run", "-a", "-n", "274", "-s", "-screen 0 1280x720x24 -noreset", "env",
                                      std::string(kMarker) + "=1", "SDL_VIDEODRIVER=x11",
                                      "ASAN_OPTIONS=detect_leaks=0:alloc_dealloc_mismatch=0", self, "--gtest_filter=SdlDisplayXvfb.*"},
                                     {}, "", 120000);
    EXPECT_EQ(r.exit_code, 0) << r.output;
    // gtest exits with 0 for skipped tests as well as for passed ones, so the output is searched
    // too.
    EXPECT_NE(r.output.find("[  PASSED  ]"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("[  SKIPPED ]"), std::string::npos) << "an inner skip proves nothing\n" << r.output;
}

struct Rgb {
    // -1 lies outside 0 to 255, so a pixel that could not be read never equals a wanted one.
    int r = -1, g = -1, b = -1;
    bool operator==(const Rgb&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Rgb& c) { return os << "rgb(" << c.r << "," << c.g << "," << c.b << ")"; }

class SdlDisplayXvfb : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    void SetUp() override {
        if (!Inner()) GTEST_SKIP() << "runs under xvfb-run only (see SdlDisplayOuter)";
        engine::ResetMainWindowForTests();
        ASSERT_TRUE(Init(BackendKind::Sdl));
        ASSERT_EQ(sdltest::VideoDriver(), "x11");
    }
    void TearDown() override {
        // gtest calls TearDown even when SetUp skipped; in the outer run no backend was started,
        // so there is nothing to undo.
        if (!Inner()) return;
        // Has to come before Shutdown, since the function is taken from the backend in use.
        if (auto fn = core::CurrentBackend().showDisplay) fn(0, 0);
        SetDisplayStretched(false);
        engine::ResetMainWindowForTests();
        Shutdown();
    }
    void PumpFor(int ms) {
        uint32_t start = timeGetTime();
        while (TimeDiff(start, timeGetTime()) < ms) {
            engine::PumpMessages();
            Sleep(5);
        }
    }
    // Pumps (up to about 8 s) until `done` holds.
    bool PumpUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 40; ++i) {
            PumpFor(200);
            if (done()) return true;
        }
        return false;
    }
    // Takes one screenshot and then runs convert on it once for each point, so the colours belong
    // to the same moment. They come back in the order of `at`.
    std::vector<Rgb> RootPixels(const std::vector<std::pair<int, int>>& at) {
        const std::string shot = (dir / "root.png").string();
        Tool({"import", "-window", "root", shot});
        std::vector<Rgb> out;
        for (auto [x, y] : at) {
            const std::string p = "p{" + std::to_string(x) + "," + std::to_string(y) + "}";
            std::string s = Tool({"convert", shot, "-format",
                                  "%[fx:int(255*" + p + ".r)],%[fx:int(255*" + p + ".g)],%[fx:int(255*" + p + ".b)]",
                                  "info:-"});
            Rgb c;
            if (std::sscanf(s.c_str(), "%d,%d,%d", &c.r, &c.g, &c.b) != 3) c = Rgb{};
            out.push_back(c);
        }
        return out;
    }
    // `--shell` prints lines such as X=310 and Y=300; atoi starts just after the equals sign and
    // stops at the line's end. Without both, -1,-1 is returned, which matches no wanted point.
    std::pair<int, int> PointerOnTheDesktop() {
        std::string s = Tool({"xdotool", "getmouselocation", "--shell"});
        auto x = s.find("X="), y = s.find("Y=");
        if (x == std::string::npos || y == std::string::npos) return {-1, -1};
        return {std::atoi(s.c_str() + x + 2), std::atoi(s.c_str() + y + 2)};
    }
};

struct ViewRow {
    const char* name;
    bool stretched;
    float x, y, sx, sy;  // where the display lies on the desktop
};

TEST_F(SdlDisplayXvfb, TheDisplayKeepsItsAspectOrIsStretched) {
    // 1280 / 640 is 2 and 720 / 480 is 1.5. Keeping the aspect takes the smaller factor for both,
    // so the picture is 960 wide and (1280 - 960) / 2 = 160 stays free on each side.
    const ViewRow rows[] = {
        {"aspect kept", false, 160, 0, 1.5f, 1.5f},
        {"stretched", true, 0, 0, 2.0f, 1.5f},
    };
    HWND hwnd = MakePatternWindow(0, 0, 640, 480, "display view");
    PumpFor(500);
    for (const ViewRow& row : rows) {
        SetDisplayStretched(row.stretched);
        core::CurrentBackend().showDisplay(640, 480);
        // Display points, each sampled at the middle of where it is shown.
        const std::vector<std::pair<int, int>> points = {{10, 10}, {320, 240}, {600, 400}, {639, 479}};
        std::vector<std::pair<int, int>> at;
        std::vector<Rgb> want;
        for (auto [px, py] : points) {
            // With the aspect kept, point (10, 10) has its middle at 160 + 10.5 * 1.5 = 175.75 and
            // 15.75, so desktop pixel 175,15 is read.
            at.push_back({static_cast<int>(std::floor(row.x + (px + 0.5f) * row.sx)),
                          static_cast<int>(std::floor(row.y + (py + 0.5f) * row.sy))});
            auto p = Pattern(px, py);
            want.push_back(Rgb{p[2], p[1], p[0]});
        }
        // Left of the display: a bar, or the display's own left edge.
        at.push_back({80, 360});
        // Stretched, desktop 80,360 shows display point 80 / 2 = 40, 360 / 1.5 = 240. With the
        // aspect kept it lies in the bar and `edge` is not used.
        auto edge = Pattern(static_cast<int>(80 / row.sx), static_cast<int>(360 / row.sy));
        want.push_back(row.stretched ? Rgb{edge[2], edge[1], edge[0]} : Rgb{0, 0, 0});
        std::vector<Rgb> got;
        // `got` keeps the last screenshot, so after a timeout the loop below can report each point
        // that differs.
        EXPECT_TRUE(PumpUntil([&] { return (got = RootPixels(at)) == want; })) << row.name;
        for (size_t i = 0; i < at.size(); ++i)
            EXPECT_EQ(got[i], want[i]) << row.name << " at desktop " << at[i].first << "," << at[i].second;

        SetCursorPos(100, 200);
        const std::pair<int, int> warped{static_cast<int>(std::floor(row.x + 100.5f * row.sx)),
                                         static_cast<int>(std::floor(row.y + 200.5f * row.sy))};
        std::pair<int, int> pointer;
        EXPECT_TRUE(PumpUntil([&] { return (pointer = PointerOnTheDesktop()) == warped; }))
            << row.name << ": the warp is at " << pointer.first << "," << pointer.second;

        // One pixel past the point's first one, so that mapping back cannot round down to 299:
        // with the aspect kept 160 + 450 + 1 = 611, and (611 - 160) / 1.5 = 300.67, which is point
        // 300.
        const int dx = static_cast<int>(row.x + 300 * row.sx) + 1, dy = static_cast<int>(row.y + 100 * row.sy) + 1;
        Tool({"xdotool", "mousemove", std::to_string(dx), std::to_string(dy)});
        POINT p{-1, -1};
        EXPECT_TRUE(PumpUntil([&] { return GetCursorPos(&p) && p.x == 300 && p.y == 100; }))
            << row.name << ": the pointer came back as " << p.x << "," << p.y;
    }
    (void)hwnd;
}

}  // namespace
