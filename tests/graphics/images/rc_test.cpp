// The engine's own picture formats, through the test encoder and through
// streams written byte by byte.
#include <gtest/gtest.h>
#include <algorithm>

#include "engine/files/descramble.h"
#include "graphics/images/image_cache.h"
#include "graphics/images/picture_lookup.h"
#include "graphics/images/rc_decode.h"
#include "graphics/images/rc_picture.h"
#include "tests/graphics/images/image_fixtures.h"
#include "platform/sjis.h"
#include "tests/support/headless_fixture.h"
#include "tools/rctenc/rctenc.h"

namespace {

using namespace graphics;
using imagetest::PictureFolder;
using rctenc::RctKind;

// Pixels with repeats at the distances the formats reference, plus noise.
std::vector<uint8_t> RcPattern(int width, int height, int channels, uint32_t seed) {
    std::vector<uint8_t> out = imagetest::TestPattern(width, height, channels, seed);
    uint32_t state = seed;
    // Starts at the second pixel, so i - channels never goes below zero.
    for (size_t i = channels; i < out.size(); ++i) {
        state = state * 1103515245u + 12345u;
        int pick = (state >> 16) % 4;
        size_t row = static_cast<size_t>(width) * channels;
        // The byte to the left may itself be a copy, so picks in a row chain into longer runs. A
        // pick of 1 copies from the row above, if there is one; the other two leave the pattern as
        // it is.
        if (pick == 0) out[i] = out[i - channels];
        else if (pick == 1 && i >= row) out[i] = out[i - row];
    }
    return out;
}

class RcPictures : public testsupport::HeadlessTest {
protected:
    void SetUp() override {
        // The base class goes first here and last in TearDown, so the headless platform is there
        // while the cache is cleared.
        HeadlessTest::SetUp();
        // Tests reuse file names such as d.rct, so a cached page of an earlier test could be taken
        // for this one's.
        ClearImageCache();
        ForgetImageFileQuery();
    }
    void TearDown() override {
        ClearImageCache();
        SetImageCacheBudget(0);  // as at start: later tests count the pages a load leaves
        HeadlessTest::TearDown();
    }
    PictureFolder folder_;
};

TEST_F(RcPictures, HeaderBuiltByteByByte) {
    // 八角TC00 (CP932 94 AA 8A 70), 2 x 1 pixels, 7 bytes of data.
    const std::vector<uint8_t> file = {0x94, 0xAA, 0x8A, 0x70, 'T', 'C', '0', '0', 2, 0, 0, 0, 1, 0, 0, 0, 7, 0, 0, 0,
                                       // first pixel, then a literal of one pixel
                                       1, 2, 3, 0x00, 4, 5, 6};
    // The header is 20 bytes: eight of magic, then width, height and data size as little-endian
    // 32-bit numbers. The 7 bytes of data are the raw first pixel, the code 0x00 and one more raw
    // pixel.
    folder_.Write("tiny.rct", file);
    EXPECT_EQ(GetRcWidth("tiny.rct"), 2);
    EXPECT_EQ(GetRcHeight("tiny.rct"), 1);
    TPage* page = LoadRct("tiny.rct");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(imagetest::PackedRows(page), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
    FreePage(page, 1);
    // The literal is split because a hex escape takes as many hex digits as follow; unsplit, the 8
    // would become part of \x70.
    EXPECT_EQ(RcMagic(RcKind::Rc8), std::string("\x94\xAA\x8A\x70" "8_00"));
}

TEST_F(RcPictures, RoundTripsInEveryKind) {
    // Must be the key that EncodeRct is given below, or the scrambled pictures would not come
    // back.
    engine::SetImageScrambleKey("sesame");
    std::vector<int> widths;
    // Widths 1 to 17 meet each remainder of the four-byte row padding several times, and the
    // smallest ones leave little or no room for references to the left.
    for (int w = 1; w <= 17; ++w) widths.push_back(w);
    widths.push_back(640);
    int serial = 0;
    for (int width : widths) {
        // Small widths get heights from 1 to 5: width 4 gives 5, width 5 gives 1.
        const int height = width == 640 ? 7 : 1 + width % 5;
        std::vector<uint8_t> grey = RcPattern(width, height, 1, width);
        std::vector<uint8_t> palette = imagetest::TestPattern(256, 1, 3, 1);
        std::string name = "p" + std::to_string(serial++) + ".rc8";
        folder_.Write(name, rctenc::EncodeRc8(grey, width, height, palette));
        TPage* page = LoadRc8(name.c_str());
        ASSERT_NE(page, nullptr) << "rc8 width " << width;
        EXPECT_EQ(page->is8bit, 1);
        // Rows of the 8-bit page are padded to four bytes: width 5 has stride 8, width 8 stays 8.
        EXPECT_EQ(page->stride, (width + 3) & ~3);
        EXPECT_EQ(imagetest::PackedRows(page), grey) << "rc8 width " << width;
        // The last entry starts at 3 * 255 = 765. The encoder's palette is therefore in blue,
        // green, red order, and a palette read short would miss this entry.
        EXPECT_TRUE(page->palette[255].blue == palette[765] && page->palette[255].red == palette[767]);
        FreePage(page, 1);

        std::vector<uint8_t> colour = RcPattern(width, height, 3, width + 100);
        // Both kinds carry the same pixels, so the scrambling must not show in the result.
        for (RctKind kind : {RctKind::Plain, RctKind::Scrambled}) {
            std::string rct = "p" + std::to_string(serial++) + ".rct";
            folder_.Write(rct, rctenc::EncodeRct(colour, width, height, kind, "", "sesame"));
            TPage* page24 = LoadRct(rct.c_str());
            ASSERT_NE(page24, nullptr) << "rct width " << width;
            EXPECT_EQ(imagetest::PackedRows(page24), colour) << "rct width " << width;
            EXPECT_EQ(GetRcWidth(rct.c_str()), width);
            FreePage(page24, 1);
        }
    }
}

TEST_F(RcPictures, EdgeCodes) {
    struct Row {
        const char* name;
        bool rct;
        int width, height;
        std::vector<uint8_t> data;
        std::vector<uint8_t> expected;  // empty: corrupt
    };
    // A first byte 9, then the literal code 0x7F with a 16-bit extra count of 0, then 128 bytes.
    // Together they fill 129 pixels.
    std::vector<uint8_t> literal128(1, 9);
    literal128.insert(literal128.end(), {0x7F, 0, 0});
    for (int i = 0; i < 128; ++i) literal128.push_back(static_cast<uint8_t>(i));
    std::vector<uint8_t> expect129{9};
    for (int i = 0; i < 128; ++i) expect129.push_back(static_cast<uint8_t>(i));
    // Codes with the high bit set copy earlier pixels. In the 8-bit format the low three bits give
    // the length: 0 copies 3, and 7 copies 10 plus a 16-bit extra count. In the 24-bit format it
    // is the low two bits: 0 copies one pixel, and 3 copies 4 plus the extra count. The bits
    // between choose the distance. An overlong run is cut at the end of the picture, whereas a
    // literal that runs out of data is corrupt.
    const Row rows[] = {
        {"distance -1 length 10 repeats", false, 11, 1, {5, 0x80 | (0 << 3) | 7, 0, 0}, std::vector<uint8_t>(11, 5)},
        {"short reference of 3", false, 4, 1, {5, 0x80 | 0}, {5, 5, 5, 5}},
        {"short reference then literal", false, 5, 1, {5, 0x80 | 0, 0x00, 6}, {5, 5, 5, 5, 6}},
        {"literal 0x7F 0 copies 128", false, 129, 1, literal128, expect129},
        {"final run cut at the end", false, 3, 1, {1, 0x80 | 7, 0xFF, 0xFF}, {1, 1, 1}},
        {"reference before the start", false, 3, 1, {1, 0x80 | (3 << 3), 0}, {}},
        {"reference to an undecoded byte", false, 2, 2, {1, 0x80 | (4 << 3), 0}, {}},
        {"data ends early", false, 4, 1, {1, 0x02, 2}, {}},
        {"no data", false, 1, 1, {}, {}},
        {"rct reference low bits set + 0 copies 4", true, 5, 1, {1, 2, 3, 0x80 | 3, 0, 0}, {1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3}},
        {"rct row above", true, 1, 2, {7, 8, 9, 0x80 | (9 << 2)}, {7, 8, 9, 7, 8, 9}},
        {"rct reference before the start", true, 2, 1, {1, 2, 3, 0x80 | (1 << 2)}, {}},
        {"rct literal past the data", true, 2, 1, {1, 2, 3, 0x00, 4}, {}},
        // No pixels: nothing is written, not even the first unit.
        {"rct of width 0", true, 0, 5, {1, 2, 3}, {}},
        {"rct of height 0", true, 4, 0, {1, 2, 3}, {}},
        {"rc8 of width 0", false, 0, 3, {1}, {}},
        {"rc8 of negative height", false, 3, -1, {1}, {}},
    };
    for (const Row& row : rows) {
        // A height of -1 is clamped to 0 before the multiplication; cast to size_t it would ask
        // for a huge buffer.
        std::vector<uint8_t> out(static_cast<size_t>(std::max(row.width, 0)) * std::max(row.height, 0) * (row.rct ? 3 : 1));
        bool ok = row.rct ? DecodeRctData(row.data, row.width, row.height, out)
                          : DecodeRc8Data(row.data, row.width, row.height, out);
        // Pictures without pixels also have an empty expectation, so the decoders must report
        // false for them too.
        EXPECT_EQ(ok, !row.expected.empty()) << row.name;
        if (ok) EXPECT_EQ(out, row.expected) << row.name;
    }
}

TEST_F(RcPictures, ScrambledPicturesNeedTheirKey) {
    std::vector<uint8_t> colour = RcPattern(9, 4, 3, 5);
    folder_.Write("s.rct", rctenc::EncodeRct(colour, 9, 4, RctKind::Scrambled, "", "right"));
    // The rows run in order on one key that lasts from row to row: the final row still sees the
    // pixels because of the key set just before it.
    const struct {
        const char* name;
        const char* key;
        bool black;
    } rows[] = {
        {"no key set yet", nullptr, true},
        {"a null key changes nothing", nullptr, true},
        {"another key", "wrong", true},
        {"the key", "right", false},
        {"an empty key changes nothing", "", false},
    };
    for (const auto& row : rows) {
        SetImageKey(row.key);
        // The same name is loaded under changing keys, so the result has to follow the current key
        // and not an earlier decode.
        TPage* page = LoadRct("s.rct");
        ASSERT_NE(page, nullptr) << row.name;
        EXPECT_EQ(page->width, 9);
        EXPECT_EQ(page->height, 4);
        std::vector<uint8_t> pixels = imagetest::PackedRows(page);
        // A wrong key is no load failure: the page comes with its proper size and all pixels 0.
        if (row.black) EXPECT_EQ(pixels, std::vector<uint8_t>(pixels.size(), 0)) << row.name;
        else EXPECT_EQ(pixels, colour) << row.name;
        FreePage(page, 1);
    }
}

TEST_F(RcPictures, DifferencePicturesTakeTheBasePixels) {
    SetImageKey("k");
    // Allows pages to stay in the cache, which the search for the base's entry below needs.
    SetImageCacheBudget(16 << 20);
    std::vector<uint8_t> base = RcPattern(6, 5, 3, 8);
    folder_.Write("base.rct", rctenc::EncodeRct(base, 6, 5, RctKind::Plain));
    // Takes the first 4 * 3 pixels of the base in memory order and packs them 4 to a row. The
    // small picture is thus not the top left corner of the large one, and its pixels are found
    // with a row length of 4.
    folder_.Write("small.rct", rctenc::EncodeRct(std::vector<uint8_t>(base.begin(), base.begin() + 4 * 3 * 3), 4, 3,
                                                 RctKind::Plain));
    // The difference: pure red (blue 0, green 0, red 255) where the base shows.
    std::vector<uint8_t> diff = RcPattern(6, 5, 3, 9);
    std::vector<uint8_t> expected = diff, expectedSmall = diff;
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 6; ++x) {
            // Where x + y is odd the difference keeps its own pixel; the even places are marked
            // red and expect the base.
            if ((x + y) % 2) continue;
            size_t at = (static_cast<size_t>(y) * 6 + x) * 3;
            diff[at] = 0, diff[at + 1] = 0, diff[at + 2] = 255;
            for (int c = 0; c < 3; ++c) expected[at + c] = base[at + c];
            bool covered = x < 4 && y < 3;
            // The small base covers 4 x 3 pixels. At x = 1, y = 1 the pixel comes from byte (1 * 4
            // + 1) * 3 = 15 of it; at x = 4, y = 0 there is no base pixel and the red stays.
            for (int c = 0; c < 3; ++c) expectedSmall[at + c] = covered ? base[(static_cast<size_t>(y) * 4 + x) * 3 + c] : diff[at + c];
        }
    }
    for (RctKind kind : {RctKind::Difference, RctKind::ScrambledDifference}) {
        // The second round writes other contents under the same names, so what the first one
        // cached has to go.
        ClearImageCache();
        folder_.Write("d.rct", rctenc::EncodeRct(diff, 6, 5, kind, "base.rct", "k"));
        folder_.Write("ds.rct", rctenc::EncodeRct(diff, 6, 5, kind, "small.rct", "k"));
        TPage* page = LoadImage("d.rct");
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(imagetest::PackedRows(page), expected);
        // The entry is looked up without the extension.
        EXPECT_NE(FindImageCacheEntry("base"), nullptr);  // the base went through the cache
        FreePage(page, 1);
        TPage* onSmall = LoadImage("ds.rct");
        ASSERT_NE(onSmall, nullptr);
        EXPECT_EQ(imagetest::PackedRows(onSmall), expectedSmall);
        FreePage(onSmall, 1);
    }
}

