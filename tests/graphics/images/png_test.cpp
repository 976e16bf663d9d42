// PNG pictures against libpng-written fixtures and the PngSuite corpus, with
// ImageMagick as the outside decoder.
#include <gtest/gtest.h>
#include <png.h>

#include "graphics/images/png.h"
#include "graphics/images/png_decode.h"
#include "platform/sjis.h"
#include "tests/graphics/images/image_fixtures.h"
#include "tests/support/headless_fixture.h"
#include "tests/support/missing_tool.h"

namespace {

using namespace graphics;
using imagetest::PictureFolder;

// Every PNG test runs on the headless platform, where a box nobody expected
// fails the test.
class Png : public testsupport::HeadlessTest {
protected:
    // The failure box: no owner, "PNG エラー" as text and caption, error icon.
    void ExpectPngErrorBox() {
        // The expected text is compared as CP932, so the UTF-8 literal is converted first.
        const std::string text = platform::Utf8ToCp932("PNG エラー");
        // One call stands for one box and has to come before the load that shows it. The last
        // field is the answer the box gives back.
        platform::headless::ExpectBox({text, text, platform::MB_OK | platform::MB_ICONERROR, platform::IDOK});
    }
};

// The two pages of one picture as packed copies, so that tests can compare them after the pages
// are freed. Colour is blue-green-red; alpha is one byte per pixel with 0 for opaque.
struct Decoded {
    std::vector<uint8_t> colour;
    std::vector<uint8_t> alpha;  // empty when there is no alpha page
    bool loaded = false;
};

// Loads the colour page under the picture's name and the alpha page under the underscore name
// derived from it. A picture without alpha is no failure here: loaded speaks for the colour page
// alone.
Decoded LoadBoth(const std::string& name) {
    Decoded d;
    TPage* colour = LoadPng(name.c_str());
    d.loaded = colour != nullptr;
    d.colour = imagetest::PackedRows(colour);
    // Cuts the last four characters and puts an underscore before the extension: "p0.png" becomes
    // "p0_.png". The name must therefore end in a dot and three letters.
    std::string alphaName = name.substr(0, name.size() - 4) + "_.png";
    TPage* alpha = LoadPng(alphaName.c_str());
    d.alpha = imagetest::PackedRows(alpha);
    // The rows were copied above, so both pages can go; tests that count pages depend on nothing
    // of a load being left here.
    FreePage(colour, 1);
    FreePage(alpha, 1);
    return d;
}

// Builds a recipe whose pixels depend on colour type and size but not on interlacing, so a plain
// and an interlaced file hold the same picture. The transparency flag means an alpha list for
// palettes and a key colour for grey and RGB; the two types with an alpha channel ignore it.
imagetest::PngRecipe RecipeFor(int colorType, bool transparency, bool interlaced, int width, int height) {
    imagetest::PngRecipe recipe;
    recipe.width = width;
    recipe.height = height;
    recipe.colorType = colorType;
    recipe.interlaced = interlaced;
    int channels = colorType == PNG_COLOR_TYPE_RGB ? 3 : colorType == PNG_COLOR_TYPE_RGB_ALPHA ? 4
                 : colorType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2 : 1;
    // The seed follows the colour type: RGB, type 2, gets 17 and RGBA, type 6, gets 45.
    recipe.pixels = imagetest::TestPattern(width, height, channels, static_cast<uint32_t>(colorType * 7 + 3));
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        // A palette of 40 RGB entries, made as a pattern 40 pixels wide and one high.
        recipe.palette = imagetest::TestPattern(40, 1, 3, 99);
        // Keeps each index inside the 40 entries: 255 becomes 15. An index past the palette would
        // make the file invalid.
        for (auto& index : recipe.pixels) index = static_cast<uint8_t>(index % 40);
        // Alphas for only some entries: the others are opaque.
        if (transparency) recipe.paletteAlpha = {0, 128, 255, 7, 200};
    } else if (transparency && colorType != PNG_COLOR_TYPE_GRAY_ALPHA && colorType != PNG_COLOR_TYPE_RGB_ALPHA) {
        recipe.hasKey = true;
        // A key that occurs in the pattern (its flat zone).
        recipe.keyGrey = 17;
        recipe.keyRed = 17;
        recipe.keyGreen = 57;
        recipe.keyBlue = 97;
    }
    return recipe;
}

