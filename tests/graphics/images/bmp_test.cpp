// BMP pictures: files built field by field here and files written by
// ImageMagick, decoded and compared with the pixels that went in.
#include <gtest/gtest.h>

#include "graphics/images/bmp.h"
#include "graphics/images/bmp_decode.h"
#include "tests/graphics/images/image_fixtures.h"
#include "tests/support/missing_tool.h"

namespace {

using namespace graphics;
using imagetest::PictureFolder;

// Appends the low 16 bits, low byte first as BMP fields are stored; higher bits are dropped
// without a check. 300 (0x012C) becomes 2C 01.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
// Same byte order as Put16. A negative height arrives here cast to unsigned, so -3 is written as
// FD FF FF FF.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A BMP built field by field. pixels are packed top-down rows: indexes (8),
// blue-green-red (24) or blue-green-red-alpha (32).
struct BmpRecipe {
    // Tests fill the first five fields by position, as in {24, width, 2, false, 12}, so reordering
    // them would silently change the recipes.
    int bits = 24;
    int width = 1;
    int height = 1;
    // Ignored when headerSize is 12: BuildBmp then stores the rows bottom-up and writes a plain
    // positive height.
    bool topDown = false;
    // 12 selects the short header with 16-bit sizes and three-byte palette entries; other values
    // take the 40-byte layout, zero-filled up to this size.
    int headerSize = 40;
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> palette;  // blue, green, red triples
    // Written as it stands into the header. 0 gives 256 table entries at 8 bits and none at other
    // depths; another value gives that many entries at any depth.
    uint32_t colorsUsed = 0;
    // Changes just the header field. The rows are stored uncompressed whatever it says, which is
    // enough for a file that has to be refused.
    uint32_t compression = 0;
};

// Builds the header, palette and rows as separate buffers, so that the pixel offset can be
// computed from their sizes before anything is joined. The recipe's pixels must hold width *
// height * bits / 8 bytes, since they are copied without a check.
std::vector<uint8_t> BuildBmp(const BmpRecipe& recipe) {
    const int bpp = recipe.bits / 8;
    // BMP rows are padded to a multiple of four bytes: at 24 bits, width 3 gives 9 bytes, stored
    // as 12, and width 4 gives 12, stored as they are. 32-bit rows need no padding.
    const size_t rowBytes = recipe.bits == 32 ? 4u * recipe.width : (static_cast<size_t>(bpp) * recipe.width + 3) & ~size_t{3};
    std::vector<uint8_t> info;
    size_t paletteEntries;
    if (recipe.headerSize == 12) {
        Put32(info, 12);
        Put16(info, recipe.width);
        Put16(info, recipe.height);
        Put16(info, 1);
        Put16(info, recipe.bits);
        // This header has no field for a colour count, so an 8-bit file carries a full table of
        // 256.
        paletteEntries = recipe.bits == 8 ? 256 : 0;
    } else {
        Put32(info, recipe.headerSize);
        Put32(info, recipe.width);
        // A negative height is how the format marks rows stored top-down.
        Put32(info, static_cast<uint32_t>(recipe.topDown ? -recipe.height : recipe.height));
        Put16(info, 1);
        Put16(info, recipe.bits);
        Put32(info, recipe.compression);
        Put32(info, 0);
        Put32(info, 2835);
        Put32(info, 2835);
        Put32(info, recipe.colorsUsed);
        Put32(info, 0);
        // The fields above come to 40 bytes, so this adds nothing at 40 and 84 zero bytes at 124.
        info.resize(recipe.headerSize, 0);
        paletteEntries = recipe.colorsUsed ? recipe.colorsUsed : (recipe.bits == 8 ? 256 : 0);
    }
    std::vector<uint8_t> palette;
    for (size_t i = 0; i < paletteEntries; ++i) {
        // Colours the recipe doesn't list are written as black, so a recipe may ask for 300
        // entries and give no palette at all.
        for (int c = 0; c < 3; ++c) palette.push_back(i * 3 + c < recipe.palette.size() ? recipe.palette[i * 3 + c] : 0);
        // The longer headers use four-byte palette entries, the 12-byte header three.
        if (recipe.headerSize != 12) palette.push_back(0);
    }
    std::vector<uint8_t> rows;
    for (int r = 0; r < recipe.height; ++r) {
        // File row r holds picture row r when top-down, else the mirrored one.
        int y = recipe.topDown && recipe.headerSize != 12 ? r : recipe.height - 1 - r;
        std::vector<uint8_t> row(rowBytes, 0);
        // The row starts out as zeros, so the bytes after the copied pixels serve as padding.
        std::copy_n(recipe.pixels.begin() + static_cast<size_t>(y) * recipe.width * bpp, static_cast<size_t>(recipe.width) * bpp,
                    row.begin());
        rows.insert(rows.end(), row.begin(), row.end());
    }
    std::vector<uint8_t> out{'B', 'M'};
    // 14 is the file header: two signature bytes and three 32-bit fields. A 24-bit file with a
    // 40-byte header and no table has its pixels at 54; an 8-bit one with 256 colours at 14 + 40 +
    // 1024 = 1078.
    const uint32_t offset = static_cast<uint32_t>(14 + info.size() + palette.size());
    Put32(out, offset + static_cast<uint32_t>(rows.size()));
    Put32(out, 0);
    Put32(out, offset);
    out.insert(out.end(), info.begin(), info.end());
    out.insert(out.end(), palette.begin(), palette.end());
    out.insert(out.end(), rows.begin(), rows.end());
    return out;
}

// What the colour page should hold: blue-green-red (24/32) or indexes (8).
std::vector<uint8_t> ExpectedColour(const BmpRecipe& recipe) {
    // At 8 and 24 bits the page holds the same bytes as the recipe. At 32 bits the fourth byte of
    // each pixel is left out, because alpha goes to a page of its own.
    if (recipe.bits != 32) return recipe.pixels;
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 3 < recipe.pixels.size(); i += 4) out.insert(out.end(), {recipe.pixels[i], recipe.pixels[i + 1], recipe.pixels[i + 2]});
    return out;
}