TEST_F(RcPictures, AMissingBaseIsNamedInABox) {
    std::vector<uint8_t> red(3 * 2 * 3);
    // Sets the third byte of each pixel, the red one, so the whole picture is marked as showing
    // the base.
    for (size_t i = 2; i < red.size(); i += 3) red[i] = 255;
    folder_.Write("d.rct", rctenc::EncodeRct(red, 3, 2, RctKind::Difference, "gone.rct"));
    // The expected box names the base as the file spells it, extension included, and is answered
    // with Retry.
    platform::headless::ExpectBox({platform::Utf8ToCp932("差分元画像[gone.rct]が存在しません"), "", -1,
                                   platform::IDRETRY});
    TPage* page = LoadImage("d.rct");
    ASSERT_NE(page, nullptr);  // Retry: the picture as it is
    EXPECT_EQ(imagetest::PackedRows(page), red);
    FreePage(page, 1);
}

TEST_F(RcPictures, DifferenceCyclesGiveNoPage) {
    std::vector<uint8_t> red(4 * 2 * 3);
    for (size_t i = 2; i < red.size(); i += 3) red[i] = 255;
    folder_.Write("self.rct", rctenc::EncodeRct(red, 4, 2, RctKind::Difference, "self.rct"));
    // a leads to b, b to c and c back to a, so the loop closes only after three files; self.rct
    // closes it at once.
    folder_.Write("a.rct", rctenc::EncodeRct(red, 4, 2, RctKind::Difference, "b.rct"));
    folder_.Write("b.rct", rctenc::EncodeRct(red, 4, 2, RctKind::Difference, "c.rct"));
    folder_.Write("c.rct", rctenc::EncodeRct(red, 4, 2, RctKind::Difference, "a.rct"));
    for (bool cached : {false, true}) {
        // A cycle must be noticed with the cache and without it, since with a budget of 0 no
        // cached page can end the chain.
        SetImageCacheBudget(cached ? 16 << 20 : 0);
        EXPECT_EQ(LoadImage("self.rct"), nullptr);
        EXPECT_EQ(LoadImage("a.rct"), nullptr);
        EXPECT_EQ(LoadImage("c.rct"), nullptr);
        // The failed loads may not leave entries for the pictures on the way.
        EXPECT_EQ(CountImageCacheEntries(), 0);
    }
}

