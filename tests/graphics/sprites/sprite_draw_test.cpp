// What the composition and sprite_paste draw of real sprites equals the
// pixel routines called directly, bottom sprite first.
#include <gtest/gtest.h>

#include <cstring>

#include "graphics/pages/pixels.h"
#include "tests/graphics/pixel_support.h"
#include "tests/graphics/sprites/sprite_fixture.h"

using namespace graphics;
using namespace spritetest;

namespace {

// The pixel routine a sprite of this source is drawn with, named here
// independently of the composition's own choice.
void DrawDirect(const TPage* sp, const TRect& sr, TPage* dp, const TRect& dr, int level) {
    // The add, multiply and lighten cases return before this function looks at either alpha page,
    // so in these modes it does not clear the target's alpha page itself.
    switch (sp->drawMode) {
    case kDrawAdd: GrpAddCopy(sp, sr, dp, dr, level); return;
    case kDrawMultiply: GrpMultiplyCopy(sp, sr, dp, dr, level); return;
    case kDrawLighten: GrpLightenCopy(sp, sr, dp, dr, level); return;
    default: break;
    }
    // This returns as well, so the alpha fill below is reached only by a plain or blended copy
    // from a source without an alpha page.
    if (sp->alphaPage) return GrpCopyThroughAlpha(sp, sr, dp, dr, level);
    if (level) GrpBlendCopy(sp, sr, dp, dr, level);
    else GrpCopy(sp, sr, dp, dr);
    // An alpha byte of 0 is opaque, so a copied area becomes opaque in the target, or moves toward
    // it by the same level as the colours. The corner comes from dr and the size from sr, as the
    // copy does not scale.
    if (dp->alphaPage) {
        if (level) GrpBlendFillRect(dp->alphaPage, TRect{dr.x, dr.y, sr.w, sr.h}, 0, level);
        else GrpFillRect(dp->alphaPage, TRect{dr.x, dr.y, sr.w, sr.h}, 0);
    }
}

// Copies whole rows, stride times height, which relies on equal width and depth giving both pages
// the same stride. The alpha page is not copied or linked; the caller attaches a copy of its own
// and frees both.
TPage* Copy(const TPage* p) {
    TPage* c = CreatePage(p->width, p->height, p->is8bit, 0);
    std::memcpy(c->bits, p->bits, static_cast<size_t>(p->stride) * p->height);
    return c;
}

class SpriteDrawTest : public SpriteTest {};

// Runs 4 modes x 2 source alphas x 2 levels x 2 target alphas, 32 frames in all. Each is composed
// on the front page and drawn again by direct calls on a copy taken beforehand, then compared byte
// for byte.
TEST_F(SpriteDrawTest, ComposedFrameEqualsDirectCallsBottomUp) {
    TPage* top = CreatePage24(30, 30, 0);
    TPage* under = CreatePage24(20, 20, 0);
    pixeltest::Scramble(top, 1);
    pixeltest::Scramble(under, 2);
    TPage* top_alpha = CreatePage8(30, 30, 0);
    pixeltest::Scramble(top_alpha, 3);
    for (int mode : {0, int{kDrawAdd}, int{kDrawMultiply}, int{kDrawLighten}}) {
        for (bool with_alpha : {false, true}) {
            for (int level : {0, 100}) {
                for (bool dest_alpha : {false, true}) {
                    SCOPED_TRACE(testing::Message() << "mode " << mode << " alpha " << with_alpha << " level " << level
                                                    << " dest alpha " << dest_alpha);
                    // The last pass drew on the front page, so it gets the same pattern again
                    // before each frame.
                    pixeltest::Scramble(front, 4);
                    TPage* fa = nullptr;
                    if (dest_alpha) {
                        fa = CreatePage8(front->width, front->height, 0);
                        pixeltest::Scramble(fa, 5);
                    }
                    front->alphaPage = fa;
                    top->drawMode = mode;
                    top->alphaPage = with_alpha ? top_alpha : nullptr;
                    // Both copies must be taken before ComposeFrame draws, or the expected pages
                    // would start from the finished picture.
                    TPage* want = Copy(front);
                    TPage* want_alpha = fa ? Copy(fa) : nullptr;
                    want->alphaPage = want_alpha;

                    // Creation order is the stacking order: a later sprite lies above an earlier
                    // one, so low is drawn first and high over it.
                    TSprite* low = Make(under);
                    low->x = -3, low->y = 10;
                    TSprite* high = Sprite(Call(kSpriteCreate, {P(top), I(2), I(3), I(25), I(20)}));
                    high->x = 40, high->y = 5;
                    high->alpha = level;
                    // This sprite and the next lie at (0, 0) and share rows 10 to 19 with low, so
                    // drawing either one would change bytes that the direct calls leave alone.
                    TSprite* hidden = Make(under);
                    hidden->x = 0, hidden->y = 0;
                    hidden->hide = -1;
                    TSprite* clear = Make(under);
                    clear->x = 0, clear->y = 0;
                    clear->alpha = 255;
                    // The whole 64 x 48 page is marked because the comparison below covers every
                    // byte of it.
                    MarkDirtyRect(front, TRect{0, 0, 64, 48});
                    ComposeFrame();

                    // With low at x = -3, three columns fall off the left edge: the source starts
                    // at column 3 and 20 - 3 = 17 columns remain.
                    TRect s1{3, 0, 17, 20}, d1{0, 10, 17, 20};
                    ClipRectPair(under, &s1, want, &d1);
                    DrawDirect(under, s1, want, d1, 0);
                    // The sprite would end at column 40 + 25 = 65 on a page 64 wide, so the clip
                    // takes one column off and 24 are drawn.
                    TRect s2{2, 3, 25, 20}, d2{40, 5, 25, 20};
                    ClipRectPair(top, &s2, want, &d2);
                    DrawDirect(top, s2, want, d2, level);
                    EXPECT_EQ(pixeltest::Bytes(front), pixeltest::Bytes(want));
                    if (fa) EXPECT_EQ(pixeltest::Bytes(fa), pixeltest::Bytes(want_alpha));

                    // All four sprites must go, or they would be drawn again in the next pass's
                    // frame. The front page then lets go of its alpha page before that page is
                    // freed.
                    for (TSprite* s : {low, high, hidden, clear}) Call(kSpriteRelease, {Sp(s)});
                    front->alphaPage = nullptr;
                    FreePage(fa, 1);
                    FreePage(want_alpha, 1);
                    FreePage(want, 1);
                }
            }
        }
    }
}

// A picture is shown on a middle page which is itself shown on the front page. The test marks
// nothing between the two frames, so the second must notice the new colour and carry it through
// the middle page before drawing the front.
TEST_F(SpriteDrawTest, SpriteOnAPageOnTheFrontPageShowsThisFrame) {
    TPage* picture = CreatePage24(8, 8, 0);
    TPage* middle = CreatePage24(20, 20, 0);
    GrpFillRect(middle, TRect{0, 0, 20, 20}, 0x000000);
    TSprite* on_middle = Sprite(Call(kSpriteCreate, {P(picture), I(0), I(0), I(8), I(8), P(middle)}));
    on_middle->x = 2, on_middle->y = 3;
    TSprite* shown = Make(middle);
    shown->x = 10, shown->y = 10;
    ComposeFrame();
    GrpFillRect(picture, TRect{0, 0, 8, 8}, 0x3366CC);
    ComposeFrame();
    // The offsets add up: the middle page is at (10, 10) and the picture at (2, 3) on it, so its
    // corner lands on (12, 13). The pixel to the left is still the middle page's black.
    EXPECT_EQ(Pixel(front, 10 + 2, 10 + 3), 0x3366CC) << "through both pages in one frame";
    EXPECT_EQ(Pixel(front, 10 + 1, 10 + 3), 0);
}

TEST_F(SpriteDrawTest, PasteClipsToTheTarget) {
    TPage* source = CreatePage24(10, 8, 0);
    pixeltest::Scramble(source, 7);
    TPage* target = CreatePage24(20, 20, 0);
    graphics::TDirtyGrid* g = Watch(target);
    // The last row's position would overflow 32 bits if the height were simply added to it, as
    // INT32_MAX + 5 does; it must count as outside.
    struct Row {
        const char* name;
        TRect src;
        std::vector<int32_t> at;  // empty: the sprite's own position (2, 2)
        int hide, alpha;
        // For "cut right and top", at (17, -3), 20 - 17 = 3 columns fit and 3 rows are lost above,
        // so the source starts at row 1 + 3 = 4 with 2 rows left. In "source past its page", the
        // 10 x 8 page limits the size to 10 - 7 = 3 by 8 - 6 = 2.
        TRect want_src, want_dest;  // w 0: nothing drawn
    } rows[] = {
        {"inside", {1, 1, 6, 5}, {3, 4}, 0, 0, {1, 1, 6, 5}, {3, 4, 6, 5}},
        {"its own position", {1, 1, 6, 5}, {}, 0, 0, {1, 1, 6, 5}, {2, 2, 6, 5}},
        {"cut on the left", {1, 1, 6, 5}, {-2, 4}, 0, 0, {3, 1, 4, 5}, {0, 4, 4, 5}},
        {"cut right and top", {1, 1, 6, 5}, {17, -3}, 0, 0, {1, 4, 3, 2}, {17, 0, 3, 2}},
        {"beyond the right", {1, 1, 6, 5}, {25, 0}, 0, 0, {}, {}},
        {"above the top", {1, 1, 6, 5}, {0, -5}, 0, 0, {}, {}},
        {"source past its page", {7, 6, 6, 5}, {3, 4}, 0, 0, {7, 6, 3, 2}, {3, 4, 3, 2}},
        {"source off its page", {10, 0, 6, 5}, {3, 4}, 0, 0, {}, {}},
        {"hidden", {1, 1, 6, 5}, {3, 4}, -1, 0, {}, {}},
        {"invisible", {1, 1, 6, 5}, {3, 4}, 0, 255, {}, {}},
        {"blended", {1, 1, 6, 5}, {3, 4}, 0, 100, {1, 1, 6, 5}, {3, 4, 6, 5}},
        {"extreme", {1, 1, 6, 5}, {INT32_MIN, INT32_MAX}, 0, 0, {}, {}},
    };
    for (const Row& r : rows) {
        pixeltest::Scramble(target, 8);
        TPage* want = Copy(target);
        TSprite* s = Sprite(Call(kSpriteCreate, {P(source), I(r.src.x), I(r.src.y), I(r.src.w), I(r.src.h)}));
        s->x = 2, s->y = 2;
        s->hide = r.hide;
        s->alpha = r.alpha;
        // The result is dropped on purpose: this clears marks made so far, so the check after the
        // paste sees only the paste's own.
        Marked(g);
        std::vector<engine::TScriptValue> args{Sp(s), P(target)};
        for (int32_t v : r.at) args.push_back(I(v));
        EXPECT_EQ(Call(kSpritePaste, args), 0);
        EXPECT_TRUE(errors.empty()) << r.name;
        if (r.want_src.w > 0) {
            if (r.alpha) GrpBlendCopy(source, r.want_src, want, r.want_dest, r.alpha);
            else GrpCopy(source, r.want_src, want, r.want_dest);
        }
        EXPECT_EQ(pixeltest::Bytes(target), pixeltest::Bytes(want)) << r.name;
        // When nothing is drawn, want_dest is all zero, so the paste must leave no mark as well as
        // no changed pixel.
        EXPECT_EQ(Marked(g), r.want_dest) << r.name;
        Call(kSpriteRelease, {Sp(s)});
        FreePage(want, 1);
    }
}

}  // namespace
