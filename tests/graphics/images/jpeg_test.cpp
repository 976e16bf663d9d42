// JPEG pictures made by ImageMagick and compared with its own decode.
#include <gtest/gtest.h>

#include "graphics/images/jpeg.h"
#include "graphics/images/jpeg_decode.h"
#include "tests/graphics/images/image_fixtures.h"
#include "tests/support/missing_tool.h"

namespace {

using namespace graphics;
using imagetest::PictureFolder;

// Checks the JPEG loader with pictures that ImageMagick makes from one small source. Before a test
// body runs, the fixture writes a pattern as a PNG into its own folder; Make then converts it to a
// JPEG there, and the test loads that JPEG by name. Decoded rows are held against ImageMagick's
// decode of the same file, byte for byte or, for CMYK, within a bound. Damaged input comes as cut
// files loaded by name and as bit-flipped bytes decoded straight from memory.
class Jpeg : public ::testing::Test {
protected:
    void SetUp() override {
        if (!imagetest::HaveMagick()) SORVEK_SKIP_MISSING() << "ImageMagick convert is not installed";
        imagetest::PngRecipe source;
        // 45 and 19 are no multiples of 8, so the last blocks of a row and of a column are only
        // partly picture: 45 = 5 * 8 + 5 and 19 = 2 * 8 + 3.
        source.width = 45;
        source.height = 19;
        source.colorType = 2;
        source.pixels = imagetest::TestPattern(45, 19, 3, 11);
        folder_.Write("source.png", imagetest::EncodePng(source));
    }
    // Converts the source with extra arguments into a file of the folder.
    std::string Make(const std::string& name, std::vector<std::string> args) {
        // The order matters to convert: input file, then the options, then the output file.
        std::vector<std::string> full{folder_.Path("source.png").string()};
        full.insert(full.end(), args.begin(), args.end());
        full.push_back(folder_.Path(name).string());
        // An ASSERT would not compile in a function that returns a value, so a failed conversion
        // is recorded and the name still goes back to the caller.
        EXPECT_TRUE(imagetest::MagickConvert(full)) << name;
        return name;
    }
    PictureFolder folder_;
};

TEST_F(Jpeg, DecodesAsImageMagickDoes) {
    struct Row {
        const char* name;
        std::vector<std::string> args;
    };
    const Row rows[] = {
        {"colour.jpg", {"-quality", "90"}},
        {"subsampled.jpg", {"-sampling-factor", "2x2", "-quality", "70"}},
        {"progressive.jpg", {"-interlace", "Plane"}},
        {"grey.jpg", {"-colorspace", "Gray"}},
    };
    for (const Row& row : rows) {
        Make(row.name, row.args);
        TPage* page = LoadJpeg(row.name);
        ASSERT_NE(page, nullptr) << row.name;
        EXPECT_EQ(page->is8bit, 0);
        EXPECT_EQ(page->width, 45);
        EXPECT_EQ(page->height, 19);
        EXPECT_EQ(imagetest::PackedRows(page), imagetest::MagickBgr(folder_.Path(row.name))) << row.name;
        EXPECT_EQ(GetJpegWidth(row.name), 45);
        EXPECT_EQ(GetJpegHeight(row.name), 19);
        FreePage(page, 1);
    }
}

TEST_F(Jpeg, CmykGivesAColourPageOfTheRightSize) {
    Make("cmyk.jpg", {"-colorspace", "CMYK"});
    TPage* page = LoadJpeg("cmyk.jpg");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->width, 45);
    EXPECT_EQ(page->height, 19);
    // Close to ImageMagick's own CMYK conversion, channel by channel.
    std::vector<uint8_t> ours = imagetest::PackedRows(page), theirs = imagetest::MagickBgr(folder_.Path("cmyk.jpg"));
    // The loop below indexes both arrays by the size of the first, so unequal sizes must stop the
    // test here.
    ASSERT_EQ(ours.size(), theirs.size());
    int worst = 0;
    // The bytes are promoted to int before the subtraction, so 3 - 10 gives -7 and counts as 7
    // instead of wrapping.
    for (size_t i = 0; i < ours.size(); ++i) worst = std::max(worst, std::abs(ours[i] - theirs[i]));
    EXPECT_LE(worst, 8);
    FreePage(page, 1);
}

TEST_F(Jpeg, BrokenFilesGiveNoPage) {
    std::vector<uint8_t> good = testsupport::ReadFileBytes(folder_.Path(Make("good.jpg", {})));
    // Above 400 bytes, the 200-byte cut stays inside the file and the half cut keeps at least as
    // much.
    ASSERT_GT(good.size(), 400u);
    struct Row {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const Row rows[] = {
        {"empty.jpg", {}},
        {"text.jpg", {'n', 'o', 't', ' ', 'a', ' ', 'j', 'p', 'e', 'g'}},
        {"header-only.jpg", std::vector<uint8_t>(good.begin(), good.begin() + 200)},
        {"cut.jpg", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2)},
    };
    for (const Row& row : rows) {
        folder_.Write(row.name, row.bytes);
        EXPECT_EQ(LoadJpeg(row.name), nullptr) << row.name;
    }
    EXPECT_EQ(GetJpegWidth("text.jpg"), 0);
    EXPECT_EQ(LoadJpeg("missing.jpg"), nullptr);
}

TEST_F(Jpeg, MutatedFilesNeverCrash) {
    std::vector<uint8_t> seed = testsupport::ReadFileBytes(folder_.Path(Make("seed.jpg", {"-quality", "50"})));
    std::vector<uint8_t> progressive =
        testsupport::ReadFileBytes(folder_.Path(Make("seedp.jpg", {"-interlace", "Plane", "-quality", "50"})));
    uint32_t state = 7;
    for (const auto& bytesIn : {seed, progressive}) {
        for (int flip = 0; flip < 300; ++flip) {
            std::vector<uint8_t> bytes = bytesIn;
            for (int k = 0; k < 4; ++k) {
                state = state * 1103515245u + 12345u;
                // The position comes from the bits above the low eight, the bit to flip from bits
                // 3 to 5. From state 7 the first step gives 3429651764: bit 6 of byte 13397077 %
                // size.
                bytes[(state >> 8) % bytes.size()] ^= static_cast<uint8_t>(1u << ((state >> 3) & 7));
            }
            // The stream reads the vector's own memory, so bytes must stay alive and unresized
            // until fclose.
            FILE* file = fmemopen(bytes.data(), bytes.size(), "rb");
            ASSERT_NE(file, nullptr);
            std::vector<uint8_t> target;
            TJpegHeader header;
            DecodeJpegFrom(file, header, [&target](int w, int h, int& stride) {
                stride = 3 * w;
                target.assign(static_cast<size_t>(stride) * h, 0);
                return target.data();
            });
            std::fclose(file);
        }
    }
}

}  // namespace