TEST_F(Png, EveryColourTypeMatchesImageMagick) {
    if (!imagetest::HaveMagick()) SORVEK_SKIP_MISSING() << "ImageMagick convert is not installed";
    PictureFolder folder;
    // Transparency asks the recipe for a transparency chunk; hasAlpha says whether an alpha page
    // must come out. They differ for grey-alpha and RGBA, which carry alpha without that chunk.
    struct Row {
        const char* name;
        int colorType;
        bool transparency;
        bool hasAlpha;
    };
    const Row rows[] = {
        {"grey", PNG_COLOR_TYPE_GRAY, false, false},
        {"grey-key", PNG_COLOR_TYPE_GRAY, true, true},
        {"rgb", PNG_COLOR_TYPE_RGB, false, false},
        {"rgb-key", PNG_COLOR_TYPE_RGB, true, true},
        {"palette", PNG_COLOR_TYPE_PALETTE, false, false},
        {"palette-trns", PNG_COLOR_TYPE_PALETTE, true, true},
        {"grey-alpha", PNG_COLOR_TYPE_GRAY_ALPHA, false, true},
        {"rgba", PNG_COLOR_TYPE_RGB_ALPHA, false, true},
    };
    int serial = 0;
    for (const Row& row : rows) {
        for (bool interlaced : {false, true}) {
            // The small sizes leave interlace passes empty. A 1x1 picture has a pixel in the first
            // pass only, and 3 columns give the second pass nothing, since it starts at column 4.
            for (auto [w, h] : {std::pair{13, 11}, std::pair{1, 1}, std::pair{3, 9}, std::pair{64, 5}}) {
                // A fresh name for each file, because the loader remembers its last files by name
                // and could answer from the earlier picture.
                std::string name = "p" + std::to_string(serial++) + ".png";
                folder.Write(name, imagetest::EncodePng(RecipeFor(row.colorType, row.transparency, interlaced, w, h)));
                std::string label = std::string(row.name) + (interlaced ? " interlaced " : " ") +
                                    std::to_string(w) + "x" + std::to_string(h);
                Decoded d = LoadBoth(name);
                ASSERT_TRUE(d.loaded) << label;
                EXPECT_EQ(d.colour, imagetest::MagickBgr(folder.Path(name))) << label;
                if (row.hasAlpha) {
                    // The alpha page counts the other way round from ImageMagick: an opaque 255
                    // there is a 0 here.
                    EXPECT_EQ(d.alpha, imagetest::Inverted(imagetest::MagickAlpha(folder.Path(name)))) << label;
                } else {
                    EXPECT_TRUE(d.alpha.empty()) << label;
                }
                EXPECT_EQ(GetPngWidth(name.c_str()), w) << label;
                EXPECT_EQ(GetPngHeight(name.c_str()), h) << label;
                std::string alphaName = name.substr(0, name.size() - 4) + "_.png";
                // No file of the underscore name was written, so a 1 here can only come from the
                // alpha inside the main file.
                EXPECT_EQ(PngExists(alphaName.c_str()), row.hasAlpha ? 1 : 0) << label;
                EXPECT_EQ(GetPngWidth(alphaName.c_str()), row.hasAlpha ? w : 0) << label;
            }
        }
    }
}