// Collects recipes first and then sends them through one loop of checks: pixels, palette and the
// separate size queries.
TEST(Bmp, BuiltFilesDecodeToTheirPixels) {
    PictureFolder folder;
    struct Row {
        const char* name;
        BmpRecipe recipe;
    };
    std::vector<Row> rows;
    // Widths 1 to 5 meet each possible row padding: at 24 bits they need 1, 2, 3, 0 and 1 bytes,
    // at 8 bits 3, 2, 1, 0 and 3.
    for (int width = 1; width <= 5; ++width) {
        for (bool topDown : {false, true}) {
            BmpRecipe s24{24, width, 3, topDown};
            s24.pixels = imagetest::TestPattern(width, 3, 3, width);
            rows.push_back({topDown ? "24 top-down" : "24 bottom-up", s24});
            BmpRecipe s8{8, width, 4, topDown};
            s8.pixels = imagetest::TestPattern(width, 4, 1, width + 10);
            s8.palette = imagetest::TestPattern(256, 1, 3, 77);
            rows.push_back({topDown ? "8 top-down" : "8 bottom-up", s8});
        }
        BmpRecipe core24{24, width, 2, false, 12};
        core24.pixels = imagetest::TestPattern(width, 2, 3, 5);
        rows.push_back({"24 with a 12-byte header", core24});
        BmpRecipe core8{8, width, 2, false, 12};
        core8.pixels = imagetest::TestPattern(width, 2, 1, 6);
        core8.palette = imagetest::TestPattern(256, 1, 3, 8);
        rows.push_back({"8 with a 12-byte header", core8});
        BmpRecipe v5{24, width, 2, false, 124};
        v5.pixels = imagetest::TestPattern(width, 2, 3, 9);
        rows.push_back({"24 with a 124-byte header", v5});
    }
    // The pixels use indexes 0 to 2 only, so they stay inside the three-colour table. Its pixels
    // start at 14 + 40 + 12 = 66, where a reader assuming 256 colours would look far past them.
    BmpRecipe shortPalette{8, 4, 2};
    shortPalette.pixels = {0, 1, 2, 1, 2, 0, 0, 1};
    shortPalette.palette = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    shortPalette.colorsUsed = 3;
    rows.push_back({"8 with three colours used", shortPalette});
    // A true-colour file may carry a colour table of any length for palette
    // displays; the pixel offset steps over it.
    for (int bits : {24, 32}) {
        BmpRecipe listed{bits, 3, 2};
        listed.pixels = imagetest::TestPattern(3, 2, bits / 8, 40 + bits);
        // The table is 300 * 4 = 1200 bytes, which puts the pixels at 1254. The same count is
        // refused at 8 bits, in BadFilesGiveNoPage.
        listed.colorsUsed = 300;
        rows.push_back({bits == 24 ? "24 with a table of 300 colours" : "32 with a table of 300 colours", listed});
    }

    int serial = 0;
    for (const Row& row : rows) {
        // A new name for each recipe keeps a load or size query from being answered by an earlier
        // file.
        std::string name = "b" + std::to_string(serial++) + ".bmp";
        folder.Write(name, BuildBmp(row.recipe));
        TPage* page = LoadBmp(name.c_str());
        ASSERT_NE(page, nullptr) << row.name << " width " << row.recipe.width;
        EXPECT_EQ(page->is8bit, row.recipe.bits == 8 ? 1 : 0) << row.name;
        EXPECT_EQ(imagetest::PackedRows(page), ExpectedColour(row.recipe)) << row.name << " width " << row.recipe.width;
        if (row.recipe.bits == 8) {
            size_t entries = row.recipe.colorsUsed ? row.recipe.colorsUsed : 256;
            for (size_t i = 0; i < 256; ++i) {
                const RgbQuad& q = page->palette[i];
                // Entries past the file's own table must read as zero. With three colours used,
                // entry 2 is 7, 8, 9 and entries 3 to 255 are black.
                uint8_t b = i < entries ? row.recipe.palette[3 * i] : 0;
                uint8_t g = i < entries ? row.recipe.palette[3 * i + 1] : 0;
                uint8_t r = i < entries ? row.recipe.palette[3 * i + 2] : 0;
                ASSERT_TRUE(q.blue == b && q.green == g && q.red == r) << row.name << " entry " << i;
            }
        }
        EXPECT_EQ(GetBmpWidth(name.c_str()), row.recipe.width) << row.name;
        // The recipe's height is positive, so for a top-down file this also checks that the stored
        // minus sign is removed.
        EXPECT_EQ(GetBmpHeight(name.c_str()), row.recipe.height) << row.name;
        FreePage(page, 1);
    }
}

