// The demo's glyph cache: on a copy of the demo the first run's start-up
// builds "savedata/fc_ＭＳ ゴシック_040x080.fcd" (FC_NAME, FC_HEIGHT,
// FC_WIDTH), the second run leaves it as it is (bytes and time), and both
// runs show the same line, as the renderer draws it, on a real X server.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/shell/demo_text_support.h"
#include "tests/shell/demo_xvfb.h"

namespace {

namespace fs = std::filesystem;
constexpr const char* kMarker = "SORVEK_DEMO_CACHE_INNER";

TEST(DemoGlyphCacheOuter, InnerTestPassesOnARealXServer) {
    if (demoxvfb::Inner(kMarker)) GTEST_SKIP() << "this is the inner run";
    demoxvfb::RunInnerUnderXvfb(kMarker, "DemoGlyphCacheInner.*", "230");
}

// One run of the game: true when its window showed the line.
bool RunShowsTheLine(const fs::path& game_folder) {
    demoxvfb::DemoGame game;
    game.game_folder = game_folder.string();
    if (!game.Start()) return false;
    const demotext::Patch line = demotext::ExpectedLine();
    for (int i = 0; i < 10; ++i)
        if (demotext::Holds(demotext::TakeShot(game, "cache"), line)) return true;
    return false;
}

TEST(DemoGlyphCacheInner, FirstRunBuildsSecondRunKeeps) {
    if (!demoxvfb::Inner(kMarker)) GTEST_SKIP() << "runs under xvfb-run only (see DemoGlyphCacheOuter)";
    testsupport::TempDir copy;
    const fs::path game = copy / "demo";
    fs::copy(fs::path(testsupport::BuildFolder()) / "demo", game, fs::copy_options::recursive);
    fs::remove_all(game / "savedata");
    const fs::path cache = game / "savedata" / "fc_ＭＳ ゴシック_040x080.fcd";

    EXPECT_TRUE(RunShowsTheLine(game)) << "first run";
    ASSERT_TRUE(fs::exists(cache)) << "the start-up did not build the cache";
    const auto bytes = testsupport::ReadFileBytes(cache);
    const auto time = fs::last_write_time(cache);
    EXPECT_GT(bytes.size(), 327960u + 3000u * 200);

    EXPECT_TRUE(RunShowsTheLine(game)) << "second run";
    EXPECT_EQ(testsupport::ReadFileBytes(cache), bytes);
    EXPECT_EQ(fs::last_write_time(cache), time);
}

}  // namespace