TEST_F(Png, InterlacedEqualsPlain) {
    PictureFolder folder;
    int serial = 0;
    // The PNG colour types by number: grey, RGB, palette, grey with alpha, RGBA.
    for (int colorType : {0, 2, 3, 4, 6}) {
        // The interlace pattern repeats in 8x8 tiles; 9x17 and 33x8 reach past one tile, the
        // smaller sizes do not fill one.
        for (auto [w, h] : {std::pair{1, 1}, std::pair{2, 2}, std::pair{5, 3}, std::pair{9, 17}, std::pair{33, 8}}) {
            std::string plain = "a" + std::to_string(serial) + ".png";
            // The serial moves on only after the second name, so both files of a pair share a
            // number: a0 and b0.
            std::string laced = "b" + std::to_string(serial++) + ".png";
            folder.Write(plain, imagetest::EncodePng(RecipeFor(colorType, true, false, w, h)));
            folder.Write(laced, imagetest::EncodePng(RecipeFor(colorType, true, true, w, h)));
            // The plain file is the reference, so this test runs without ImageMagick.
            Decoded a = LoadBoth(plain), b = LoadBoth(laced);
            ASSERT_TRUE(a.loaded && b.loaded) << colorType << " " << w << "x" << h;
            EXPECT_EQ(a.colour, b.colour) << colorType << " " << w << "x" << h;
            EXPECT_EQ(a.alpha, b.alpha) << colorType << " " << w << "x" << h;
        }
    }
}

// The memory of the last picture keeps its pages for the next picture of
// the same size: each load still gives its own pixels and alpha (against a
// decode into a picture record, which keeps no pages), and the memory holds
// the pages of the last picture only.
TEST_F(Png, PicturesOfOneSizeInARowEachGiveTheirOwnPixels) {
    PictureFolder folder;
    struct Row {
        int colorType;
        bool transparency;
        int w, h;
    };
    // The first row must have alpha, because its page count becomes the baseline. After it, alpha
    // and no alpha alternate at one size, then the size changes and finally returns to the first.
    const Row rows[] = {
        {PNG_COLOR_TYPE_RGB_ALPHA, false, 8, 6}, {PNG_COLOR_TYPE_RGB, false, 8, 6},
        {PNG_COLOR_TYPE_RGB, true, 8, 6},        {PNG_COLOR_TYPE_GRAY_ALPHA, false, 8, 6},
        {PNG_COLOR_TYPE_RGB_ALPHA, false, 5, 7}, {PNG_COLOR_TYPE_RGB, false, 5, 7},
        {PNG_COLOR_TYPE_RGB_ALPHA, false, 8, 6},
    };
    int pages_with_alpha = -1;
    for (size_t k = 0; k < std::size(rows); ++k) {
        const Row& row = rows[k];
        const std::string name = "same" + std::to_string(k) + ".png";
        imagetest::PngRecipe recipe = RecipeFor(row.colorType, row.transparency, false, row.w, row.h);
        // The channel count is recovered from the recipe: 8x6 RGBA has 192 bytes, and 192 / 48 =
        // 4. The new seed gives rows 0 and 6, alike in type and size, different pixels (seeds 5
        // and 191), so a stale page would show. A palette row could not be added as it is, for
        // these pixels are not limited to 40 indices.
        recipe.pixels = imagetest::TestPattern(row.w, row.h, static_cast<int>(recipe.pixels.size()) / (row.w * row.h),
                                               static_cast<uint32_t>(k * 31 + 5));
        folder.Write(name, imagetest::EncodePng(recipe));
        TPictureData expected;
        FILE* file = std::fopen(folder.Path(name).c_str(), "rb");
        ASSERT_NE(file, nullptr);
        DecodePngFrom(file, expected);
        std::fclose(file);
        std::vector<uint8_t> colour, alpha;
        for (int y = 0; y < row.h; ++y) {
            // Takes just the 3 * w pixel bytes of a row, so any padding stays out of the
            // comparison.
            colour.insert(colour.end(), expected.Row(y), expected.Row(y) + 3 * row.w);
            // Without alpha the vector stays empty, which is how LoadBoth reports a picture with
            // no alpha page.
            if (expected.hasAlpha) alpha.insert(alpha.end(), expected.AlphaRow(y), expected.AlphaRow(y) + row.w);
        }
        const Decoded d = LoadBoth(name);
        ASSERT_TRUE(d.loaded) << k;
        EXPECT_EQ(d.colour, colour) << k;
        EXPECT_EQ(d.alpha, alpha) << k;
        // The copies are freed: what is left of the loads is the memory's pages.
        if (pages_with_alpha < 0) pages_with_alpha = CountPages();
        // If the first picture leaves N pages, one without alpha must leave N - 1. More would mean
        // that an alpha page of an earlier picture is still held.
        EXPECT_EQ(CountPages(), pages_with_alpha - (expected.hasAlpha ? 0 : 1)) << k;
    }
}