// One 32-bit file yields two pages: its colours under its own name, and its alpha under the name
// with an underscore. Neither face_.bmp nor flat_.bmp is written to the folder, so those names can
// be answered only from the base files.
TEST(Bmp, ThirtyTwoBitsGiveAnAlphaPageUnlessAllAlphaIsZero) {
    PictureFolder folder;
    BmpRecipe recipe{32, 3, 2};
    recipe.pixels = {1, 2, 3, 0, 4, 5, 6, 255, 7, 8, 9, 128, 10, 11, 12, 1, 13, 14, 15, 0, 16, 17, 18, 64};
    folder.Write("face.bmp", BuildBmp(recipe));
    BmpRecipe opaque = recipe;
    // Clears the alpha bytes and leaves the colours, which is why flat.bmp is later compared with
    // the colours of the first recipe.
    for (size_t i = 3; i < opaque.pixels.size(); i += 4) opaque.pixels[i] = 0;
    folder.Write("flat.bmp", BuildBmp(opaque));

    TPage* colour = LoadBmp("face.bmp");
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(imagetest::PackedRows(colour), ExpectedColour(recipe));
    EXPECT_EQ(BmpExists("face_.bmp"), 1);
    TPage* alpha = LoadBmp("face_.bmp");
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(alpha->is8bit, 1);
    // The alpha page holds 255 minus the stored alpha: 0, 255, 128, 1, 0, 64 become 255, 0, 127,
    // 254, 255, 191.
    EXPECT_EQ(imagetest::PackedRows(alpha), (std::vector<uint8_t>{255, 0, 127, 254, 255, 191}));
    EXPECT_EQ(GetBmpWidth("face_.bmp"), 3);

    EXPECT_EQ(BmpExists("flat_.bmp"), 0);
    EXPECT_EQ(LoadBmp("flat_.bmp"), nullptr);
    TPage* flat = LoadBmp("flat.bmp");
    ASSERT_NE(flat, nullptr);
    EXPECT_EQ(imagetest::PackedRows(flat), ExpectedColour(recipe));
    FreePage(colour, 1);
    FreePage(alpha, 1);
    FreePage(flat, 1);
}

