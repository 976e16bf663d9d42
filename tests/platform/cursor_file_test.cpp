// Cursor files: an icon written by ImageMagick, a hand-built monochrome
// cursor with its hot spot and mask, and every truncation of both.
#include "platform/cursor_file.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/run_program.h"
#include "tests/support/test_support.h"
#include "tests/support/missing_tool.h"

namespace {

using platform::DecodeCursorFile;

void Put16(std::vector<uint8_t>& v, uint16_t x) {
    v.push_back(static_cast<uint8_t>(x));
    v.push_back(static_cast<uint8_t>(x >> 8));
}
void Put32(std::vector<uint8_t>& v, uint32_t x) {
    Put16(v, static_cast<uint16_t>(x));
    Put16(v, static_cast<uint16_t>(x >> 16));
}

// An 8 x 2 one-bit cursor, hot spot (3, 1): row 0 white on the left half,
// black on the right; row 1 masked out except its first pixel.
std::vector<uint8_t> MonochromeCursor() {
    std::vector<uint8_t> dib;
    Put32(dib, 40);
    Put32(dib, 8);
    Put32(dib, 4);  // doubled height
    Put16(dib, 1);
    Put16(dib, 1);
    for (int i = 0; i < 6; ++i) Put32(dib, 0);
    Put32(dib, 0x000000);  // palette: black, white
    Put32(dib, 0xFFFFFF);
    // colour rows bottom-up, 4 bytes each
    for (uint8_t b : {0xAA, 0, 0, 0}) dib.push_back(b);  // row 1
    for (uint8_t b : {0xF0, 0, 0, 0}) dib.push_back(b);  // row 0
    // AND mask bottom-up: row 1 transparent except x = 0; row 0 opaque
    for (uint8_t b : {0x7F, 0, 0, 0}) dib.push_back(b);
    for (uint8_t b : {0x00, 0, 0, 0}) dib.push_back(b);
    std::vector<uint8_t> file;
    Put16(file, 0);
    Put16(file, 2);
    Put16(file, 1);
    file.push_back(8);
    file.push_back(2);
    file.push_back(2);
    file.push_back(0);
    Put16(file, 3);
    Put16(file, 1);
    Put32(file, static_cast<uint32_t>(dib.size()));
    Put32(file, 22);
    file.insert(file.end(), dib.begin(), dib.end());
    return file;
}

TEST(CursorFile, MonochromeCursorWithMaskAndHotSpot) {
    auto img = DecodeCursorFile(MonochromeCursor());
    ASSERT_TRUE(img);
    EXPECT_EQ(img->width, 8);
    EXPECT_EQ(img->height, 2);
    EXPECT_EQ(img->hotX, 3);
    EXPECT_EQ(img->hotY, 1);
    EXPECT_EQ(img->argb[0], 0xFFFFFFFFu);      // row 0, left: white, opaque
    EXPECT_EQ(img->argb[7], 0xFF000000u);      // row 0, right: black, opaque
    EXPECT_EQ(img->argb[8], 0xFFFFFFFFu);      // row 1, x 0: white (0xAA bit 7), kept by the mask
    EXPECT_EQ(img->argb[9], 0u);               // masked out
}

TEST(CursorFile, IconWrittenByImageMagick) {
    if (!testsupport::HaveProgram("convert")) SORVEK_SKIP_MISSING() << "ImageMagick convert missing";
    testsupport::TempDir dir;
    auto r = testsupport::RunProgram({"convert", "-size", "5x3", "xc:red", "-fill", "blue", "-draw", "point 1,2",
                                      "-alpha", "on", "ico:" + (dir / "t.ico").string()},
                                     {}, "", 60000);
    ASSERT_EQ(r.exit_code, 0) << r.output;
    auto img = DecodeCursorFile(testsupport::ReadFileBytes(dir / "t.ico"));
    ASSERT_TRUE(img);
    EXPECT_EQ(img->width, 5);
    EXPECT_EQ(img->height, 3);
    EXPECT_EQ(img->argb[0], 0xFFFF0000u);
    EXPECT_EQ(img->argb[2 * 5 + 1], 0xFF0000FFu);
}

TEST(CursorFile, EveryTruncationAndBadHeaderIsRefused) {
    auto file = MonochromeCursor();
    for (size_t n = 0; n < file.size(); ++n) {
        auto cut = std::vector<uint8_t>(file.begin(), file.begin() + static_cast<long>(n));
        // The mask may be cut off (the colours are still there), nothing less.
        auto img = DecodeCursorFile(cut);
        if (img) EXPECT_GE(n, file.size() - 8) << n;
    }
    struct Row {
        const char* name;
        size_t at;
        uint8_t value;
    };
    for (Row r : {Row{"type 3", 2, 3}, Row{"no images", 4, 0}, Row{"offset past the end", 18, 0xFF},
                  Row{"compressed", 22 + 16, 1}, Row{"odd height", 22 + 8, 3}, Row{"16 bits", 22 + 14, 16}}) {
        auto bad = file;
        bad[r.at] = r.value;
        EXPECT_FALSE(DecodeCursorFile(bad)) << r.name;
    }
}

}  // namespace
