// Rotation, scale tables, the transform's work page and the smooth
// cross-fade, on the fake clock; pixels against direct GrpModifyCopy,
// GrpCopy and GrpBlendCopy calls.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/vm/command_index.h"
#include "graphics/pages/modify.h"
#include "graphics/pages/pixels.h"
#include "graphics/sprites/sprite_texts.h"
#include "tests/graphics/pixel_support.h"
#include "tests/graphics/sprites/sprite_timing_fixture.h"

using namespace graphics;
using namespace spritetest;

namespace {

// Drives rotation, scaling and smooth frame changes through script commands and compares the
// resulting pages byte by byte with pictures drawn by direct calls. UpdateSprite advances the
// angle and scales and builds the two helper pages: transform.work for the rotated or scaled
// picture and smooth.work for the cross-fade. ComposeFrame then draws those pages to the front
// page. A transform.stamp of 0 means the work page has to be rebuilt, and commands or source
// changes reset it to 0. Tests therefore update before looking at a page and mark the front page
// dirty where a fresh composition is needed.
constexpr uint32_t kSetSmooth = 0x3f34d519, kRotate = 0x661afb43, kXDefine = 0x01b4517c, kXSet = 0x3b1d5537,
                   kYDefine = 0x6f384a3d, kYSet = 0xba383010, kXGet = 0xe76f8a65, kYGet = 0x42e41a6b;

// The pixel bytes of every row, without the padding.
std::vector<uint8_t> Pixels(const TPage* p) {
    // Rows are copied one at a time because the stride may exceed width times bytes per pixel, and
    // the bytes in between need not agree on two equal pictures.
    std::vector<uint8_t> out;
    for (int y = 0; y < p->height; ++y) out.insert(out.end(), p->Row(y), p->Row(y) + p->width * p->BytesPerPixel());
    return out;
}

// A client of 320 x 240 (cells of 20 x 36) and a front page of its size.
class SpriteTransformTest : public SpriteTimingTest {
public:
    // The base fixture runs first, as it sets up the clock and a front page of its own, which is
    // replaced here. The grid is made last, when the client size and the page it belongs to are
    // both in place.
    void SetUp() override {
        SpriteTimingTest::SetUp();
        Definitions("CLIENT_WIDTH 320\nCLIENT_HEIGHT 240\n");
        FreeUnusedDirtyGrids();
        front = CreatePage24(320, 240, 1);
        SetFrontPage(front);
        CreateFrontPageGrid(1);
    }
    // A handler returns a float as its bit pattern in an int32, so the bits are reinterpreted; a
    // numeric conversion would turn 1.0 into 1065353216.
    static float AsFloat(int32_t result) { return engine::BitsToFloat(static_cast<uint32_t>(result)); }
    // A patterned 24-bit source of w x h.
    static TPage* Source(int w, int h, int seed = 1) {
        TPage* p = CreatePage24(w, h, 0);
        pixeltest::Scramble(p, static_cast<uint32_t>(seed));
        return p;
    }
    // Sets the position directly, without a move command, so nothing is pending when the first
    // update runs. For such a sprite the position is the centre of its picture, not the top left
    // corner.
    TSprite* Transformed(TPage* source, int x, int y) {
        TSprite* s = Sprite(Call(kSpriteCreateModify, {P(source)}));
        s->x = x, s->y = y;
        return s;
    }
};

TEST_F(SpriteTransformTest, EveryAnimationCommandHasItsHandler) {
    int seen = 0;
    for (size_t k = 0; k < engine::kCommandIndexSize; ++k) {
        const engine::TCommandInfo& c = engine::kCommandIndex[k];
        // Compared by content through std::string, since equal literals need not have equal
        // addresses.
        if (std::string(c.family) != "sprite animation") continue;
        ++seen;
        const engine::TBuiltinEntry* e = engine::FindBuiltin(c.id);
        ASSERT_NE(e, nullptr) << c.name;
        EXPECT_EQ(e->kind, c.kind) << c.name;
        EXPECT_STREQ(e->name, c.name);
    }
    // Without a fixed count the test would also pass if the family name matched nothing and the
    // loop checked no command.
    EXPECT_EQ(seen, 22);
}

TEST_F(SpriteTransformTest, Rotation) {
    TPage* page = Source(10, 10);
    TSprite* s = Transformed(page, 100, 100);
    At(0);
    // The arguments are the angle, the duration and a repeat flag. When repeating, a finished turn
    // starts the next from where it ended, so after two periods the angle is 180 and the state 2,
    // still running.
    Call(kRotate, {Sp(s), F(90.0f), I(1000), I(1)});
    EXPECT_EQ(s->transform.on, 1);
    At(1000);
    UpdateSprite(s);
    EXPECT_FLOAT_EQ(s->rotation.current, 90.0f);
    At(2000);
    UpdateSprite(s);
    EXPECT_FLOAT_EQ(s->rotation.current, 180.0f) << "repeating: the same rate";
    EXPECT_EQ(s->rotation.state, 2);
    // Once: stops at the angle.
    Call(kRotate, {Sp(s), F(270.0f), I(1000)});
    At(2500);
    UpdateSprite(s);
    EXPECT_FLOAT_EQ(s->rotation.current, 225.0f);
    At(3500);
    UpdateSprite(s);
    EXPECT_FLOAT_EQ(s->rotation.current, 270.0f);
    EXPECT_EQ(s->rotation.state, 0);
    // Duration 0: at once, never reduced modulo 360.
    s->transform.stamp = 5;
    Call(kRotate, {Sp(s), F(720.0f)});
    EXPECT_FLOAT_EQ(s->rotation.current, 720.0f);
    EXPECT_EQ(s->rotation.state, 0);
    EXPECT_EQ(s->transform.stamp, 0);
    // Not a sprite.
    Call(kRotate, {I(0), F(1.0f)});
    EXPECT_EQ(Error(), "sprite_rotate : " SPRITE_TEXT_NO_SPRITE);
}

TEST_F(SpriteTransformTest, ScaleSetsQueriesAndTheirMessages) {
    TPage* page = Source(100, 100);
    TSprite* s = Make(page);
    EXPECT_FLOAT_EQ(AsFloat(Call(kXGet, {Sp(s)})), 1.0f);
    // Setting a scale turns a plain sprite into a transformed one, and without a duration the
    // query returns the new value at once, before any update.
    Call(kXSet, {Sp(s), F(2.0f)});
    EXPECT_EQ(s->transform.on, 1);
    EXPECT_FLOAT_EQ(AsFloat(Call(kXGet, {Sp(s)})), 2.0f);
    Call(kYSet, {Sp(s), I(3)});
    EXPECT_FLOAT_EQ(AsFloat(Call(kYGet, {Sp(s)})), 3.0f) << "an int argument counts as its value";
    // For a handle that is no sprite the answer is the neutral scale 1.0, along with the message.
    EXPECT_FLOAT_EQ(AsFloat(Call(kXGet, {I(0)})), 1.0f);
    EXPECT_EQ(Error(), "ps_sprite_xmodify_get: " SPRITE_TEXT_NO_SPRITE);
    EXPECT_FLOAT_EQ(AsFloat(Call(kYGet, {I(0)})), 1.0f);
    EXPECT_EQ(Error(), "ps_sprite_ymodify_get: " SPRITE_TEXT_NO_SPRITE);
    Call(kSetSmooth, {I(0)});
    EXPECT_EQ(Error(), "ps_sprite_set_smooth_animation: " SPRITE_TEXT_NO_SPRITE);
    for (uint32_t id : {kXDefine, kXSet, kYDefine, kYSet}) {
        Call(id, {I(0), F(1.0f), I(10)});
        EXPECT_NE(Error().find(SPRITE_TEXT_NO_SPRITE), std::string::npos);
    }
}

// The 2.0 scale of a 100 x 100 sprite: E = 70.71, v = 3, a 300 x 300 square
// centred on the position (a client large enough to hold it).
TEST_F(SpriteTransformTest, DoubleScaleGivesAThreeHundredSquare) {
    Definitions("CLIENT_WIDTH 1280\nCLIENT_HEIGHT 960\n");
    TPage* page = Source(100, 100);
    TSprite* s = Transformed(page, 500, 400);
    // Only x is scaled, yet the height grows as well, as the square is sized by the larger scale
    // to leave room for any angle. The diagonal of 141.42 doubled is 282.8, which needs 300, and
    // 500 - 150 = 350 gives the left edge.
    Call(kXSet, {Sp(s), F(2.0f)});
    UpdateSprite(s);
    EXPECT_EQ(s->transform.work_w, 300);
    EXPECT_EQ(s->transform.work_h, 300);
    EXPECT_EQ(s->transform.work_x, 350);
    EXPECT_EQ(s->transform.work_y, 250);
    ASSERT_NE(s->transform.work, nullptr);
    EXPECT_NE(s->transform.stamp, 0);
}

TEST_F(SpriteTransformTest, WorkPageGeometryAndPixels) {
    // The square is centred on the position and then cut to the 320 x 240 client. At x = 20 it
    // spans -30 to 70, so the page is 70 wide and the square starts at -30 on it. A 20 x 20 source
    // at scale 4 has a diagonal of 113.1, which a side of 100 cannot hold, hence 200.
    struct Row {
        const char* name;
        int x, y;
        float angle, scale;
        TRect work;   // w <= 0: no page, nothing drawn
        TRect square; // on the work page
    } rows[] = {
        {"inside", 100, 100, 0.0f, 1.0f, {50, 50, 100, 100}, {0, 0, 100, 100}},
        {"rotated and scaled", 100, 100, 30.0f, 1.3f, {50, 50, 100, 100}, {0, 0, 100, 100}},
        {"negative work x", 20, 100, 45.0f, 1.0f, {0, 50, 70, 100}, {-30, 0, 100, 100}},
        {"negative work y", 100, 10, 0.0f, 1.0f, {50, 0, 100, 60}, {0, -40, 100, 100}},
        {"right cut", 300, 100, 10.0f, 1.0f, {250, 50, 70, 100}, {0, 0, 100, 100}},
        {"bottom cut", 100, 230, 0.0f, 1.0f, {50, 180, 100, 60}, {0, 0, 100, 100}},
        {"twice the size", 160, 120, 0.0f, 4.0f, {60, 20, 200, 200}, {0, 0, 200, 200}},
        {"wholly left", -60, 100, 0.0f, 1.0f, {0, 50, 0, 0}, {}},
        {"wholly above", 100, -60, 0.0f, 1.0f, {50, 0, 0, 0}, {}},
        {"wholly right", 400, 100, 0.0f, 1.0f, {350, 50, 0, 0}, {}},
        {"wholly below", 100, 300, 0.0f, 1.0f, {50, 250, 0, 0}, {}},
    };
    TPage* page = Source(20, 20, 3);
    // A draw mode other than the default, so that its copy on the work page can be told from a
    // fresh page's own.
    page->drawMode = kDrawAdd;
    for (const Row& r : rows) {
        TSprite* s = Transformed(page, r.x, r.y);
        Call(kRotate, {Sp(s), F(r.angle)});
        Call(kXSet, {Sp(s), F(r.scale)});
        Call(kYSet, {Sp(s), F(r.scale)});
        UpdateSprite(s);
        // A reference, so the later checks see the page as it is after further updates, not a copy
        // from the first one.
        const TSpriteTransform& t = s->transform;
        EXPECT_EQ((TRect{t.work_x, t.work_y, t.work_w, t.work_h}), r.work) << r.name;
        // A square wholly outside the client leaves a size of 0 and no page; the rest of the loop
        // would read through the null pointer.
        if (r.work.w <= 0 || r.work.h <= 0) {
            EXPECT_EQ(t.work, nullptr) << r.name;
            Call(kSpriteRelease, {Sp(s)});
            continue;
        }
        ASSERT_NE(t.work, nullptr) << r.name;
        EXPECT_EQ(t.work->width, r.work.w);
        EXPECT_EQ(t.work->height, r.work.h);
        EXPECT_EQ(t.work->drawMode, kDrawAdd) << "the source's draw mode";
        EXPECT_EQ(t.work->keep, 0);
        // The same picture drawn directly into a page filled alike.
        TPage* want = CreatePage24(r.work.w, r.work.h, 0);
        // The background is the source's first pixel. Its bytes are packed with the first in the
        // highest place, the order GrpFillRect takes its colour in.
        GrpFillRect(want, TRect{0, 0, r.work.w, r.work.h}, page->bits[0] << 16 | page->bits[1] << 8 | page->bits[2]);
        // The square may start at negative coordinates; clipping by the page leaves the same part
        // of the picture visible as in the sprite's work page.
        GrpModifyCopy(page, TRect{0, 0, 20, 20}, want, r.square, r.angle, r.scale, r.scale);
        EXPECT_EQ(Pixels(t.work), Pixels(want)) << r.name;
        FreePage(want, 1);
        // A move of one pixel rebuilds into the same page when the size stays.
        if (std::string(r.name) == "inside") {
            const uint32_t id = t.work->id;
            // At x = 101 the square is still wholly inside and 100 x 100, so only its place
            // changes and the page can be kept.
            Call(kSpriteMove, {Sp(s), I(r.x + 1), I(r.y)});
            UpdateSprite(s);
            EXPECT_EQ(s->transform.stamp != 0, true);
            UpdateSprite(s);
            ASSERT_NE(t.work, nullptr);
            EXPECT_EQ(t.work->id, id) << "reused";
        }
        Call(kSpriteRelease, {Sp(s)});
    }
}

TEST_F(SpriteTransformTest, TheDestinationShowsTheWorkPage) {
    TPage* page = Source(20, 20, 4);
    pixeltest::Scramble(front, 9);
    TPage* want = CreatePage24(320, 240, 0);
    // Both pages are 24-bit and 320 x 240, so their strides agree and one block copy covers all
    // rows. It is taken before the sprite is drawn and supplies the expected background.
    std::memcpy(want->bits, front->bits, static_cast<size_t>(front->stride) * front->height);
    TSprite* s = Transformed(page, 100, 100);
    Call(kRotate, {Sp(s), F(30.0f)});
    // No UpdateSprite call is needed before this: composing the frame also updates the sprite, and
    // the work page exists afterwards.
    ComposeFrame();
    ASSERT_NE(s->transform.work, nullptr);
    GrpCopy(s->transform.work, TRect{0, 0, 100, 100}, want, TRect{50, 50, 100, 100});
    EXPECT_EQ(pixeltest::Bytes(front), pixeltest::Bytes(want));
    FreePage(want, 1);
}

TEST_F(SpriteTransformTest, EightBitSourcesAndAlphaPages) {
    TPage* grey = CreatePage8(20, 20, 0);
    pixeltest::Scramble(grey, 5);
    // A single marked palette entry, whose second member is green, shows that the palette was
    // carried over and not left at a default.
    grey->palette[7] = RgbQuad{1, 2, 3, 0};
    TSprite* s = Transformed(grey, 100, 100);
    UpdateSprite(s);
    ASSERT_NE(s->transform.work, nullptr);
    EXPECT_EQ(s->transform.work->is8bit, 1);
    EXPECT_EQ(s->transform.work->palette[7].green, 2) << "the source's palette";
    TPage* with_alpha = Source(20, 20);
    with_alpha->alphaPage = CreatePage8(20, 20, 0);
    TSprite* a = Transformed(with_alpha, 100, 100);
    UpdateSprite(a);
    ASSERT_NE(a->transform.work, nullptr);
    ASSERT_NE(a->transform.work->alphaPage, nullptr);
    EXPECT_EQ(a->transform.work->ownsAlpha, 1);
    // The 20 x 20 picture lies in the middle of the 100 x 100 square, from 40 to 59, so the first
    // byte is well outside it.
    EXPECT_EQ(a->transform.work->alphaPage->bits[0], 255) << "clear outside the square's picture";
}

TEST_F(SpriteTransformTest, ScaleTablesAndTheirEasing) {
    TPage* page = Source(10, 10);
    TSprite* s = Transformed(page, 100, 100);
    At(0);
    // The easing bit belongs to its own span. The first goes from the current 1.0 to 2.0 with
    // ease-in, the second from 2.0 to 1.0 linearly, and the trailing 3.0 is taken as a jump when
    // the second ends at 2000.
    Call(kXDefine, {Sp(s), F(2.0f), I(1000 | 0x40000000), F(1.0f), I(1000), F(3.0f)});
    EXPECT_TRUE(errors.empty());
    struct Step {
        // Halfway through the ease-in the scale is 1 + (1 - cos(pi/4)), written as 2 - sin(pi/4)
        // since the two are equal at that angle: about 1.293.
        int64_t at;
        double want;
    } steps[] = {{0, 1.0}, {500, 2.0 - std::sin(3.1415926535 / 4)}, {1000, 2.0}, {1500, 1.5}, {2000, 3.0}};
    for (const Step& st : steps) {
        At(st.at);
        UpdateSprite(s);
        EXPECT_NEAR(s->scale_x.current, st.want, 1e-5) << st.at;
    }
    EXPECT_EQ(s->scale_x.t.state, 0);
    // Ease-out over a set.
    Call(kYSet, {Sp(s), F(3.0f), I(1000 | 0x20000000)});
    At(2500);
    UpdateSprite(s);
    // The set ran from the default 1.0 to 3.0, so half the time eased out gives 1 + 2 * 0.707 =
    // 2.414.
    EXPECT_NEAR(s->scale_y.current, 1.0 + 2.0 * std::sin(3.1415926535 / 4), 1e-5);
    // Refused and empty defines.
    std::vector<engine::TScriptValue> args{Sp(s)};
    // 32 pairs are one too many, and the refusal must leave the two entries from the set above in
    // place.
    for (int k = 0; k < 32; ++k) args.insert(args.end(), {F(1.0f), I(10)});
    Call(kYDefine, args);
    EXPECT_EQ(Error(), "sprite_ymodify_define : " SPRITE_TEXT_TOO_MANY);
    EXPECT_EQ(s->scale_y.t.count, 2) << "unchanged";
    Call(kXDefine, {Sp(s)});
    EXPECT_EQ(s->scale_x.t.state, 0);
    EXPECT_EQ(s->scale_x.t.count, 0);
}

TEST_F(SpriteTransformTest, OddScalesDrawNothingOrStayBounded) {
    TPage* page = Source(20, 20);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Row {
        const char* name;
        float scale;
        bool page;
    } rows[] = {{"NaN", nan, false}, {"infinite", inf, false}, {"-inf", -inf, false},
                {"1e30", 1e30f, true}, {"-0.0", -0.0f, true}};
    // NaN and the infinities give no usable size, so no page is made. 1e30 is finite and the
    // client bounds its page, and a scale of zero still gets a page with nothing but background.
    // Composing afterwards shows that a sprite without a page can be passed over.
    for (const Row& r : rows) {
        TSprite* s = Transformed(page, 100, 100);
        Call(kXSet, {Sp(s), F(r.scale)});
        UpdateSprite(s);
        EXPECT_EQ(s->transform.work != nullptr, r.page) << r.name;
        if (!r.page) EXPECT_LE(s->transform.work_w, 0) << r.name;
        ComposeFrame();
        Call(kSpriteRelease, {Sp(s)});
    }
    // Extreme positions.
    for (int x : {INT32_MIN, INT32_MAX}) {
        TSprite* s = Transformed(page, x, x);
        UpdateSprite(s);
        EXPECT_EQ(s->transform.work, nullptr);
        Call(kSpritePaste, {Sp(s), P(front), I(x), I(x)});
        Call(kSpriteRelease, {Sp(s)});
    }
}

TEST_F(SpriteTransformTest, SourceChangesRebuildAndDirtyTheDestination) {
    TPage* page = Source(20, 20);
    TSprite* s = Transformed(page, 100, 100);
    UpdateSprite(s);
    ASSERT_NE(s->transform.stamp, 0);
    TDirtyGrid* g = FindDirtyGrid(front);
    // Cleared so that the count below covers the marks of the fill alone.
    std::fill(g->cells.begin(), g->cells.end(), 0);
    // Drawing on the source reaches its sprites immediately: the stamp is reset and the
    // destination marked before any update. The page itself is rebuilt at the update that follows.
    GrpFillRect(page, TRect{0, 0, 1, 1}, 0x123456);
    EXPECT_EQ(s->transform.stamp, 0);
    EXPECT_EQ(std::count(g->cells.begin(), g->cells.end(), 1), static_cast<long>(g->cells.size()))
        << "the whole destination";
    UpdateSprite(s);
    EXPECT_NE(s->transform.stamp, 0) << "rebuilt";
    // 0x00BBGGRR 0x123456 is the pixel bytes 0x12, 0x34, 0x56.
    EXPECT_EQ(s->transform.work->bits[0], 0x12) << "filled from the changed first pixel";
    EXPECT_EQ(s->transform.work->bits[2], 0x56);
}

TEST_F(SpriteTransformTest, ReleasedWorkAndSmoothPagesAreDropped) {
    TPage* page = Source(20, 20);
    TSprite* s = Transformed(page, 100, 100);
    Call(kSetSmooth, {Sp(s)});
    UpdateSprite(s);
    ASSERT_NE(s->transform.work, nullptr);
    ASSERT_NE(s->smooth.work, nullptr);
    const uint32_t work_id = s->transform.work->id;
    // A script may release a page that the sprite made for itself. The sprite has to drop its
    // pointer and reset the stamp at that moment, or the next draw would use a freed page.
    Call(pagetest::kPageRelease, {P(s->transform.work)});
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(s->transform.work, nullptr);
    EXPECT_EQ(s->transform.stamp, 0);
    Call(pagetest::kPageRelease, {P(s->smooth.work)});
    EXPECT_EQ(s->smooth.work, nullptr);
    UpdateSprite(s);
    ASSERT_NE(s->transform.work, nullptr) << "rebuilt from the source";
    EXPECT_NE(s->transform.work->id, work_id);
    ComposeFrame();
    // A plain sprite without its smooth page draws plainly.
    TSprite* plain = Make(page);
    plain->x = plain->y = 0;
    Call(kSetSmooth, {Sp(plain)});
    Call(pagetest::kPageRelease, {P(plain->smooth.work)});
    // Composition redraws dirty areas, so the region is marked to make sure the sprite is drawn
    // after its smooth page went.
    MarkDirtyRect(front, TRect{0, 0, 320, 240});
    ComposeFrame();
    EXPECT_EQ(Pixel(front, 5, 5), Pixel(page, 5, 5));
}

// Two cells of 20 x 20 side by side; frames 0 and 1 for 100 ms each.
TEST_F(SpriteTransformTest, SmoothCrossFade) {
    TPage* sheet = Source(40, 20, 6);
    TSprite* s = Sprite(Call(kSpriteCreate, {P(sheet), I(0), I(0), I(20), I(20)}));
    s->x = s->y = 0;
    At(0);
    Call(kAnimateDefine, {Sp(s), I(0), I(100), I(1), I(100)});
    Call(kSetSmooth, {Sp(s)});
    ASSERT_NE(s->smooth.work, nullptr);
    EXPECT_EQ(s->smooth.work->width, 20);
    // Builds the expected picture: the current frame, with the next one blended over it unless the
    // level is 255. The level falls from 255 as the entry runs, so 255 stands for the current
    // frame alone.
    auto want = [&](int cur, int next, int level) {
        TPage* w = CreatePage24(20, 20, 0);
        GrpCopy(sheet, TRect{cur * 20, 0, 20, 20}, w, TRect{0, 0, 20, 20});
        if (level != 255) GrpBlendCopy(sheet, TRect{next * 20, 0, 20, 20}, w, TRect{0, 0, 20, 20}, level);
        std::vector<uint8_t> bytes = pixeltest::Bytes(w);
        FreePage(w, 1);
        return bytes;
    };
    UpdateSprite(s);
    EXPECT_EQ(pixeltest::Bytes(s->smooth.work), want(0, 1, 255)) << "at the entry's start";
    const std::vector<uint8_t> before = pixeltest::Bytes(s->smooth.work);
    At(20);
    UpdateSprite(s);
    // last_build still holds the time of the first build, so the picture may lag behind the clock
    // by less than 50 ms; at exactly 50 it is built again.
    EXPECT_EQ(s->smooth.last_build, kBase) << "no build within 50 ms";
    At(50);
    UpdateSprite(s);
    // The integer division comes before the subtraction: 50 * 255 / 100 is 127, so the level is
    // 128.
    EXPECT_EQ(pixeltest::Bytes(s->smooth.work), want(0, 1, 255 - 50 * 255 / 100)) << "midway";
    At(100);
    UpdateSprite(s);
    // After the last entry the next frame is the first one again, because this table wraps.
    EXPECT_EQ(pixeltest::Bytes(s->smooth.work), want(1, 0, 255)) << "the next entry, fading into frame 0";
    // The composition draws the smooth page in place of the source.
    MarkDirtyRect(front, TRect{0, 0, 320, 240});
    ComposeFrame();
    EXPECT_EQ(Pixel(front, 3, 4), Pixel(s->smooth.work, 3, 4));
    // A transformed sprite's new rectangle rebuilds its work page.
    TSprite* t = Transformed(sheet, 100, 100);
    UpdateSprite(t);
    ASSERT_NE(t->transform.stamp, 0);
    // Changing the source rectangle resets the stamp at once, so the next update draws the new
    // part of the sheet.
    Call(kSpriteClip, {Sp(t), I(20), I(0), I(20), I(20)});
    EXPECT_EQ(t->transform.stamp, 0);
    // A larger rectangle remakes the page.
    Call(kSpriteClip, {Sp(s), I(0), I(0), I(30), I(20)});
    // The page has its new size straight after the clip command, before any update; a build into
    // the old 20-pixel page would not fit the 30-pixel frame.
    ASSERT_NE(s->smooth.work, nullptr);
    EXPECT_EQ(s->smooth.work->width, 30);
    At(200);
    UpdateSprite(s);
    ComposeFrame();
}

TEST_F(SpriteTransformTest, PermanentSmoothSpritesKeepTheirPage) {
    TPage* page = CreatePage24(20, 20, 1);
    TSprite* kept = Make(page);
    TSprite* early = Make(page);
    // The moment of this command decides the page's fate: a smooth page made after
    // MakeSpritesPermanent is marked to be kept, one made before is not.
    Call(kSetSmooth, {Sp(early)});  // before the sprites became permanent
    MakeSpritesPermanent();
    Call(kSetSmooth, {Sp(kept)});
    ASSERT_NE(kept->smooth.work, nullptr);
    EXPECT_EQ(kept->smooth.work->keep, 1);
    ReleaseAllSprites();
    // Both sprites survive the release and are used again below, but only the kept page does. The
    // other sprite's pointer must be null by then, so the last composition draws it without a
    // smooth page.
    EXPECT_TRUE(IsLivePage(kept->smooth.work));
    EXPECT_EQ(early->smooth.work, nullptr) << "its unkept page went with the reset";
    kept->x = kept->y = 0;
    early->x = early->y = 30;
    MarkDirtyRect(front, TRect{0, 0, 320, 240});
    ComposeFrame();
}

}  // namespace