TEST_F(Png, PaletteAlphaCoversOnlyListedEntries) {
    PictureFolder folder;
    imagetest::PngRecipe recipe;
    recipe.width = 4;
    recipe.height = 1;
    recipe.colorType = PNG_COLOR_TYPE_PALETTE;
    recipe.palette = {10, 20, 30, 40, 50, 60, 70, 80, 90, 1, 2, 3};
    // Two alphas for four entries; pixels 2 and 3 use entries that are not listed.
    recipe.paletteAlpha = {0, 100};
    recipe.pixels = {0, 1, 2, 3};
    folder.Write("pal.png", imagetest::EncodePng(recipe));
    Decoded d = LoadBoth("pal.png");
    // Entry 0 is 10, 20, 30 in RGB and comes out as 30, 20, 10. Its alpha is 0, yet the colour is
    // kept and not blended.
    EXPECT_EQ(d.colour, (std::vector<uint8_t>{30, 20, 10, 60, 50, 40, 90, 80, 70, 3, 2, 1}));
    // 255 - alpha for listed entries, opaque (0) for the rest.
    EXPECT_EQ(d.alpha, (std::vector<uint8_t>{255, 155, 0, 0}));
}

TEST_F(Png, PaletteWithoutTransparencyHasNoAlphaName) {
    PictureFolder folder;
    folder.Write("face.png", imagetest::EncodePng(RecipeFor(PNG_COLOR_TYPE_PALETTE, false, false, 4, 4)));
    EXPECT_EQ(PngExists("face_.png"), 0);
    // No box is expected, so a missing alpha name has to give null silently, unlike the missing
    // file passed to ReadPngHeader in the failure test.
    EXPECT_EQ(LoadPng("face_.png"), nullptr);
}

TEST_F(Png, ExistingUnderscoreFileIsAnOrdinaryPicture) {
    PictureFolder folder;
    folder.Write("face.png", imagetest::EncodePng(RecipeFor(PNG_COLOR_TYPE_RGB_ALPHA, false, false, 8, 8)));
    // The size differs from face.png on purpose of the checks below: width 3 proves the real file
    // was read, while alpha derived from face.png would be 8 wide.
    folder.Write("face_.png", imagetest::EncodePng(RecipeFor(PNG_COLOR_TYPE_RGB, false, false, 3, 2)));
    TPage* page = LoadPng("face_.png");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->is8bit, 0);
    EXPECT_EQ(page->width, 3);
    FreePage(page, 1);
    EXPECT_EQ(PngExists("face_.png"), 1);
    EXPECT_EQ(GetPngWidth("face_.png"), 3);
}

// The file without its gamma chunk: the player shows the stored values as
// they are, while ImageMagick would apply the chunk.
std::vector<uint8_t> WithoutGamma(const std::vector<uint8_t>& png) {
    // The first 8 bytes are the PNG signature, which belongs to no chunk.
    std::vector<uint8_t> out(png.begin(), png.begin() + 8);
    size_t at = 8;
    // A chunk takes 12 bytes besides its data: 4 of length, 4 of type and 4 of checksum. With
    // fewer left there is no further chunk to read.
    while (at + 12 <= png.size()) {
        // The length is big-endian. Widening each byte to size_t before the shift keeps a top byte
        // of 0x80 or more from overflowing int. A header chunk with length 13 starts at 8 and ends
        // at 8 + 12 + 13 = 33.
        size_t length = (size_t{png[at]} << 24) | (size_t{png[at + 1]} << 16) | (size_t{png[at + 2]} << 8) | png[at + 3];
        size_t end = at + 12 + length;
        // A chunk that claims more than the file holds ends the copy, so the insert below never
        // reads past the end.
        if (end > png.size()) break;
        // The checksum covers its own chunk alone, so leaving a whole chunk out keeps the others
        // valid.
        if (std::string(png.begin() + at + 4, png.begin() + at + 8) != "gAMA") {
            out.insert(out.end(), png.begin() + at, png.begin() + end);
        }
        at = end;
    }
    return out;
}

