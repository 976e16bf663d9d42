// Every copy, fill and blend against a plain per-pixel reference written
// from the formulas, over all (destination, source) byte pairs at the
// interesting levels and over many small rects whose surroundings must stay
// untouched.
#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "graphics/pages/pixels.h"
#include "tests/graphics/pixel_support.h"

using namespace graphics;
using pixeltest::At;
using pixeltest::Bytes;

namespace {

// One pixel as the reference sees it: the source pixel (3 bytes, or an index
// and its palette colour), its alpha, the destination pixel and its alpha.
struct Px {
    uint8_t s[3];      // blue, green, red (through the palette for 8-bit)
    uint8_t index;     // the 8-bit source byte
    int sa;            // source alpha or -1
    // Points into the expected bytes, not into the page, so a formula changes the expectation in
    // place.
    uint8_t* d;        // 3 bytes, or 1 for an 8-bit destination
    uint8_t* da;       // destination alpha or null
};

using Ref = std::function<void(Px&, int level)>;
using Run = std::function<void(TPage*, const TRect&, TPage*, const TRect&, int level)>;

// Takes 64-bit values so that callers can form 255 - a or a + 1 for a level of INT_MIN or INT_MAX
// without signed overflow.
int Clamp(int64_t v, int64_t lo, int64_t hi) { return static_cast<int>(std::clamp(v, lo, hi)); }

// Byte formulas, each straight from its definition.
int RefBlend(int d, int s, int a) {
    // The weights a + 1 and 256 - a add up to 257, so 255 over 255 gives 65535 >> 8 = 255 and
    // still fits a byte. Level 0 gives exactly s and level 255 exactly d, because the other term
    // is below 256 and shifts away.
    a = Clamp(a, 0, 255);
    return ((a + 1) * d + (256 - a) * s) >> 8;
}
int RefAdd(int d, int s, int a) {
    if (a == 255) return d;
    // Level 0 is the one level that adds the whole source: level -1 clamps k to 255, and a source
    // of 255 then adds 65025 >> 8 = 254.
    if (a == 0) return std::min(255, d + s);
    int k = Clamp(255 - int64_t{a}, 0, 255);
    return std::min(255, d + ((k * s) >> 8));
}
int RefMultiply(int d, int s, int a) {
    // m stays within 1 to 256, so levels from 255 up give k = 0 and keep d, while negative levels
    // act like level 0.
    int m = Clamp(int64_t{a} + 1, 1, 256), k = 256 - m;
    return (m * d + k * ((d * (s + 1)) >> 8)) >> 8;
}
int RefLighten(int d, int s, int a) {
    // A negative level leaves d alone here, unlike in RefAdd and RefMultiply. Without this return,
    // 256 - a would become a weight above 256.
    if (a == 255 || a < 0) return d;
    if (a == 0) return std::max(d, s);
    a = std::min(a, 256);
    return (a * d + (256 - a) * std::max(d, s)) >> 8;
}

// Applies a byte formula to a pixel in place. One channel means an 8-bit destination, which is fed
// the raw index; otherwise the source colours are used, already looked up in the palette.
Ref Bytewise(int (*f)(int, int, int), int channels) {
    return [f, channels](Px& p, int a) {
        for (int c = 0; c < channels; ++c) p.d[c] = static_cast<uint8_t>(f(p.d[c], channels == 1 ? p.index : p.s[c], a));
    };
}

// Pairs an operation with its reference. The depths and alpha flags tell MakePages what to create,
// and the name is more than a label: Expect and both tests match on it to treat the masked fills
// apart.
struct Case {
    const char* name;
    int sbits, dbits;
    bool salpha, dalpha;
    Run run;
    Ref ref;
};

std::vector<Case> Cases() {
    std::vector<Case> cases;
    auto copy_level = [](void (*f)(const TPage*, const TRect&, TPage*, const TRect&, int)) {
        return [f](TPage* sp, const TRect& sr, TPage* dp, const TRect& dr, int a) { f(sp, sr, dp, dr, a); };
    };
    cases.push_back({"copy 24", 24, 24, false, false,
                     [](TPage* sp, const TRect& sr, TPage* dp, const TRect& dr, int) { GrpCopy(sp, sr, dp, dr); },
                     [](Px& p, int) { std::memcpy(p.d, p.s, 3); }});
    cases.push_back({"copy 8", 8, 8, false, false,
                     [](TPage* sp, const TRect& sr, TPage* dp, const TRect& dr, int) { GrpCopy(sp, sr, dp, dr); },
                     [](Px& p, int) { p.d[0] = p.index; }});
    cases.push_back({"copy 8 to 24", 8, 24, false, false,
                     [](TPage* sp, const TRect& sr, TPage* dp, const TRect& dr, int) { GrpCopy(sp, sr, dp, dr); },
                     [](Px& p, int) { std::memcpy(p.d, p.s, 3); }});
    cases.push_back({"copy 24 to 8 does nothing", 24, 8, false, false,
                     [](TPage* sp, const TRect& sr, TPage* dp, const TRect& dr, int) { GrpCopy(sp, sr, dp, dr); },
                     [](Px&, int) {}});
    cases.push_back({"blend 24", 24, 24, false, false, copy_level(GrpBlendCopy), Bytewise(RefBlend, 3)});
    cases.push_back({"blend 8", 8, 8, false, false, copy_level(GrpBlendCopy), Bytewise(RefBlend, 1)});
    cases.push_back({"blend 8 to 24", 8, 24, false, false, copy_level(GrpBlendCopy), [](Px& p, int a) {
                         a = Clamp(a, 0, 255);
                         // The two products are shifted separately, not as one sum as in RefBlend,
                         // so rounding can lose one: d = s = 1 at level 127 gives 0 + 0 here, but
                         // 257 >> 8 = 1 there.
                         for (int c = 0; c < 3; ++c)
                             p.d[c] = static_cast<uint8_t>(((p.d[c] * (a + 1)) >> 8) + ((p.s[c] * (256 - a)) >> 8));
                     }});
    cases.push_back({"blend 24 to 8 does nothing", 24, 8, false, false, copy_level(GrpBlendCopy), [](Px&, int) {}});
    cases.push_back({"add", 24, 24, false, false, copy_level(GrpAddCopy), Bytewise(RefAdd, 3)});
    cases.push_back({"multiply", 24, 24, false, false, copy_level(GrpMultiplyCopy), Bytewise(RefMultiply, 3)});
    cases.push_back({"lighten", 24, 24, false, false, copy_level(GrpLightenCopy), Bytewise(RefLighten, 3)});
    cases.push_back({"add onto 8 does nothing", 8, 8, false, false, copy_level(GrpAddCopy), [](Px&, int) {}});
    cases.push_back({"multiply onto 8 does nothing", 8, 8, false, false, copy_level(GrpMultiplyCopy), [](Px&, int) {}});
    cases.push_back({"lighten 8 to 24 does nothing", 8, 24, false, false, copy_level(GrpLightenCopy), [](Px&, int) {}});
    cases.push_back({"mul 8", 8, 8, false, false,
                     [](TPage* sp, const TRect& sr, TPage* dp, const TRect& dr, int) { GrpMulCopy(sp, sr, dp, dr); },
                     [](Px& p, int) { p.d[0] = static_cast<uint8_t>((p.d[0] * (p.index + 1)) >> 8); }});
    cases.push_back({"reverse mul 8", 8, 8, false, false,
                     [](TPage* sp, const TRect& sr, TPage* dp, const TRect& dr, int) { GrpRevMulCopy(sp, sr, dp, dr); },
                     [](Px& p, int) {
                         // Multiplies the inverted bytes, so index 0 keeps the destination and 255
                         // gives 255. For 100 and index 128, 155 * 128 >> 8 is 77 and the result
                         // is 178.
                         p.d[0] = static_cast<uint8_t>(255 - (((255 - p.d[0]) * (256 - p.index)) >> 8));
                     }});
    // Colour and destination alpha are handled apart: a level of 255 or more leaves the colour
    // alone, yet the alpha is still scaled at the end.
    auto through = [](Px& p, int level) {
        if (level < 255) {
            // This is the destination's weight out of 257. Source alpha 100 at level 27 gives 128,
            // so a byte of 200 under a source byte of 0 becomes 25600 >> 8 = 100.
            int64_t s = p.sa + int64_t{level} + 1;
            // Up to 2, which takes in very negative levels, the source is copied whole; from 255
            // on the colour stays. The mix therefore runs only for weights 3 to 254.
            if (s <= 2) {
                std::memcpy(p.d, p.s, 3);
            } else if (s < 255) {
                for (int c = 0; c < 3; ++c)
                    p.d[c] = static_cast<uint8_t>((s * p.d[c] + (257 - s) * p.s[c]) >> 8);
            }
        }
        if (p.da) *p.da = static_cast<uint8_t>((*p.da * (p.sa + 1)) >> 8);
    };
    cases.push_back({"through alpha 24", 24, 24, true, false, copy_level(GrpCopyThroughAlpha), through});
    cases.push_back({"through alpha 24, destination alpha", 24, 24, true, true, copy_level(GrpCopyThroughAlpha), through});
    cases.push_back({"through alpha 8 to 24", 8, 24, true, true, copy_level(GrpCopyThroughAlpha), through});
    cases.push_back({"through alpha without alpha does nothing", 24, 24, false, true, copy_level(GrpCopyThroughAlpha),
                     [](Px&, int) {}});
    cases.push_back({"through alpha onto 8 does nothing", 8, 8, true, true, copy_level(GrpCopyThroughAlpha),
                     [](Px&, int) {}});
    // The level is the colour here; the mask is the 8-bit source.
    auto masked = [](Px& p, int colour) {
        // The bytes are stored blue, green, red, so blue comes from bits 16 to 23 and red from the
        // low byte. The top byte is dropped.
        uint8_t c[3] = {static_cast<uint8_t>(colour >> 16), static_cast<uint8_t>(colour >> 8), static_cast<uint8_t>(colour)};
        int b = p.index;
        // A low mask byte means more colour. The cut-offs are needed for exact ends: at b = 254
        // the mix would turn a 0 under a colour byte of 255 into 510 >> 8 = 1.
        if (b <= 1) {
            std::memcpy(p.d, c, 3);
        } else if (b < 254) {
            for (int i = 0; i < 3; ++i) p.d[i] = static_cast<uint8_t>(((256 - b) * c[i] + (b + 1) * p.d[i]) >> 8);
        }
        if (p.da) *p.da = static_cast<uint8_t>((*p.da * (b + 1)) >> 8);
    };
    cases.push_back({"fill masked", 8, 24, false, true, copy_level(GrpFillMasked), masked});
    cases.push_back({"fill masked without alpha", 8, 24, false, false, copy_level(GrpFillMasked), masked});
    cases.push_back({"fill masked onto 8 does nothing", 8, 8, false, true, copy_level(GrpFillMasked), [](Px&, int) {}});
    return cases;
}

struct Pages {
    TPage* sp;
    TPage* dp;
};

Pages MakePages(const Case& c, int sw, int sh, int dw, int dh) {
    TPage* sp = c.sbits == 8 ? CreatePage8(sw, sh, 0) : CreatePage24(sw, sh, 0);
    TPage* dp = c.dbits == 8 ? CreatePage8(dw, dh, 0) : CreatePage24(dw, dh, 0);
    if (c.salpha) sp->alphaPage = CreatePage8(sw, sh, 0);
    if (c.dalpha) dp->alphaPage = CreatePage8(dw, dh, 0);
    // Each channel takes 256 different values, as 7 is odd and an exclusive-or loses nothing, so a
    // wrong index shows in all three.
    if (sp->palette) {
        // A palette that is not grey, so a missed lookup shows.
        for (int i = 0; i < 256; ++i) sp->palette[i] = RgbQuad{uint8_t(255 - i), uint8_t(i * 7), uint8_t(i ^ 0x5A), 0};
    }
    return {sp, dp};
}

// The expected destination (and destination alpha) bytes after the case runs.
void Expect(const Case& c, Pages pg, TRect sr, TRect dr, int level, const std::vector<uint8_t>& before,
            const std::vector<uint8_t>& alpha_before, const std::string& what) {
    std::vector<uint8_t> want = before, want_alpha = alpha_before;
    // Zero means some area is left. The rectangles are this function's own copies, trimmed by the
    // call, and from here on sr gives the size for both pages.
    if (!ClipRectPair(pg.sp, &sr, pg.dp, &dr)) {
        TPage* sa = pg.sp->alphaPage;
        for (int y = 0; y < sr.h; ++y)
            for (int x = 0; x < sr.w; ++x) {
                Px p{};
                int sx = sr.x + x, sy = sr.y + y;
                if (pg.sp->is8bit) {
                    p.index = pg.sp->bits[At(pg.sp, sx, sy)];
                    const RgbQuad& q = pg.sp->palette[p.index];
                    p.s[0] = q.blue, p.s[1] = q.green, p.s[2] = q.red;
                } else {
                    std::memcpy(p.s, &pg.sp->bits[At(pg.sp, sx, sy)], 3);
                    p.index = p.s[0];
                }
                p.sa = sa ? sa->bits[At(sa, sx, sy)] : -1;
                p.d = &want[At(pg.dp, dr.x + x, dr.y + y)];
                p.da = pg.dp->alphaPage && sa ? &want_alpha[At(pg.dp->alphaPage, dr.x + x, dr.y + y)] : nullptr;
                // The masked fills use the source page itself as the mask, so they scale
                // destination alpha without a source alpha page. The other cases need alpha on
                // both pages.
                if (c.name == std::string("fill masked") || c.name == std::string("fill masked without alpha"))
                    p.da = pg.dp->alphaPage ? &want_alpha[At(pg.dp->alphaPage, dr.x + x, dr.y + y)] : nullptr;
                c.ref(p, level);
            }
    }
    // A failed ASSERT returns from this function only, so the calling test still frees the pages
    // and goes on.
    ASSERT_EQ(Bytes(pg.dp), want) << c.name << " " << what;
    if (pg.dp->alphaPage) ASSERT_EQ(Bytes(pg.dp->alphaPage), want_alpha) << c.name << " alpha " << what;
}

const int kLevels[] = {0, 1, 2, 127, 128, 253, 254, 255, -1, 256, -1000, INT_MIN, INT_MAX};

TEST(PixelOps, EveryBytePairAtEveryLevel) {
    for (const Case& c : Cases()) {
        for (int level : kLevels) {
            // For the masked fills the level becomes a colour near 0x345678. The sum is unsigned
            // because adding INT_MAX as an int would overflow.
            if (std::string(c.name).find("fill masked") != std::string::npos) level = static_cast<int>(0x00345678u + static_cast<uint32_t>(level));
            Pages pg = MakePages(c, 256, 256, 256, 256);
            for (int y = 0; y < 256; ++y)
                for (int x = 0; x < 256; ++x) {
                    // Source bytes grow along x and destination bytes along y, so each channel
                    // meets every pair once. Pixel (10, 20) of two 24-bit pages has source 10, 95,
                    // 180 and destination 20, 57, 94; the offsets make swapped channels show.
                    for (int ch = 0; ch < pg.sp->BytesPerPixel(); ++ch) pg.sp->bits[At(pg.sp, x, y, ch)] = uint8_t(x + 85 * ch);
                    for (int ch = 0; ch < pg.dp->BytesPerPixel(); ++ch) pg.dp->bits[At(pg.dp, x, y, ch)] = uint8_t(y + 37 * ch);
                    // As 7 is odd, each source byte and each destination byte meets all 256 alpha
                    // values.
                    if (pg.sp->alphaPage) pg.sp->alphaPage->bits[At(pg.sp->alphaPage, x, y)] = uint8_t(x * 7 + y);
                    if (pg.dp->alphaPage) pg.dp->alphaPage->bits[At(pg.dp->alphaPage, x, y)] = uint8_t(y * 5 + x);
                }
            std::vector<uint8_t> before = Bytes(pg.dp), alpha_before;
            if (pg.dp->alphaPage) alpha_before = Bytes(pg.dp->alphaPage);
            TRect r{0, 0, 256, 256};
            c.run(pg.sp, r, pg.dp, r, level);
            Expect(c, pg, r, r, level, before, alpha_before, "level " + std::to_string(level));
            FreeAllPages();
        }
    }
}

// Small rects at every alignment, partly outside the pages, on scrambled
// pages: the vector paths and their tails, and nothing outside the rect.
TEST(PixelOps, SmallRectsLeaveTheirSurroundings) {
    // The seed is fixed and carries on from case to case, so runs repeat exactly, but adding a
    // case or changing the trial count alters the pages of the cases after it.
    uint32_t seed = 1;
    for (const Case& c : Cases()) {
        for (int trial = 0; trial < 60; ++trial) {
            seed = seed * 69069u + 1;
            int sw = 1 + (seed >> 8) % 40, sh = 1 + (seed >> 16) % 6;
            seed = seed * 69069u + 1;
            int dw = 1 + (seed >> 8) % 40, dh = 1 + (seed >> 16) % 6;
            Pages pg = MakePages(c, sw, sh, dw, dh);
            pixeltest::Scramble(pg.sp, seed + 1);
            pixeltest::Scramble(pg.dp, seed + 2);
            if (pg.sp->alphaPage) pixeltest::Scramble(pg.sp->alphaPage, seed + 3);
            if (pg.dp->alphaPage) pixeltest::Scramble(pg.dp->alphaPage, seed + 4);
            seed = seed * 69069u + 1;
            // Gives x from -3 to 4, y from -1 to 2, width 0 to 43 and height 0 to 6, so rectangles
            // can be empty or stick out on either side. The shifted seed fits in 24 bits, so no
            // remainder is negative.
            TRect sr{int(seed >> 8) % 8 - 3, int(seed >> 12) % 4 - 1, int(seed >> 16) % 44, int(seed >> 24) % 7};
            seed = seed * 69069u + 1;
            TRect dr{int(seed >> 8) % 10 - 3, int(seed >> 12) % 4 - 1, 0, 0};
            int level = kLevels[(seed >> 16) % std::size(kLevels)];
            if (std::string(c.name).find("fill masked") != std::string::npos) level = int(seed);
            std::vector<uint8_t> before = Bytes(pg.dp), alpha_before;
            if (pg.dp->alphaPage) alpha_before = Bytes(pg.dp->alphaPage);
            c.run(pg.sp, sr, pg.dp, dr, level);
            Expect(c, pg, sr, dr, level, before, alpha_before, "trial " + std::to_string(trial));
            FreeAllPages();
        }
    }
}

}  // namespace
