// The glyph fill's row kernel: its vector form against its plain form (the
// definition) byte for byte, over masks that take each of the vector form's
// ways (kept, solid colour, weighed, and mixes of them within a row), widths
// with every tail length, and misaligned mask and pixel rows; the bytes
// beyond the row stay untouched.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "graphics/pages/ink_row.h"

using graphics::rows::InkRow;
using graphics::rows::InkRowPlain;
using graphics::rows::InkWeight;

namespace {

using MaskFn = std::function<uint8_t(int x, uint32_t noise)>;

struct MaskCase {
    const char* name;
    MaskFn mask;
};

// A mask function gets the column and a fresh noise word. Bytes 0 and 1 mean full ink, 254 and 255
// keep the pixel, and the rest are weighed. The ramp steps by 7, which is odd, so 256 columns in a
// row visit each byte value once; only width 257 is long enough for that.
const MaskCase kMasks[] = {
    {"all ink", [](int, uint32_t) -> uint8_t { return 0; }},
    {"all ink at 1", [](int, uint32_t) -> uint8_t { return 1; }},
    {"all kept", [](int, uint32_t) -> uint8_t { return 255; }},
    {"all kept at 254", [](int, uint32_t) -> uint8_t { return 254; }},
    {"ramp over every byte", [](int x, uint32_t) -> uint8_t { return static_cast<uint8_t>(x * 7 + 3); }},
    {"noise", [](int, uint32_t n) -> uint8_t { return static_cast<uint8_t>(n >> 16); }},
    {"edges 0 1 2 253 254 255", [](int x, uint32_t) -> uint8_t {
         static const uint8_t v[] = {0, 1, 2, 253, 254, 255};
         return v[x % 6];
     }},
    {"blocks of 16: kept, ink, weighed", [](int x, uint32_t n) -> uint8_t {
         // Columns 0 to 15 are kept, 16 to 31 inked, 32 to 47 weighed, then it repeats from 48, so
         // the wider rows switch between the three ways at multiples of 16.
         int block = (x / 16) % 3;
         return block == 0 ? 255 : block == 1 ? 0 : static_cast<uint8_t>(n >> 20);
     }},
    {"blocks shifted by 5", [](int x, uint32_t) -> uint8_t { return ((x + 5) / 16) % 2 ? 0 : 255; }},
    {"one weighed pixel in kept", [](int x, uint32_t) -> uint8_t { return x % 19 == 7 ? 128 : 255; }},
};

const int kColours[] = {0x000000, 0xFFFFFF, 0x00804020, 0x00123456, 0x00FF00FF};
// Widths sit on and beside multiples of 16, and 0 must leave the pixels as they were.
const int kWidths[] = {0, 1, 2, 3, 15, 16, 17, 31, 32, 33, 47, 48, 49, 64, 100, 257};

TEST(InkRow, WeightsFollowTheirDefinition) {
    for (int b = 0; b < 256; ++b) {
        // The ends snap: 1 gives 255 rather than 254, and 254 gives 0 rather than 1. Between them
        // 2 gives 253 and 253 gives 2.
        int want = b >= 254 ? 0 : b <= 1 ? 255 : 255 - b;
        EXPECT_EQ(InkWeight(b), want) << b;
    }
}

TEST(InkRow, VectorFormMatchesPlainForm) {
    constexpr int kGuard = 64;
    for (const MaskCase& mc : kMasks) {
        for (int colour : kColours) {
            const uint8_t ink[3] = {static_cast<uint8_t>(colour >> 16), static_cast<uint8_t>(colour >> 8),
                                    static_cast<uint8_t>(colour)};
            for (int w : kWidths) {
                for (int mask_offset = 0; mask_offset < 4; ++mask_offset) {
                    for (int pixel_offset = 0; pixel_offset < 4; ++pixel_offset) {
                        uint32_t noise = 12345u + static_cast<uint32_t>(w * 31 + mask_offset * 7 + pixel_offset);
                        // Mask bytes past the row stay 0, which is full ink, so a kernel that runs
                        // beyond w paints the guard pixels instead of passing unnoticed.
                        std::vector<uint8_t> mask(static_cast<size_t>(w) + mask_offset + kGuard);
                        for (int x = 0; x < w; ++x) {
                            noise = noise * 1103515245u + 12345u;
                            mask[mask_offset + x] = mc.mask(x, noise);
                        }
                        std::vector<uint8_t> plain(static_cast<size_t>(w) * 3 + pixel_offset + kGuard);
                        for (uint8_t& b : plain) {
                            noise = noise * 1103515245u + 12345u;
                            b = static_cast<uint8_t>(noise >> 16);
                        }
                        // Copied before either kernel runs, so both start from the same noise.
                        // Comparing the whole vectors then covers the bytes before pixel_offset
                        // and the guard as well as the row.
                        std::vector<uint8_t> vec = plain;
                        InkRowPlain(plain.data() + pixel_offset, mask.data() + mask_offset, ink, w);
                        InkRow(vec.data() + pixel_offset, mask.data() + mask_offset, ink, w);
                        ASSERT_EQ(vec, plain) << mc.name << ", colour " << std::hex << colour << std::dec << ", width "
                                              << w << ", mask offset " << mask_offset << ", pixel offset "
                                              << pixel_offset;
                    }
                }
            }
        }
    }
}

// The plain form itself, on single pixels: a kept pixel stays, an inked one
// becomes the colour, and a weighed one mixes by the formula.
TEST(InkRow, PlainFormOnSinglePixels) {
    struct Row {
        uint8_t mask, pixel, ink, want;
    };
    // With weight k a mixed pixel is ((256 - k) * pixel + (k + 1) * ink) >> 8. Mask 2 has k = 253:
    // 3 * 100 + 254 * 50 = 13000, which shifts down to 50. The factors add up to 257, and 257 *
    // 255 = 65535 still shifts to 255, so a byte can't overflow.
    const Row rows[] = {
        {255, 10, 200, 10}, {254, 10, 200, 10}, {0, 10, 200, 200}, {1, 10, 200, 200},
        {128, 0, 255, (128 * 0 + 128 * 255) >> 8}, {2, 100, 50, ((256 - 253) * 100 + 254 * 50) >> 8},
        {253, 100, 50, ((256 - 2) * 100 + 3 * 50) >> 8},
    };
    for (const Row& r : rows) {
        uint8_t px[3] = {r.pixel, r.pixel, r.pixel};
        const uint8_t ink[3] = {r.ink, r.ink, r.ink};
        InkRowPlain(px, &r.mask, ink, 1);
        for (uint8_t b : px) EXPECT_EQ(b, r.want) << int{r.mask} << " " << int{r.pixel} << " " << int{r.ink};
    }
}

}  // namespace