// Every 8-bit image of the corpus decodes to ImageMagick's pixels (alpha
// included); every other depth is refused with no page.
TEST_F(Png, PngSuiteCorpus) {
    if (!imagetest::HaveMagick()) SORVEK_SKIP_MISSING() << "ImageMagick convert is not installed";
    std::filesystem::path suite = testsupport::SharedTestData() / "pngsuite";
    if (!std::filesystem::exists(suite)) SORVEK_SKIP_MISSING() << "no PngSuite at " << suite;
    PictureFolder folder;
    int decoded = 0, refused = 0;
    for (const auto& item : std::filesystem::directory_iterator(suite)) {
        if (item.path().extension() != ".png") continue;
        std::string name = item.path().filename().string();
        std::vector<uint8_t> bytes = testsupport::ReadFileBytes(item.path());
        // Bytes 24 and 25 are read below, so the file must reach past them.
        ASSERT_GT(bytes.size(), 26u) << name;
        // Signature 8, chunk length 4, chunk type 4, width 4 and height 4 make 24, so bit depth
        // sits at byte 24 and colour type at byte 25.
        const int depth = bytes[24];
        folder.Write(name, bytes);
        // This name is rewritten on each round. That is harmless to the loader's memory, since
        // only ImageMagick reads it.
        folder.Write("oracle.png", WithoutGamma(bytes));
        // The expectation must be set before the load, because the box appears during it.
        if (depth != 8) ExpectPngErrorBox();
        TPage* colour = LoadPng(name.c_str());
        if (depth != 8) {
            // Nothing pending means the expected box was really shown.
            EXPECT_EQ(platform::headless::PendingBoxExpectations(), 0u) << name;
            EXPECT_EQ(colour, nullptr) << name;
            EXPECT_EQ(LastPngResult(), kPngBadBitDepth) << name;
            // Only one box was expected, so this query must give 0 without raising a second one.
            EXPECT_EQ(GetPngWidth(name.c_str()), 0) << name;
            ++refused;
            continue;
        }
        ASSERT_NE(colour, nullptr) << name;
        EXPECT_EQ(imagetest::PackedRows(colour), imagetest::MagickBgr(folder.Path("oracle.png"))) << name;
        const int type = bytes[25];
        std::string alphaName = name.substr(0, name.size() - 4) + "_.png";
        TPage* alpha = LoadPng(alphaName.c_str());
        if (alpha) {
            EXPECT_EQ(imagetest::PackedRows(alpha), imagetest::Inverted(imagetest::MagickAlpha(folder.Path("oracle.png"))))
                << name;
        } else {
            // Types 4 and 6 carry an alpha channel in the pixels themselves, so a missing alpha
            // page is accepted only for the others.
            EXPECT_TRUE(type != 4 && type != 6) << name << " lost its alpha channel";
        }
        FreePage(colour, 1);
        FreePage(alpha, 1);
        ++decoded;
    }
    // The two minimums keep an empty or nearly empty corpus folder from passing with nothing
    // tested.
    EXPECT_GT(decoded, 20);
    EXPECT_GT(refused, 10);
}