TEST_F(RcPictures, BadFilesGiveNoPage) {
    std::vector<uint8_t> colour = RcPattern(5, 3, 3, 2);
    std::vector<uint8_t> good = rctenc::EncodeRct(colour, 5, 3, RctKind::Plain);
    // Overwrites bytes of a copy of the good file from offset at, without growing it, so the patch
    // must fit inside. Offsets 8, 12 and 16 are width, height and data size; height bytes 0, 0, 1,
    // 0 read as 65536.
    auto with = [&](size_t at, std::vector<uint8_t> bytes) {
        std::vector<uint8_t> out = good;
        std::copy(bytes.begin(), bytes.end(), out.begin() + at);
        return out;
    };
    // One byte more than the 259 that a base name may have.
    std::vector<uint8_t> longName = rctenc::EncodeRct(colour, 5, 3, RctKind::Difference, std::string(260, 'x'));
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } rows[] = {
        {"wrong magic", with(4, {'T', 'X', '0', '0'})},
        {"utf-8 magic", with(0, {0xE5, 0x85, 0xAB, 0xE8})},
        {"shorter than the header", std::vector<uint8_t>(good.begin(), good.begin() + 12)},
        {"data size past the file", with(16, {0xFF, 0, 0, 0})},
        {"data cut", std::vector<uint8_t>(good.begin(), good.end() - 2)},
        {"width zero", with(8, {0, 0, 0, 0})},
        {"height over the cap", with(12, {0, 0, 1, 0})},
        {"base name over 259 bytes", longName},
    };
    int serial = 0;
    for (const auto& row : rows) {
        std::string name = "bad" + std::to_string(serial++) + ".rct";
        folder_.Write(name, row.bytes);
        EXPECT_EQ(LoadRct(name.c_str()), nullptr) << row.name;
    }
    // The size queries forget a name whose file is no engine picture.
    folder_.Write("fix.rct", with(4, {'T', 'X', '0', '0'}));
    EXPECT_EQ(GetRcWidth("fix.rct"), 0);
    folder_.Write("fix.rct", good);
    // The name is the same but the contents are now good, so 5 shows that the file was read again.
    EXPECT_EQ(GetRcWidth("fix.rct"), 5);
    EXPECT_EQ(LoadRc8("fix.rct"), nullptr);  // a 24-bit magic is no 8-bit picture
}