// Checks the reader against files it shares no code with: ImageMagick writes the BMP and also
// decodes it for the comparison.
TEST(Bmp, ImageMagickFilesMatchImageMagicksDecode) {
    if (!imagetest::HaveMagick()) SORVEK_SKIP_MISSING() << "ImageMagick convert is not installed";
    PictureFolder folder;
    imagetest::PngRecipe source;
    source.width = 37;
    source.height = 9;
    source.colorType = 6;
    source.pixels = imagetest::TestPattern(37, 9, 4, 3);
    folder.Write("source.png", imagetest::EncodePng(source));
    const std::string src = folder.Path("source.png").string();
    struct Row {
        const char* name;
        std::vector<std::string> args;
        bool is8bit;
        bool alpha;
    };
    // The file names in the arguments must be "t" plus the row's name, because the loop builds the
    // name to load that way.
    const Row rows[] = {
        {"24", {src, "-alpha", "off", "-type", "TrueColor", "BMP3:" + folder.Path("t24.bmp").string()}, false, false},
        {"8", {src, "-alpha", "off", "-colors", "200", "-type", "Palette", "-compress", "none", "BMP3:" + folder.Path("t8.bmp").string()}, true, false},
        {"32", {src, "BMP:" + folder.Path("t32.bmp").string()}, false, true},
    };
    for (const Row& row : rows) {
        ASSERT_TRUE(imagetest::MagickConvert(row.args)) << row.name;
        std::string name = std::string("t") + row.name + ".bmp";
        TPage* page = LoadBmp(name.c_str());
        ASSERT_NE(page, nullptr) << row.name;
        EXPECT_EQ(page->is8bit, row.is8bit ? 1 : 0) << row.name;
        std::vector<uint8_t> bgr = imagetest::PackedRows(page);
        // ImageMagick chooses the palette and its order, so indexes can't be compared. They are
        // looked up to blue-green-red triples first.
        if (page->is8bit) {
            std::vector<uint8_t> expanded;
            for (uint8_t index : bgr) {
                const RgbQuad& q = page->palette[index];
                expanded.insert(expanded.end(), {q.blue, q.green, q.red});
            }
            bgr = expanded;
        }
        EXPECT_EQ(bgr, imagetest::MagickBgr(folder.Path(name))) << row.name;
        std::string alphaName = std::string("t") + row.name + "_.bmp";
        TPage* alpha = LoadBmp(alphaName.c_str());
        EXPECT_EQ(alpha != nullptr, row.alpha) << row.name;
        if (alpha) {
            // The page holds inverted alpha while MagickAlpha gives it as stored, so one side has
            // to be turned round.
            EXPECT_EQ(imagetest::PackedRows(alpha), imagetest::Inverted(imagetest::MagickAlpha(folder.Path(name))));
        }
        FreePage(page, 1);
        FreePage(alpha, 1);
    }
}