TEST_F(Png, FailuresGiveNoPageAndAResult) {
    PictureFolder folder;
    std::vector<uint8_t> good = imagetest::EncodePng(RecipeFor(PNG_COLOR_TYPE_RGB, false, false, 16, 16));
    imagetest::PngRecipe deep = RecipeFor(PNG_COLOR_TYPE_RGB, false, false, 4, 4);
    deep.bitDepth = 16;
    // A 16-bit sample takes two bytes, so 4 * 4 * 3 = 48 bytes grow to 96.
    deep.pixels.resize(deep.pixels.size() * 2, 0x55);
    struct Row {
        const char* name;
        std::vector<uint8_t> bytes;
        int result;
    };
    // The 20-byte cut ends inside the header chunk, right after the width. Taking 30 bytes off the
    // end removes the 12 bytes of the closing chunk and 18 more before it.
    std::vector<Row> rows = {
        {"not-png", {'h', 'e', 'l', 'l', 'o'}, kPngLibraryError},
        {"empty", {}, kPngLibraryError},
        {"cut-in-header", std::vector<uint8_t>(good.begin(), good.begin() + 20), kPngLibraryError},
        {"cut-in-data", std::vector<uint8_t>(good.begin(), good.end() - 30), kPngLibraryError},
        {"sixteen-bit", imagetest::EncodePng(deep), kPngBadBitDepth},
    };
    for (const Row& row : rows) {
        std::string name = std::string(row.name) + ".png";
        folder.Write(name, row.bytes);
        ExpectPngErrorBox();
        EXPECT_EQ(LoadPng(name.c_str()), nullptr) << row.name;
        EXPECT_EQ(platform::headless::PendingBoxExpectations(), 0u) << row.name;
        EXPECT_EQ(LastPngResult(), row.result) << row.name;
        // The name stays remembered: the box is not shown again.
        EXPECT_EQ(DecodePng(name.c_str()), 0) << row.name;
    }
    // The header reads, the data does not: no size stays behind either.
    folder.Write("late.png", std::vector<uint8_t>(good.begin(), good.end() - 30));
    // Only the header is needed for the size, so the cut data goes unnoticed until the load.
    EXPECT_EQ(GetPngWidth("late.png"), 16);
    EXPECT_EQ(GetPngHeight("late.png"), 16);
    ExpectPngErrorBox();
    EXPECT_EQ(LoadPng("late.png"), nullptr);
    // The failed load must also wipe the size that the header gave a moment ago.
    EXPECT_EQ(GetPngWidth("late.png"), 0);
    EXPECT_EQ(GetPngHeight("late.png"), 0);
    ExpectPngErrorBox();
    EXPECT_EQ(ReadPngHeader("missing.png"), -1);
    EXPECT_EQ(LastPngResult(), kPngNotOpened);
}

TEST_F(Png, MutatedFilesNeverCrash) {
    PictureFolder folder;
    std::vector<std::vector<uint8_t>> seeds = {
        imagetest::EncodePng(RecipeFor(PNG_COLOR_TYPE_PALETTE, true, true, 9, 7)),
        imagetest::EncodePng(RecipeFor(PNG_COLOR_TYPE_RGB_ALPHA, false, false, 12, 5)),
        imagetest::EncodePng(RecipeFor(PNG_COLOR_TYPE_GRAY, true, true, 6, 6)),
    };
    const std::string text = platform::Utf8ToCp932("PNG エラー");
    int boxes = 0;
    // Which mutations fail is not known beforehand, so boxes are counted here instead of expected
    // one by one. Each must still be the PNG error box without an owner. The handler refers to
    // locals of this test and must not run after they are gone.
    platform::headless::SetUnexpectedBoxHandler([&](const platform::headless::ShownBox& box) {
        EXPECT_EQ(box.caption, text);
        EXPECT_EQ(box.owner, nullptr);
        ++boxes;
    });
    int serial = 0;
    uint32_t state = 12345;
    for (const auto& seed : seeds) {
        // Starts with an empty file, then keeps 7, 14, 21 bytes and so on.
        for (size_t cut = 0; cut < seed.size(); cut += 7) {
            std::string name = "cut" + std::to_string(serial++) + ".png";
            folder.Write(name, std::vector<uint8_t>(seed.begin(), seed.begin() + cut));
            FreePage(LoadPng(name.c_str()), 1);
        }
        for (int flip = 0; flip < 150; ++flip) {
            std::vector<uint8_t> bytes = seed;
            for (int k = 0; k < 3; ++k) {
                // A fixed start value and wrapping unsigned arithmetic give the same mutations on
                // each run, so a failing file can be found again by its name.
                state = state * 1103515245u + 12345u;
                bytes[(state >> 8) % bytes.size()] ^= static_cast<uint8_t>(1u << ((state >> 4) & 7));
            }
            std::string name = "flip" + std::to_string(serial++) + ".png";
            folder.Write(name, bytes);
            // Asks for the size first, so the header path meets the damaged file before the full
            // decode does.
            GetPngWidth(name.c_str());
            FreePage(LoadPng(name.c_str()), 1);
        }
    }
    // At least the empty files must raise a box; zero would mean the damaged files never reached
    // the decoder.
    EXPECT_GT(boxes, 0);
}

}  // namespace
