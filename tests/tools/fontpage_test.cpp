// fontpage draws headless and writes a PNG that ImageMagick reads back at
// the size it printed, with ink in it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/font_files.h"
#include "tests/support/run_program.h"
#include "tests/support/test_support.h"

namespace {

TEST(FontPage, WritesTheFourTimesPageAsPng) {
    if (!testsupport::HaveIpaFonts()) GTEST_SKIP() << "IPA fonts not installed";
    testsupport::TempDir dir;
    const std::string out = (dir / "page.png").string();
    const std::string tool = testsupport::BuildFolder() + "/tools/fontpage";
    // A one-shot tool: fontconfig's own caches are still held when it ends,
    // which the leak checker of a sanitizer build would count.
    auto r = testsupport::RunProgram({tool, "ＭＳ ゴシック", "20", "あA", out, "10", testsupport::kIpaGothic},
                                     {{"ASAN_OPTIONS", "detect_leaks=0"}}, dir.path.string(), 30000);
    ASSERT_EQ(r.exit_code, 0) << r.output;
    // Extent at em 80: 80 for the kana, 40 for the letter; the page is 4
    // wider and two rows taller than the 4x cell.
    EXPECT_NE(r.output.find("124x82, extent 120"), std::string::npos) << r.output;
    ASSERT_TRUE(std::filesystem::exists(out));
    auto info = testsupport::RunProgram({"identify", "-format", "%w %h %[fx:minima]", out}, {}, dir.path.string(), 30000);
    ASSERT_EQ(info.exit_code, 0) << info.output;
    EXPECT_EQ(info.output.substr(0, 6), "124 82") << info.output;
    EXPECT_NE(info.output.find(" 0"), std::string::npos) << "no ink: " << info.output;
}

}  // namespace