TEST_F(RcPictures, MutatedFilesNeverCrash) {
    SetImageKey("m");
    std::vector<std::vector<uint8_t>> seeds = {
        rctenc::EncodeRc8(RcPattern(13, 6, 1, 1), 13, 6, imagetest::TestPattern(256, 1, 3, 2)),
        rctenc::EncodeRct(RcPattern(11, 7, 3, 3), 11, 7, RctKind::Plain),
        rctenc::EncodeRct(RcPattern(8, 8, 3, 4), 8, 8, RctKind::ScrambledDifference, "base.rct", "m"),
    };
    // The third seed names this base. It has to exist, because a missing base shows a box and no
    // box is expected in this test.
    folder_.Write("base.rct", seeds[1]);
    uint32_t state = 5;
    int serial = 0;
    for (size_t s = 0; s < seeds.size(); ++s) {
        const auto& seed = seeds[s];
        const char* extension = s == 0 ? ".rc8" : ".rct";
        for (size_t cut = 0; cut < seed.size(); cut += 5) {
            std::string name = "c" + std::to_string(serial++) + extension;
            folder_.Write(name, std::vector<uint8_t>(seed.begin(), seed.begin() + cut));
            FreePage(LoadImage(name.c_str()), 1);
        }
        // The base name stays whole: a missing base would ask Retry/Cancel.
        const size_t keep = s == 2 ? 22 + 8 : 0;
        for (int flip = 0; flip < 300; ++flip) {
            std::vector<uint8_t> bytes = seed;
            for (int k = 0; k < 3; ++k) {
                state = state * 1103515245u + 12345u;
                size_t at = (state >> 8) % bytes.size();
                // In the third seed, bytes 20 to 29 hold the two-byte name length and the eight
                // letters of base.rct; keep is 30 there and 0 for the others, which skip nothing.
                // A skipped change is not made up for, so some files get fewer than three.
                if (at >= 20 && at < keep) continue;
                // Changes several bits at once, using the top byte of the state; if that is 0 the
                // byte stays as it was.
                bytes[at] ^= static_cast<uint8_t>(state >> 24);
            }
            std::string name = "f" + std::to_string(serial++) + extension;
            folder_.Write(name, bytes);
            // Sends the damaged header through the size query before the full load of the same
            // name.
            GetRcWidth(name.c_str());
            FreePage(LoadImage(name.c_str()), 1);
        }
    }
}

}  // namespace
