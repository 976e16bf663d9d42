// Scaled and rotated copies: the geometry cases, right angles and mirrors
// against a direct mapping, the smooth scaler's arithmetic on a small case,
// identical results for every band split, and hostile scales.
#include <cmath>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include "graphics/pages/modify.h"
#include "graphics/pages/pixels.h"
#include "tests/graphics/pixel_support.h"

using namespace graphics;
using pixeltest::At;
using pixeltest::Bytes;

namespace {

// Pages are freed here so that a test left early by an ASSERT, or one that never frees its own,
// doesn't pass them on to the next.
struct ModifyTest : ::testing::Test {
    void TearDown() override { FreeAllPages(); }
};

// Any depth other than 8 gives a 24-bit page. Source and destination take different seeds, so a
// copied pixel shows up as a change.
TPage* Scrambled(int bits, int w, int h, uint32_t seed) {
    TPage* p = bits == 8 ? CreatePage8(w, h, 0) : CreatePage24(w, h, 0);
    pixeltest::Scramble(p, seed);
    return p;
}

TEST_F(ModifyTest, TinyScalesDrawNothing) {
    // The limit works on the size of each scale, whatever its sign: 0.002 is refused and -0.0021
    // draws. NaN has to be refused on either axis too.
    struct Row {
        double xs, ys;
        bool draws;
    } rows[] = {
        {0.002, 1, false}, {-0.002, 1, false}, {1, 0.002, false}, {-0.0021, 1, true}, {1, -0.0021, true},
        // Not refused, but the smooth scaler's only sample lies far beyond a
        // 20-pixel source (half a destination pixel is 238 source pixels).
        {0.0021, 1, false},
        {0, 0, false},     {std::nan(""), 1, false}, {1, std::nan(""), false},
    };
    for (const Row& r : rows) {
        TPage* s = Scrambled(24, 20, 20, 1);
        TPage* d = Scrambled(24, 20, 20, 2);
        std::vector<uint8_t> before = Bytes(d);
        GrpModifyCopy(s, TRect{0, 0, 20, 20}, d, TRect{0, 0, 20, 20}, 0, r.xs, r.ys);
        EXPECT_EQ(Bytes(d) != before, r.draws) << r.xs << " " << r.ys;
        FreeAllPages();
    }
}

TEST_F(ModifyTest, BadAnglesAndFormatsDrawNothing) {
    for (double angle : {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
        TPage* s = Scrambled(24, 8, 8, 1);
        TPage* d = Scrambled(24, 8, 8, 2);
        std::vector<uint8_t> before = Bytes(d);
        GrpModifyCopy(s, TRect{0, 0, 8, 8}, d, TRect{0, 0, 8, 8}, angle, 1, 1);
        EXPECT_EQ(Bytes(d), before) << angle;
    }
    TPage* s = Scrambled(24, 8, 8, 1);
    // The depths differ here, 24-bit source against 8-bit destination, and both entry points must
    // leave the destination alone.
    TPage* d = Scrambled(8, 8, 8, 2);
    std::vector<uint8_t> before = Bytes(d);
    GrpModifyCopy(s, TRect{0, 0, 8, 8}, d, TRect{0, 0, 8, 8}, 30, 1.5, 1.5);
    EXPECT_EQ(Bytes(d), before);
    ::testing::internal::CaptureStderr();
    // Capturing starts after the GrpModifyCopy call above, so the expected text is the output of
    // this call alone.
    HQGrpModifyCopy(s, TRect{0, 0, 8, 8}, d, TRect{0, 0, 8, 8}, 1.5, 1.5);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "HQGrpModifyCopy NotSupportFormat\n");
    EXPECT_EQ(Bytes(d), before);
}

// The whole-turn plain copy is centred and makes the whole destination rect
// opaque when the source has no alpha page; a rotation writes alpha only
// where it draws. That tells the two paths apart.
TEST_F(ModifyTest, WholeTurnsArePlainCentredCopies) {
    struct Row {
        double angle;
        bool plain;
    } rows[] = {{0, true}, {360, true}, {-720, true}, {0.0004, true}, {0.001, false}, {90, false}};
    for (const Row& r : rows) {
        TPage* s = Scrambled(24, 4, 4, 3);
        TPage* d = CreatePage24(10, 10, 0);
        d->alphaPage = CreatePage8(10, 10, 0);
        // Alpha 0 is opaque, so a plane filled with 255 lets each pixel made opaque be seen.
        std::memset(d->alphaPage->bits, 255, static_cast<size_t>(d->alphaPage->stride) * 10);
        GrpModifyCopy(s, TRect{0, 0, 4, 4}, d, TRect{1, 1, 8, 8}, r.angle, 1, 1);
        // Corner (1, 1) belongs to the destination rect but lies outside the centred 4 x 4
        // picture. The plain copy clears its alpha, while a rotated picture doesn't reach it and
        // leaves 255.
        EXPECT_EQ(d->alphaPage->bits[At(d->alphaPage, 1, 1)] == 0, r.plain) << r.angle;
        if (r.plain) {
            // Placed at 1 + (8 - 4 + 1) / 2 = 3.
            for (int y = 0; y < 4; ++y)
                EXPECT_EQ(0, std::memcmp(&d->bits[At(d, 3, 3 + y)], &s->bits[At(s, 0, y)], 12)) << r.angle;
            EXPECT_EQ(d->alphaPage->bits[At(d->alphaPage, 0, 0)], 255);
            // The rect covers 1 to 8 on both axes, so (8, 8) is its last pixel, and (0, 0) and (9,
            // 9) lie just outside.
            EXPECT_EQ(d->alphaPage->bits[At(d->alphaPage, 8, 8)], 0);
            EXPECT_EQ(d->alphaPage->bits[At(d->alphaPage, 9, 9)], 255);
        }
        FreeAllPages();
    }
}

// Right angles and mirrors against the direct integer mapping about the
// centres: destination (x, y) shows source (scx + a (x - dcx) + b (y - dcy),
// scy + c (x - dcx) + e (y - dcy)) when that lies inside the source rect.
TEST_F(ModifyTest, RightAnglesAndMirrors) {
    // a, b, c and e are the inverse mapping, from destination offset to source offset. For 90
    // degrees the pixel one to the right of the destination centre shows source (scx, scy - 1),
    // the one above the source centre.
    struct Row {
        const char* name;
        double angle, xs, ys;
        int a, b, c, e;
    } rows[] = {
        {"mirror x", 0, -1, 1, -1, 0, 0, 1},   {"mirror y", 0, 1, -1, 1, 0, 0, -1},
        {"both mirrors", 0, -1, -1, -1, 0, 0, -1}, {"90", 90, 1, 1, 0, 1, -1, 0},
        {"180", 180, 1, 1, -1, 0, 0, -1},       {"270", 270, 1, 1, 0, -1, 1, 0},
        {"-90", -90, 1, 1, 0, -1, 1, 0},
    };
    // The third pair hangs over both pages: on the 9 x 7 source its rect clips to columns 0 to 6
    // and rows 0 to 6, on the 12 x 11 destination to columns 0 to 10 and rows 1 to 10.
    struct Geometry {
        TRect sr, dr;
    } geometries[] = {
        {{0, 0, 7, 5}, {0, 0, 9, 9}}, {{2, 1, 6, 6}, {3, 2, 8, 7}}, {{-2, -1, 9, 8}, {-3, 1, 14, 12}},
    };
    for (int bits : {24, 8}) {
        for (const Row& r : rows) {
            for (const Geometry& g : geometries) {
                TPage* s = Scrambled(bits, 9, 7, 4);
                s->alphaPage = Scrambled(8, 9, 7, 5);
                TPage* d = Scrambled(bits, 12, 11, 6);
                d->alphaPage = Scrambled(8, 12, 11, 7);
                std::vector<uint8_t> want = Bytes(d), want_alpha = Bytes(d->alphaPage);
                TRect c = g.sr;
                ClipRect(s, &c);
                TRect dc = g.dr;
                ClipRect(d, &dc);
                // The centres come from the unclipped rects. Taking them after clipping would
                // shift the picture whenever a rect hangs over its page: the third source rect has
                // its centre column at -2 + 9 / 2 = 2, but clipped it would be 3.
                int scx = g.sr.x + g.sr.w / 2, scy = g.sr.y + g.sr.h / 2;
                int dcx = g.dr.x + g.dr.w / 2, dcy = g.dr.y + g.dr.h / 2;
                int bpp = s->BytesPerPixel();
                for (int y = dc.y; y < dc.y + dc.h; ++y)
                    for (int x = dc.x; x < dc.x + dc.w; ++x) {
                        // In the first geometry scx is 3 and dcx is 4, so mirror x sends
                        // destination column 1 to source 6 and column 7 to source 0. Column 0
                        // would need source 7, outside the rect, and keeps its old bytes.
                        int sx = scx + r.a * (x - dcx) + r.b * (y - dcy), sy = scy + r.c * (x - dcx) + r.e * (y - dcy);
                        if (!pixeltest::Inside(c, sx, sy)) continue;
                        std::memcpy(&want[At(d, x, y)], &s->bits[At(s, sx, sy)], static_cast<size_t>(bpp));
                        want_alpha[At(d->alphaPage, x, y)] = s->alphaPage->bits[At(s->alphaPage, sx, sy)];
                    }
                GrpModifyCopy(s, g.sr, d, g.dr, r.angle, r.xs, r.ys);
                EXPECT_EQ(Bytes(d), want) << r.name << " " << bits << " " << g.sr.x;
                EXPECT_EQ(Bytes(d->alphaPage), want_alpha) << r.name << " " << bits << " " << g.sr.x;
                FreeAllPages();
            }
        }
    }
}

TEST_F(ModifyTest, RotationWithoutSourceAlphaMakesWrittenPixelsOpaque) {
    TPage* s = Scrambled(24, 5, 5, 1);
    TPage* d = CreatePage24(9, 9, 0);
    d->alphaPage = CreatePage8(9, 9, 0);
    std::memset(d->alphaPage->bits, 200, static_cast<size_t>(d->alphaPage->stride) * 9);
    GrpModifyCopy(s, TRect{0, 0, 5, 5}, d, TRect{0, 0, 9, 9}, 90, 1, 1);
    // The centre shows source pixel (2, 2) and turns opaque. The corner is out of reach of the 5 x
    // 5 picture and keeps 200.
    EXPECT_EQ(d->alphaPage->bits[At(d->alphaPage, 4, 4)], 0);
    EXPECT_EQ(d->alphaPage->bits[At(d->alphaPage, 0, 0)], 200);
}

TEST_F(ModifyTest, SmoothScaleAtOneWritesAllButTheLastRowAndColumn) {
    for (int bits : {24, 8}) {
        TPage* s = Scrambled(bits, 10, 10, 8);
        TPage* d = Scrambled(bits, 10, 10, 9);
        std::vector<uint8_t> want = Bytes(d);
        int bpp = s->BytesPerPixel();
        // Nine pixels of nine rows are expected to arrive unmixed; the tenth column and row keep
        // the destination's own noise.
        for (int y = 0; y < 9; ++y) std::memcpy(&want[At(d, 0, y)], &s->bits[At(s, 0, y)], static_cast<size_t>(9 * bpp));
        HQGrpModifyCopy(s, TRect{0, 0, 10, 10}, d, TRect{0, 0, 10, 10}, 1, 1);
        EXPECT_EQ(Bytes(d), want) << bits;
    }
}

TEST_F(ModifyTest, SmoothScaleArithmetic) {
    // A row 0, 100, 200 doubled: the samples fall at a quarter and three
    // quarters between pixels, and the first two columns and rows map before
    // the source's first pixel centre.
    TPage* s = CreatePage8(3, 3, 0);
    for (int y = 0; y < 3; ++y) s->bits[At(s, 0, y)] = 0, s->bits[At(s, 1, y)] = 100, s->bits[At(s, 2, y)] = 200;
    TPage* d = CreatePage8(6, 6, 0);
    std::memset(d->bits, 7, static_cast<size_t>(d->stride) * 6);
    HQGrpModifyCopy(s, TRect{0, 0, 3, 3}, d, TRect{0, 0, 6, 6}, 2, 2);
    for (int y = 0; y < 6; ++y) {
        std::vector<int> row(d->bits + At(d, 0, y), d->bits + At(d, 0, y) + 6);
        // Column 2 lies a quarter of the way from 0 to 100, giving 25, and column 3 three
        // quarters, giving 75. Columns 4 and 5 repeat this between 100 and 200. The filler 7 marks
        // what was never written.
        if (y < 2) EXPECT_EQ(row, (std::vector<int>{7, 7, 7, 7, 7, 7})) << y;
        else EXPECT_EQ(row, (std::vector<int>{7, 7, 25, 75, 125, 175})) << y;
    }
    // A vertical ramp: rows 0, 100, 200 at three quarters' weight, v = 192:
    // ((193 lower + 64 upper) >> 8).
    TPage* v = CreatePage8(3, 3, 0);
    for (int y = 0; y < 3; ++y) std::memset(v->Row(y), 100 * y, 3);
    std::memset(d->bits, 7, static_cast<size_t>(d->stride) * 6);
    HQGrpModifyCopy(v, TRect{0, 0, 3, 3}, d, TRect{0, 0, 6, 6}, 2, 2);
    // The two factors add up to 257: 65 * 100 = 6500 shifts to 25, and below, 193 * 200 + 64 * 100
    // = 45000 shifts to 175, the same results as in the horizontal case.
    EXPECT_EQ(d->bits[At(d, 2, 2)], (65 * 100 + 192 * 0) >> 8);
    EXPECT_EQ(d->bits[At(d, 2, 3)], (193 * 100 + 64 * 0) >> 8);
    EXPECT_EQ(d->bits[At(d, 2, 4)], (65 * 200 + 192 * 100) >> 8);
    EXPECT_EQ(d->bits[At(d, 2, 5)], (193 * 200 + 64 * 100) >> 8);
}

TEST_F(ModifyTest, ConstantColourStaysConstant) {
    for (double scale : {0.37, 0.5, 1.0, 1.3, 2.0, 3.7}) {
        TPage* s = CreatePage24(50, 40, 0);
        // All three channels are nonzero, so a black pixel can only be one the scaler left alone.
        // The colour survives because the weights add up to 257: 257 * 128 = 32896 shifts back to
        // 128, whereas a sum of 255 would give 127.
        GrpFillRect(s, TRect{0, 0, 50, 40}, 0x00FF8001);
        TPage* d = CreatePage24(200, 160, 0);
        HQGrpModifyCopy(s, TRect{0, 0, 50, 40}, d, TRect{0, 0, 200, 160}, scale, scale);
        int written = 0;
        for (int y = 0; y < 160; ++y)
            for (int x = 0; x < 200; ++x) {
                const uint8_t* px = &d->bits[At(d, x, y)];
                if (px[0] == 0 && px[1] == 0 && px[2] == 0) continue;
                ++written;
                ASSERT_EQ(px[0], 0xFF);
                ASSERT_EQ(px[1], 0x80);
                ASSERT_EQ(px[2], 0x01);
            }
        // Without this a scaler that drew nothing would pass, as the loop skips black pixels.
        EXPECT_GT(written, 0) << scale;
        FreeAllPages();
    }
}

TEST_F(ModifyTest, BandCounts) {
    // Below 100 in the first argument there is one band whatever the second says. From 100 on,
    // these cases give the largest power of two not above the second argument: 7 gives 4 and 3
    // gives 2.
    EXPECT_EQ(ScalerBandCount(99, 16), 1);
    EXPECT_EQ(ScalerBandCount(100, 4), 4);
    EXPECT_EQ(ScalerBandCount(100, 8), 8);
    EXPECT_EQ(ScalerBandCount(100, 7), 4);
    EXPECT_EQ(ScalerBandCount(100, 3), 2);
    EXPECT_EQ(ScalerBandCount(100, 2), 2);
    EXPECT_EQ(ScalerBandCount(500, 1), 1);
}

TEST_F(ModifyTest, EveryBandSplitGivesTheSameBytes) {
    // The scales enlarge, shrink and keep the size, and some destination rects reach past the 260
    // x 200 page, so bands are also cut from clipped rects.
    struct Row {
        int bits;
        double xs, ys;
        TRect sr, dr;
    } rows[] = {
        {24, 1.457, 1.51, {3, 2, 180, 140}, {-7, 5, 270, 215}},
        {24, 0.61, 0.7, {0, 0, 200, 150}, {10, 10, 123, 107}},
        {8, 2.0, 1.0, {0, 0, 200, 150}, {0, 0, 300, 150}},
        {24, 1.0, 1.0, {0, 0, 200, 150}, {0, 0, 200, 150}},
        {24, 1.0, 3.0, {1, 1, 198, 120}, {0, -40, 230, 300}},
    };
    for (const Row& r : rows) {
        TPage* s = Scrambled(r.bits, 200, 150, 21);
        std::vector<uint8_t> one;
        // One band must come first, since its result is the reference for the others. 300 is more
        // than the page's 200 rows, so there can't be a row for each band.
        for (int bands : {1, 2, 4, 8, 300}) {
            // The same seed each time gives equal starting bytes, so pixels that no band writes
            // compare equal too.
            TPage* d = Scrambled(r.bits, 260, 200, 22);
            HQGrpModifyCopyInBands(s, r.sr, d, r.dr, r.xs, r.ys, bands);
            if (bands == 1) one = Bytes(d);
            else EXPECT_EQ(Bytes(d), one) << bands << " bands, scale " << r.xs;
            FreePage(d, 1);
        }
    }
}

TEST_F(ModifyTest, HostileScalesStayInsideThePages) {
    const double scales[] = {0.0021, -0.0021, 1e-300, 1e300, -1e300, 0.5, 7919.0, std::numeric_limits<double>::infinity()};
    // These rects strain integer edges: INT_MAX - 10 plus 10 just fits in an int, while 5 plus
    // INT_MAX doesn't.
    const TRect rects[] = {{0, 0, 30, 20}, {-2000000000, -5, 2100000000, 40}, {INT_MAX - 10, 0, 10, 10}, {5, 5, INT_MAX, INT_MAX}};
    for (double xs : scales)
        for (double ys : {0.0021, 1.0, 1e300})
            for (const TRect& sr : rects)
                for (const TRect& dr : rects)
                    for (double angle : {0.0, 33.0}) {
                        TPage* s = Scrambled(24, 30, 20, 1);
                        TPage* d = Scrambled(24, 25, 15, 2);
                        std::vector<uint8_t> before = Bytes(d);
                        GrpModifyCopy(s, sr, d, dr, angle, xs, ys);
                        TRect dc = dr;
                        ClipRect(d, &dc);
                        // Only the bounds are checked, not what gets drawn: a call may draw
                        // nothing, but bytes outside the clipped rect must not change.
                        for (size_t off : pixeltest::OutsideBytes(d, dc)) ASSERT_EQ(d->bits[off], before[off]);
                        FreeAllPages();
                    }
}

TEST_F(ModifyTest, PlainCopyOfALargerSourceStaysInTheDestinationRect) {
    TPage* s = Scrambled(24, 10, 10, 1);
    TPage* d = Scrambled(24, 10, 10, 2);
    std::vector<uint8_t> before = Bytes(d);
    GrpModifyCopy(s, TRect{0, 0, 10, 10}, d, TRect{2, 3, 4, 5}, 0, 1, 1);
    // Placed at 2 + (4 - 10 + 1) / 2 = 0 and 3 + (5 - 10 + 1) / 2 = 1, so
    // source (2, 2) lands on (2, 3).
    for (size_t off : pixeltest::OutsideBytes(d, TRect{2, 3, 4, 5})) ASSERT_EQ(d->bits[off], before[off]);
    for (int y = 0; y < 5; ++y) EXPECT_EQ(0, std::memcmp(&d->bits[At(d, 2, 3 + y)], &s->bits[At(s, 2, 2 + y)], 12));
}

TEST_F(ModifyTest, CanariesOutsideTheDestinationRect) {
    for (double angle : {0.0, 17.0, 90.0})
        for (double scale : {1.0, 0.75, 1.8, -1.2}) {
            TPage* s = Scrambled(24, 40, 30, 31);
            TPage* d = Scrambled(24, 50, 40, 32);
            std::vector<uint8_t> before = Bytes(d);
            // The rect leaves a margin on all four sides of the 50 x 40 page, so a write just past
            // any edge lands on bytes that are compared.
            TRect dr{5, 4, 30, 25};
            GrpModifyCopy(s, TRect{0, 0, 40, 30}, d, dr, angle, scale, scale);
            for (size_t off : pixeltest::OutsideBytes(d, dr)) ASSERT_EQ(d->bits[off], before[off]) << angle << " " << scale;
            FreeAllPages();
        }
}

}  // namespace
