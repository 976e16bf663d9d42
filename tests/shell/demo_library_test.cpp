// The demo's library part: two bars placed by the comma file bars.csv, shown
// on a real X server, and a count of starts that two runs leave at 2 in the
// registry store.
#include "engine/config/registry.h"
#include "engine/config/regstore.h"
#include "tests/shell/demo_xvfb.h"

namespace {

using demoxvfb::DemoGame;
using demoxvfb::Rgb;

constexpr const char* kMarker = "SORVEK_DEMO_LIBRARY_INNER";

TEST(DemoLibrary, BarsFromTheCommaFileShowUnderXvfb) {
    if (demoxvfb::Inner(kMarker)) GTEST_SKIP() << "this is the inner run";
    demoxvfb::RunInnerUnderXvfb(kMarker, "DemoLibraryXvfb.*", "190");
}

TEST(DemoLibraryXvfb, TheFilePlacesAYellowAndAMagentaBar) {
    if (!demoxvfb::Inner(kMarker)) GTEST_SKIP() << "runs under xvfb-run only";
    DemoGame game;
    ASSERT_TRUE(game.Start());
    std::string shot = game.Shot("bars");
    // bars.csv: 80, 95, 220, 20 in yellow; 340, 95, 220, 20 in magenta.
    EXPECT_EQ(game.Pixel(shot, 190, 105), (Rgb{255, 255, 0}));
    EXPECT_EQ(game.Pixel(shot, 450, 105), (Rgb{255, 0, 255}));
    // Outside them the background stays.
    EXPECT_EQ(game.Pixel(shot, 320, 105), (Rgb{0x10, 0x30, 0x60}));
    EXPECT_EQ(game.Pixel(shot, 190, 93), (Rgb{0x10, 0x30, 0x60}));
}

TEST(DemoLibrary, TwoHeadlessRunsCountTwoStarts) {
    testsupport::TempDir config, runtime;
    const std::string build = testsupport::BuildFolder();
    for (int run = 0; run < 2; ++run) {
        // The demo runs until it is stopped: here after two seconds of its clock.
        auto r = testsupport::RunProgram({"/usr/bin/timeout", "-s", "KILL", "120", build + "/sorvek", "--headless",
                                          build + "/demo"},
                                         {{"XDG_CONFIG_HOME", config.path.string()},
                                          {"XDG_RUNTIME_DIR", runtime.path.string()},
                                          {"SORVEK_PLATFORM", "headless"},
                                          {"SORVEK_HEADLESS_SECONDS", "2"}},
                                         "", 150000);
        EXPECT_EQ(r.exit_code, 0) << r.output;
    }
    engine::SetRegistryFolder((config.path / "sorvek").string());
    EXPECT_EQ(engine::ReadRegInt("SORVEK_DEMO", "DEMO_RUNTIME", "DemoStarts", -1), 2);
}

}  // namespace
