// The demo's settings part on a real X server: the left margin's orange bar
// is as wide as the auto-mode speed / 20, read back with the settings
// command; each start switches the stored speed between 1000 and 1400, so a
// second start on the same registry store shows the wider bar.
#include <signal.h>
#include <sys/wait.h>

#include "engine/config/registry.h"
#include "engine/config/regstore.h"
#include "tests/shell/demo_xvfb.h"

namespace {

using demoxvfb::DemoGame;
using demoxvfb::Rgb;

constexpr const char* kMarker = "SORVEK_DEMO_SETTINGS_INNER";

TEST(DemoSettings, TheAutoSpeedBarShowsTheStoredSpeedUnderXvfb) {
    if (demoxvfb::Inner(kMarker)) GTEST_SKIP() << "this is the inner run";
    demoxvfb::RunInnerUnderXvfb(kMarker, "DemoSettingsXvfb.*", "470");
}

TEST(DemoSettingsXvfb, TwoStartsShowBothWidths) {
    if (!demoxvfb::Inner(kMarker)) GTEST_SKIP() << "runs under xvfb-run only";
    const Rgb orange{255, 128, 0}, grey{128, 128, 128};
    // The track is x 4-75, y 40-59; the bar 50 pixels (1000) or 70 (1400).
    const struct {
        int speed_after;
        Rgb at_60;
    } starts[] = {{1400, grey}, {1000, orange}};
    DemoGame game;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        ASSERT_TRUE(game.Start());
        const std::string shot = game.Shot("settings" + std::to_string(run));
        EXPECT_EQ(game.Pixel(shot, 10, 50), orange);
        EXPECT_EQ(game.Pixel(shot, 50, 50), orange);
        EXPECT_EQ(game.Pixel(shot, 60, 50), starts[run].at_60);
        EXPECT_EQ(game.Pixel(shot, 74, 50), grey);
        EXPECT_EQ(game.Pixel(shot, 40, 62), (Rgb{0x10, 0x30, 0x60})) << "below the track";
        // The setter wrote at once: the running game's store already holds it.
        engine::SetRegistryFolder((game.config.path / "sorvek").string());
        EXPECT_EQ(engine::ReadRegInt("SORVEK_DEMO", "DEMO_RUNTIME", "AutoSpeed", -1), starts[run].speed_after);
        engine::SetRegistryFolder("");
        kill(game.pid, SIGKILL);
        waitpid(game.pid, nullptr, 0);
        game.pid = -1;
    }
}

}  // namespace
