// Cursor files: an icon written by ImageMagick, a hand-built monochrome
// cursor with its hot spot and mask, and every truncation of both.
#include "platform/cursor_file.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/cursor_files.h"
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

namespace {

// The sized reader takes the image nearest the size asked (the first of
// equals) and scales it to that size, hot spot with it.
TEST(CursorFileSized, NearestImageScaledToTheSize) {
    using testsupport::MakeCursorFile;
    const uint32_t red = 0xFFFF0000, green = 0xFF00FF00, blue = 0xFF0000FF;
    const struct {
        const char* name;
        std::vector<testsupport::TCursorImageSpec> images;
        uint32_t want_colour;
        int want_hot;  // x and y
    } rows[] = {
        {"32 only", {{32, 32, red}}, red, 16},
        {"48 only, scaled down", {{48, 48, green}}, green, 16},
        {"16 then 32: the 32", {{16, 16, red}, {32, 32, blue}}, blue, 16},
        {"48 then 24: 24 is nearer", {{48, 48, red}, {24, 24, green}}, green, 16},
        {"24 and 40 tie: the first", {{24, 24, blue}, {40, 40, red}}, blue, 16},
        {"256 written as 0", {{256, 256, red}, {8, 8, green}}, green, 16},
    };
    for (const auto& r : rows) {
        auto img = platform::DecodeCursorFile(MakeCursorFile(r.images), 32, 32);
        ASSERT_TRUE(img) << r.name;
        EXPECT_EQ(img->width, 32) << r.name;
        EXPECT_EQ(img->height, 32) << r.name;
        EXPECT_EQ(img->argb.size(), 32u * 32u) << r.name;
        EXPECT_EQ(img->argb[0], r.want_colour) << r.name;
        EXPECT_EQ(img->argb[32 * 32 - 1], r.want_colour) << r.name;
        EXPECT_EQ(img->hotX, r.want_hot) << r.name;
        EXPECT_EQ(img->hotY, r.want_hot) << r.name;
    }
}

TEST(CursorFileSized, EveryCutOfATwoImageFileIsSafe) {
    const std::vector<uint8_t> file = testsupport::MakeCursorFile({{16, 16, 0xFFFF0000}, {48, 48, 0xFF00FF00}});
    for (size_t n = 0; n < file.size(); ++n) {
        std::vector<uint8_t> cut(file.begin(), file.begin() + static_cast<long>(n));
        auto img = platform::DecodeCursorFile(cut, 32, 32);
        if (img) {
            EXPECT_EQ(img->width, 32);
            EXPECT_EQ(img->argb.size(), 32u * 32u);
        }
    }
    EXPECT_FALSE(platform::DecodeCursorFile(file, 0, 32));
    EXPECT_TRUE(platform::DecodeCursorFile(file, 32, 32));
}

}  // namespace