// Most rows damage one field of a valid 24-bit file, so a refusal can be traced to that field. The
// last three are built from recipes the decoder doesn't accept.
TEST(Bmp, BadFilesGiveNoPage) {
    BmpRecipe good{24, 4, 4};
    good.pixels = imagetest::TestPattern(4, 4, 3, 1);
    const std::vector<uint8_t> base = BuildBmp(good);
    // Overwrites bytes in a copy of the good file without changing its length. The patches used
    // here start at 0 (signature), 14 (header size), 18 (width) and 22 (height); a patch has to
    // end inside the file's 102 bytes.
    auto with = [&](size_t at, std::vector<uint8_t> bytes) {
        std::vector<uint8_t> out = base;
        std::copy(bytes.begin(), bytes.end(), out.begin() + at);
        return out;
    };
    BmpRecipe sixteen = good;
    sixteen.bits = 16;
    // 4 * 4 pixels of two bytes, the amount BuildBmp copies at 16 bits.
    sixteen.pixels.resize(32);
    BmpRecipe rle{8, 4, 4};
    rle.pixels.resize(16);
    rle.compression = 1;
    BmpRecipe manyColours{8, 4, 4};
    manyColours.pixels.resize(16);
    manyColours.colorsUsed = 300;
    struct Row {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // The cut file loses a real pixel byte, since rows of 4 * 3 = 12 bytes have no padding. The
    // most negative height has no positive counterpart in 32 bits, and the large width is 65536.
    const Row rows[] = {
        {"empty", {}},
        {"signature", with(0, {'M', 'B'})},
        {"cut header", std::vector<uint8_t>(base.begin(), base.begin() + 30)},
        {"cut pixels", std::vector<uint8_t>(base.begin(), base.end() - 1)},
        {"header size zero", with(14, {0, 0, 0, 0})},
        {"header size huge", with(14, {0xFF, 0xFF, 0xFF, 0x7F})},
        {"width zero", with(18, {0, 0, 0, 0})},
        {"width negative", with(18, {0xFF, 0xFF, 0xFF, 0xFF})},
        {"height zero", with(22, {0, 0, 0, 0})},
        {"height most negative", with(22, {0, 0, 0, 0x80})},
        {"width too large", with(18, {0, 0, 1, 0})},
        {"16 bits", BuildBmp(sixteen)},
        {"run-length", BuildBmp(rle)},
        {"300 colours", BuildBmp(manyColours)},
    };
    for (const Row& row : rows) {
        TPictureData picture;
        EXPECT_FALSE(DecodeBmp(row.bytes, picture)) << row.name;
        // A refused file must also leave no partly decoded pixels behind.
        EXPECT_TRUE(picture.pixels.empty()) << row.name;
    }
}

// Two kinds of damage are tried on a 32-bit and an 8-bit file: each possible length from empty to
// whole, then pairs of changed bytes. The generator starts from a fixed state, so a failure
// repeats on the next run.
TEST(Bmp, MutatedFilesNeverCrash) {
    BmpRecipe recipe{32, 7, 5};
    recipe.pixels = imagetest::TestPattern(7, 5, 4, 2);
    BmpRecipe recipe8{8, 5, 3, true};
    recipe8.pixels = imagetest::TestPattern(5, 3, 1, 4);
    recipe8.palette = imagetest::TestPattern(256, 1, 3, 5);
    uint32_t state = 99;
    for (const auto& seed : {BuildBmp(recipe), BuildBmp(recipe8)}) {
        for (size_t cut = 0; cut <= seed.size(); ++cut) {
            TPictureData picture;
            // The result is ignored: a shortened file only has to be handled without a crash.
            DecodeBmp(std::span<const uint8_t>(seed.data(), cut), picture);
        }
        for (int flip = 0; flip < 2000; ++flip) {
            std::vector<uint8_t> bytes = seed;
            for (int k = 0; k < 2; ++k) {
                state = state * 1103515245u + 12345u;
                // Both files are longer than 60 bytes (194 and 1102), so the position stays in
                // range.
                size_t at = (state >> 8) % 60;  // the header and palette start
                bytes[at] ^= static_cast<uint8_t>(state >> 24);
            }
            TPictureData picture;
            if (DecodeBmp(bytes, picture)) {
                // Damage may leave a file that still decodes, possibly with another size. Its
                // buffer must then match the stride and height it reports.
                ASSERT_EQ(picture.pixels.size(), static_cast<size_t>(picture.stride) * picture.height);
            }
        }
    }
}

}  // namespace
