// Overlapping copies on one page, the fills, the exchange, the stretch, the
// outline copy and table mapping, with the documented values.
#include <climits>
#include <cstring>

#include <gtest/gtest.h>

#include "graphics/pages/pixels.h"
#include "tests/graphics/pixel_support.h"

using namespace graphics;
using pixeltest::At;
using pixeltest::Bytes;

namespace {

struct PixelCases : ::testing::Test {
    void TearDown() override { FreeAllPages(); }
};

// Bytes are stored blue, green, red. This is for 24-bit pages: on an 8-bit page the three writes
// would run over the two pixels to the right.
void Put(TPage* p, int x, int y, uint8_t b, uint8_t g, uint8_t r) {
    uint8_t* px = &p->bits[At(p, x, y)];
    px[0] = b, px[1] = g, px[2] = r;
}

// The result has three bytes on a 24-bit page and one on an 8-bit page, so it can be compared
// directly with an expected vector.
std::vector<uint8_t> Pixel(const TPage* p, int x, int y) {
    const uint8_t* px = &p->bits[At(p, x, y)];
    return std::vector<uint8_t>(px, px + p->BytesPerPixel());
}

// What a copy of rect s to position d on one page gives when the source is
// read completely before anything is written.
std::vector<uint8_t> SeparateCopy(const TPage* p, TRect s, int dx, int dy) {
    // The output starts as the whole page, so comparing it with the real result also catches stray
    // writes around the destination. Nothing is clipped here: both rectangles must lie inside the
    // page.
    std::vector<uint8_t> out = Bytes(p);
    std::vector<uint8_t> src = Bytes(p);
    int bpp = p->BytesPerPixel();
    for (int y = 0; y < s.h; ++y)
        std::memcpy(&out[At(p, dx, dy + y)], &src[At(p, s.x, s.y + y)], static_cast<size_t>(s.w) * bpp);
    return out;
}

TEST_F(PixelCases, OverlappingCopiesOnOnePage) {
    // Each direction breaks a different simple loop. Moving down by one row, a top-to-bottom copy
    // would overwrite row 3 before reading it; moving up, a bottom-to-top copy fails the same way.
    // On the same rows the overlap lies within a row, so the order of bytes matters.
    struct Row {
        const char* name;
        TRect s;
        int dx, dy;
    } rows[] = {
        {"one row down", {2, 2, 20, 10}, 2, 3},
        {"one row up", {2, 2, 20, 10}, 2, 1},
        {"right on the same rows", {2, 2, 20, 10}, 3, 2},
        {"left on the same rows", {2, 2, 20, 10}, 1, 2},
        {"diagonal down-right", {0, 0, 20, 10}, 5, 4},
        {"diagonal up-left", {5, 4, 20, 10}, 0, 0},
    };
    // A shift by one pixel is 3 bytes in one format and 1 byte in the other, so the overlap inside
    // a row differs between them.
    for (int bits : {24, 8}) {
        for (const Row& r : rows) {
            TPage* p = bits == 24 ? CreatePage24(30, 20, 0) : CreatePage8(30, 20, 0);
            pixeltest::Scramble(p, 7);
            std::vector<uint8_t> want = SeparateCopy(p, r.s, r.dx, r.dy);
            // The destination gives just a position; its zero width and height are not used.
            GrpCopy(p, r.s, p, TRect{r.dx, r.dy, 0, 0});
            EXPECT_EQ(Bytes(p), want) << r.name << " " << bits;
            FreePage(p, 1);
        }
    }
}

TEST_F(PixelCases, OverlappingBlendsReadTheSourceFirst) {
    // Level 0 writes the source exactly, so the result must be the plain copy.
    for (auto [dx, dy] : {std::pair{2, 3}, std::pair{3, 2}, std::pair{1, 2}, std::pair{2, 1}}) {
        TPage* p = CreatePage24(30, 20, 0);
        pixeltest::Scramble(p, 9);
        TRect s{2, 2, 20, 10};
        std::vector<uint8_t> want = SeparateCopy(p, s, dx, dy);
        // The offsets move the rectangle down, right, left and up by one, as in the copy test, so
        // a blend that reads pixels it has already written shows up here.
        GrpBlendCopy(p, s, p, TRect{dx, dy, 0, 0}, 0);
        EXPECT_EQ(Bytes(p), want) << dx << "," << dy;
        FreePage(p, 1);
    }
}

TEST_F(PixelCases, FillsClipMarkAndKeepTheirSurroundings) {
    struct Row {
        const char* name;
        int bits;
        TRect r;
    } rows[] = {
        {"inside", 24, {1, 1, 3, 2}}, {"over the edges", 24, {-2, -2, 100, 100}}, {"width 1", 24, {4, 0, 1, 5}},
        {"8-bit", 8, {1, 1, 3, 2}},   {"empty", 24, {0, 0, 0, 3}},                {"huge", 8, {3, 3, INT_MAX, INT_MAX}},
        {"outside", 24, {INT_MIN, INT_MIN, 10, 10}},
    };
    for (const Row& r : rows) {
        TPage* p = r.bits == 24 ? CreatePage24(5, 5, 0) : CreatePage8(5, 5, 0);
        pixeltest::Scramble(p, 3);
        std::vector<uint8_t> before = Bytes(p);
        // The colour has red in its low byte, 0x00BBGGRR, so memory receives 0x11, 0x22, 0x33 in
        // blue, green, red order. An 8-bit page takes the low byte, 0x33, as its index.
        GrpFillRect(p, r.r, 0x00112233);
        TRect clipped = r.r;
        // For the empty and outside rows ClipRect leaves a zero rectangle. The loops below then do
        // nothing, and the outside check covers the whole page, including the one padding byte of
        // each 24-bit row (5 * 3 = 15, stride 16).
        ClipRect(p, &clipped);
        for (size_t off : pixeltest::OutsideBytes(p, clipped)) ASSERT_EQ(p->bits[off], before[off]) << r.name;
        for (int y = clipped.y; y < clipped.y + clipped.h; ++y)
            for (int x = clipped.x; x < clipped.x + clipped.w; ++x) {
                if (r.bits == 24) EXPECT_EQ(Pixel(p, x, y), (std::vector<uint8_t>{0x11, 0x22, 0x33})) << r.name;
                else EXPECT_EQ(Pixel(p, x, y), (std::vector<uint8_t>{0x33})) << r.name;
            }
        FreePage(p, 1);
    }
}

TEST_F(PixelCases, BlendFill) {
    // The weight belongs to the old pixel. At 129 the first channel is (17 * 128 + 128 * 129) >> 8
    // = 73. The factors add up to 257, so both ends come out exact here: weight 1 gives (17 * 256
    // + 128) >> 8 = 17, and weight 256 gives (17 + 128 * 256) >> 8 = 128.
    struct Row {
        int bits, weight, old, want[3];
    } rows[] = {
        // 24-bit: (colour * (257 - w) + pixel * w) >> 8 per channel.
        {24, 1, 0x80, {0x11, 0x22, 0x33}},
        {24, 256, 0x80, {0x80, 0x80, 0x80}},
        {24, 129, 0x80, {(0x11 * 128 + 0x80 * 129) >> 8, (0x22 * 128 + 0x80 * 129) >> 8, (0x33 * 128 + 0x80 * 129) >> 8}},
        {24, 0, 0x80, {0x11, 0x22, 0x33}},     // clamped to 1
        {24, 9999, 0x80, {0x80, 0x80, 0x80}},  // clamped to 256
        // 8-bit: the colour's low byte, 0x33.
        {8, 1, 0x80, {0x33}},
        {8, 256, 0x80, {0x80}},
        {8, 100, 0x80, {(0x80 * 100 + 0x33 * 157) >> 8}},
    };
    for (const Row& r : rows) {
        TPage* p = r.bits == 24 ? CreatePage24(3, 3, 0) : CreatePage8(3, 3, 0);
        std::memset(p->bits, r.old, static_cast<size_t>(p->stride) * p->height);
        // The top byte 0x7F of the colour must have no effect on the result.
        GrpBlendFillRect(p, TRect{1, 1, 1, 1}, 0x7F112233, r.weight);
        std::vector<uint8_t> want(r.want, r.want + p->BytesPerPixel());
        EXPECT_EQ(Pixel(p, 1, 1), want) << r.bits << " w " << r.weight;
        EXPECT_EQ(Pixel(p, 0, 1), std::vector<uint8_t>(static_cast<size_t>(p->BytesPerPixel()), r.old));
        FreePage(p, 1);
    }
}

TEST_F(PixelCases, DocumentedValues) {
    TPage* s = CreatePage24(1, 1, 0);
    TPage* d = CreatePage24(1, 1, 0);
    s->alphaPage = CreatePage8(1, 1, 0);
    const TRect r{0, 0, 1, 1};
    // In the mixed row the destination weight 201 equals alpha + level + 1, and the first channel
    // is (2010 + 11200) >> 8 = 51. Both rows that keep the destination have alpha + level = 254.
    // The same formula would give weights 255 and 2 there, and (2550 + 400) >> 8 = 11 instead of
    // 10, so that sum has to be handled as a plain skip.
    struct Row {
        const char* name;
        int alpha, level;
        std::vector<uint8_t> want;
    } rows[] = {
        {"alpha 0 level 0 copies", 0, 0, {200, 100, 50}},
        {"alpha 254 level 0 keeps", 254, 0, {10, 20, 30}},
        {"alpha 100 level 100: weights 201 and 56", 100, 100,
         {(201 * 10 + 56 * 200) >> 8, (201 * 20 + 56 * 100) >> 8, (201 * 30 + 56 * 50) >> 8}},
        {"alpha 150 level 104 keeps", 150, 104, {10, 20, 30}},
    };
    for (const Row& row : rows) {
        // Both pixels are set again for every row, because the copy before may have changed the
        // destination.
        Put(s, 0, 0, 200, 100, 50);
        Put(d, 0, 0, 10, 20, 30);
        s->alphaPage->bits[0] = static_cast<uint8_t>(row.alpha);
        GrpCopyThroughAlpha(s, r, d, r, row.level);
        EXPECT_EQ(Pixel(d, 0, 0), row.want) << row.name;
    }
    // Add: white at level 0 gives white; level 255 changes nothing.
    Put(s, 0, 0, 255, 255, 255);
    Put(d, 0, 0, 1, 2, 3);
    // Level 255 comes first because it leaves the destination as it was, so the second call still
    // starts from 1, 2, 3. At level 0 the sums pass 255 and must stop there instead of wrapping.
    GrpAddCopy(s, r, d, r, 255);
    EXPECT_EQ(Pixel(d, 0, 0), (std::vector<uint8_t>{1, 2, 3}));
    GrpAddCopy(s, r, d, r, 0);
    EXPECT_EQ(Pixel(d, 0, 0), (std::vector<uint8_t>{255, 255, 255}));
    // Blend: level 0 writes the source; 255 keeps the destination.
    Put(s, 0, 0, 9, 8, 7);
    Put(d, 0, 0, 1, 2, 3);
    // The order matters as for the add: level 0 first would replace the destination that level 255
    // is meant to keep.
    GrpBlendCopy(s, r, d, r, 255);
    EXPECT_EQ(Pixel(d, 0, 0), (std::vector<uint8_t>{1, 2, 3}));
    GrpBlendCopy(s, r, d, r, 0);
    EXPECT_EQ(Pixel(d, 0, 0), (std::vector<uint8_t>{9, 8, 7}));
}

TEST_F(PixelCases, SwapExchangesAndRefusesMixedFormats) {
    TPage* a = CreatePage24(6, 4, 0);
    TPage* b = CreatePage24(6, 4, 0);
    TPage* c = CreatePage8(6, 4, 0);
    pixeltest::Scramble(a, 1);
    pixeltest::Scramble(b, 2);
    pixeltest::Scramble(c, 3);
    // Snapshots from before the exchange are needed, since each page is compared with the other's
    // old contents.
    std::vector<uint8_t> a0 = Bytes(a), b0 = Bytes(b), c0 = Bytes(c);
    // The size, 3 x 2, comes from the first rectangle; the second gives just the position (2, 0).
    GrpSwap(a, TRect{1, 1, 3, 2}, b, TRect{2, 0, 0, 0});
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            for (int ch = 0; ch < 3; ++ch) {
                EXPECT_EQ(a->bits[At(a, 1 + x, 1 + y, ch)], b0[At(b, 2 + x, y, ch)]);
                EXPECT_EQ(b->bits[At(b, 2 + x, y, ch)], a0[At(a, 1 + x, 1 + y, ch)]);
            }
    EXPECT_EQ(a->bits[At(a, 0, 0)], a0[At(a, 0, 0)]);
    std::vector<uint8_t> a1 = Bytes(a);
    // With 24 bits on one side and 8 on the other nothing may be exchanged, even though the sizes
    // match. The snapshot a1 is taken after the first swap, so it holds the current state.
    GrpSwap(a, TRect{0, 0, 6, 4}, c, TRect{0, 0, 0, 0});
    EXPECT_EQ(Bytes(a), a1);
    EXPECT_EQ(Bytes(c), c0);
}

// Which source column each destination column shows, read back from a row
// whose bytes are their own positions.
std::vector<int> StretchedColumns(int n, int m) {
    // Each source byte holds its own column number, so n must not exceed 256. The fill of 0xEE
    // makes a destination column that was not written read as 238, far above the indices used by
    // the callers.
    TPage* s = CreatePage8(n, 1, 0);
    TPage* d = CreatePage8(m, 1, 0);
    for (int x = 0; x < n; ++x) s->bits[x] = static_cast<uint8_t>(x);
    std::memset(d->bits, 0xEE, static_cast<size_t>(d->stride));
    GrpStretchCopy(s, TRect{0, 0, n, 1}, d, TRect{0, 0, m, 1});
    std::vector<int> out(d->bits, d->bits + m);
    FreePage(s, 1);
    FreePage(d, 1);
    return out;
}

TEST_F(PixelCases, StretchMaps) {
    // The expected columns fit sampling at pixel centres, (2x + 1) * n / (2m) rounded down. From 4
    // to 2 columns, x = 0 gives 4 / 4 = 1 and x = 1 gives 12 / 4 = 3. From 3 to 1 it gives 3 / 2 =
    // 1, the middle column and not the first.
    EXPECT_EQ(StretchedColumns(4, 2), (std::vector<int>{1, 3}));
    EXPECT_EQ(StretchedColumns(2, 4), (std::vector<int>{0, 0, 1, 1}));
    EXPECT_EQ(StretchedColumns(3, 3), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(StretchedColumns(1, 3), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(StretchedColumns(3, 1), (std::vector<int>{1}));
}

TEST_F(PixelCases, StretchRowsAndFormats) {
    TPage* s = CreatePage8(2, 3, 0);
    // The rows hold 0, 10 and 20. Stretched to 6 rows each appears twice, and the grey palette
    // turns an index into three equal channels.
    for (int y = 0; y < 3; ++y) s->bits[At(s, 0, y)] = s->bits[At(s, 1, y)] = static_cast<uint8_t>(10 * y);
    TPage* d = CreatePage24(4, 6, 0);
    GrpStretchCopy(s, TRect{0, 0, 2, 3}, d, TRect{0, 0, 4, 6});
    for (int y = 0; y < 6; ++y) EXPECT_EQ(Pixel(d, 3, y), std::vector<uint8_t>(3, static_cast<uint8_t>(10 * (y / 2))));
    // 24 to 8 bits draws nothing.
    TPage* e = CreatePage8(4, 6, 0);
    std::vector<uint8_t> e0 = Bytes(e);
    GrpStretchCopy(d, TRect{0, 0, 4, 6}, e, TRect{0, 0, 4, 6});
    EXPECT_EQ(Bytes(e), e0);
}

TEST_F(PixelCases, StretchClipsBothSides) {
    // These rows check where the stretch writes, not which pixels it picks. The huge ones have
    // edges and scale products that do not fit an int.
    struct Row {
        const char* name;
        TRect s, d;
    } rows[] = {
        {"source off the left", {-4, 0, 8, 2}, {0, 0, 16, 4}},
        {"destination off the left", {0, 0, 8, 2}, {-8, -2, 16, 4}},
        {"destination off the right", {0, 0, 8, 2}, {10, 0, 16, 4}},
        {"both", {-2, -1, 10, 4}, {-5, -3, 30, 9}},
        {"huge", {INT_MIN, INT_MIN, INT_MAX, INT_MAX}, {INT_MIN, 0, INT_MAX, INT_MAX}},
        {"huge destination", {0, 0, 8, 4}, {-INT_MAX, -INT_MAX, INT_MAX, INT_MAX}},
        {"empty source", {0, 0, 0, 4}, {0, 0, 10, 10}},
    };
    for (const Row& r : rows) {
        TPage* s = CreatePage24(8, 4, 0);
        TPage* d = CreatePage24(12, 6, 0);
        pixeltest::Scramble(s, 5);
        pixeltest::Scramble(d, 6);
        std::vector<uint8_t> d0 = Bytes(d);
        GrpStretchCopy(s, r.s, d, r.d);
        TRect dc = r.d;
        // The limit is worked out independently of the stretch: {-8, -2, 16, 4} on the 12 x 6 page
        // leaves {0, 0, 8, 2}, and bytes beyond that must be unchanged.
        ClipRect(d, &dc);
        for (size_t off : pixeltest::OutsideBytes(d, dc)) ASSERT_EQ(d->bits[off], d0[off]) << r.name;
        FreePage(s, 1);
        FreePage(d, 1);
    }
}

TEST_F(PixelCases, OutlineModes) {
    TPage* s = CreatePage24(1, 1, 0);
    TPage* d = CreatePage24(1, 1, 0);
    TPage* t = CreatePage8(1, 1, 0);
    s->alphaPage = CreatePage8(1, 1, 0);
    d->alphaPage = CreatePage8(1, 1, 0);
    const TRect r{0, 0, 1, 1};
    // The top byte of an entry selects the operation, the lower three hold the colour. Its two
    // highest bits choose the group (0, 64, 128 or 192), and the bits below refine it. For mode 5
    // the first channel is (250 + 1000) / 15 = 83. Adding to the destination stops at 255, since
    // 250 + 48 is 298. At 128 the alpha becomes 24000 >> 8 = 93.
    struct Row {
        const char* name;
        uint32_t entry;
        std::vector<uint8_t> want;
        int want_alpha;
    } rows[] = {
        // source (100, 150, 200), destination (50, 60, 250); entry colour
        // 0x00BBGGRR = blue 0x10, green 0x20, red 0x30; alphas 120 / 200.
        {"mode 0 copies", 0x00102030u, {100, 150, 200}, 120},
        {"mode 5 mixes 5/15", 0x05102030u, {(5 * 50 + 10 * 100) / 15, (5 * 60 + 10 * 150) / 15, (5 * 250 + 10 * 200) / 15}, 120},
        {"kind 0x10 adds to the source", 0x11102030u, {116, 182, 248}, 120},
        {"kind 0x20 subtracts from the source", 0x21102030u, {84, 118, 152}, 120},
        {"kind 0x30 keeps", 0x31102030u, {50, 60, 250}, 200},
        {"64 + 0x10 adds to the destination", 0x50102030u, {66, 92, 255}, 200},
        {"64 + 0x20 subtracts from the destination", 0x60102030u, {34, 28, 202}, 200},
        {"64 other keeps", 0x40102030u, {50, 60, 250}, 200},
        {"128 writes the colour, alphas multiply", 0x80102030u, {0x10, 0x20, 0x30}, (200 * 120) >> 8},
        {"0x90 writes the colour, alpha limited to 0", 0x90102030u, {0x10, 0x20, 0x30}, 0},
        {"0x8F limits alpha to min(da, sa, 255)", 0x8F102030u, {0x10, 0x20, 0x30}, 120},
        {"192 keeps", 0xC0102030u, {50, 60, 250}, 200},
    };
    int32_t table[256] = {};
    for (const Row& row : rows) {
        // Colours and alphas are restored for each row, because several modes write both.
        Put(s, 0, 0, 100, 150, 200);
        Put(d, 0, 0, 50, 60, 250);
        s->alphaPage->bits[0] = 120;
        d->alphaPage->bits[0] = 200;
        // The page t supplies the table index for each pixel, so with 7 stored there, entry 7
        // decides the result; the other entries stay zero.
        t->bits[0] = 7;
        table[7] = static_cast<int32_t>(row.entry);
        GrpOutlineCopy(s, d, t, r, r, table);
        EXPECT_EQ(Pixel(d, 0, 0), row.want) << row.name;
        EXPECT_EQ(d->alphaPage->bits[0], row.want_alpha) << row.name;
    }
}

TEST_F(PixelCases, TableMapping) {
    TPage* a = CreatePage8(5, 3, 0);
    TPage* b = CreatePage8(3, 4, 0);
    pixeltest::Scramble(a, 11);
    std::memset(b->bits, 0xEE, static_cast<size_t>(b->stride) * b->height);
    uint8_t table[256];
    for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(255 - i);
    MapThroughTable(a, b, table);
    // The pages differ in size both ways, and mapping covers the common 3 x 3 area. Row 3 exists
    // just in b and must keep its 0xEE.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(b->bits[At(b, x, y)], y < 3 ? 255 - a->bits[At(a, x, y)] : 0xEE);
    // This variant makes its own page, so the result has the full 5 x 3 size of the source. Its
    // keep is 0, so a reset would free it.
    TPage* c = MakeTabledAlphaPage(a, table);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->keep, 0);
    EXPECT_EQ(c->width, 5);
    EXPECT_EQ(c->height, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(c->bits[At(c, x, y)], 255 - a->bits[At(a, x, y)]);
}

}  // namespace
