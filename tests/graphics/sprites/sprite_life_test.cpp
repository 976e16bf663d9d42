// Sprite release, auto-release, permanent sprites and the game reset's
// sprite step.
#include <gtest/gtest.h>

#include "graphics/pages/page_commands.h"
#include "graphics/pages/page_texts.h"
#include "tests/graphics/sprites/sprite_fixture.h"

using namespace graphics;
using namespace spritetest;

namespace {

// A release must mark the place where the sprite stood, so that the next frame paints it over. It
// also gives up its use of the destination's grid, which creating the sprite had made.
TEST_F(SpriteTest, ReleaseMarksAndLowersTheGridUsers) {
    TPage* page = CreatePage24(6, 6, 0);
    TPage* other = CreatePage24(30, 30, 0);
    TSprite* s = Sprite(Call(kSpriteCreate, {P(page), I(0), I(0), I(6), I(6), P(other)}));
    s->x = 2, s->y = 3;
    TDirtyGrid* g = FindDirtyGrid(other);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->users, 1);
    // Empties the grid of earlier marks, so the rectangle read after the release, (2, 3) with size
    // 6 x 6, comes from the release alone.
    Marked(g);
    Call(kSpriteRelease, {Sp(s)});
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(CountSprites(), 0);
    EXPECT_EQ(g->users, 0);
    EXPECT_EQ(Marked(g), (TRect{2, 3, 6, 6}));
    EXPECT_TRUE(IsLivePage(page)) << "not auto-release: the page stays";
    ComposeFrame();
    EXPECT_EQ(FindDirtyGrid(other), nullptr) << "the unused grid goes at the next frame";
}

// page_release refuses a page that a sprite reads from or draws to, with a separate text for each.
// FreePage does not refuse, and clears the sprite's pointer instead.
TEST_F(SpriteTest, PageCommandsSeeTheSprites) {
    TPage* page = CreatePage24(6, 6, 0);
    TPage* other = CreatePage24(30, 30, 0);
    TSprite* s = Sprite(Call(kSpriteCreate, {P(page), I(0), I(0), I(6), I(6), P(other)}));
    Call(pagetest::kPageRelease, {P(page)});
    EXPECT_EQ(Error(), "page_release : " PAGE_TEXT_SPRITE_SOURCE);
    Call(pagetest::kPageRelease, {P(other)});
    EXPECT_EQ(Error(), "page_release : " PAGE_TEXT_SPRITE_DEST);
    EXPECT_TRUE(IsLivePage(page));
    EXPECT_EQ(IsSpriteSourcePage(page), 1);
    EXPECT_EQ(IsSpriteSourcePage(other), 0);
    // A page freed under the sprite (a reset, the exit) leaves it nothing
    // to draw from.
    FreePage(page, 1);
    EXPECT_EQ(s->source, nullptr);
    FreePage(other, 1);
    EXPECT_EQ(s->dest, nullptr);
    // Both page pointers are null by now, so the release has to work without a source to measure
    // or a destination to mark.
    Call(kSpriteRelease, {Sp(s)});
    EXPECT_EQ(CountSprites(), 0);
}

// The page goes only when an auto-release sprite is released, no other sprite shows the page, and
// it is neither the front page nor a kept one. Each part of the test leaves one of these
// conditions unmet, except b's release, which meets them all.
TEST_F(SpriteTest, AutoReleaseFreesThePageOnlyWhenNothingUsesIt) {
    TPage* page = CreatePage24(6, 6, 0);
    page->alphaPage = CreatePage8(6, 6, 0);
    // With this set, the alpha page shares the fate of its page: both stay while b is there and
    // both go with b.
    page->ownsAlpha = 1;
    TPage* alpha = page->alphaPage;
    TSprite* a = Make(page);
    TSprite* b = Make(page);
    Call(kSpriteAutoRelease, {Sp(a)});
    EXPECT_EQ(a->auto_release, 1);
    Call(kSpriteRelease, {Sp(a)});
    EXPECT_TRUE(IsLivePage(page)) << "b still shows it";
    EXPECT_TRUE(IsLivePage(alpha));
    b->auto_release = 1;
    Call(kSpriteRelease, {Sp(b)});
    EXPECT_FALSE(IsLivePage(page));
    EXPECT_FALSE(IsLivePage(alpha));
    // The front page and kept pages stay.
    TSprite* c = Make(front);
    c->auto_release = 1;
    Call(kSpriteRelease, {Sp(c)});
    EXPECT_TRUE(IsLivePage(front));
    TPage* kept = CreatePage24(2, 2, 1);
    TSprite* k = Make(kept);
    k->auto_release = 1;
    Call(kSpriteRelease, {Sp(k)});
    EXPECT_TRUE(IsLivePage(kept));
}

// Sprites made before MakeSpritesPermanent outlast both sprite_release and the reset, while one
// made later goes with its page. The reset also puts the permanent ones back to a neutral state,
// which is why every field is disturbed first.
TEST_F(SpriteTest, PermanentSpritesSurviveReleaseAndReset) {
    TPage* kept = CreatePage24(8, 8, 1);
    TPage* other = CreatePage24(8, 8, 0);
    TSprite* p = Make(kept);
    TSprite* t = Sprite(Call(kSpriteCreateModify, {P(kept)}));
    p->auto_release = 1;
    MakeSpritesPermanent();
    EXPECT_EQ(FindDirtyGrid(front)->keep, 1);
    // The sprite has auto_release set as well, so this shows that neither it nor its page is freed
    // once it is permanent.
    Call(kSpriteRelease, {Sp(p)});
    EXPECT_EQ(Sprite(static_cast<int32_t>(p->id)), p) << "still listed";
    EXPECT_TRUE(IsLivePage(kept));
    TSprite* gone = Make(other);
    // Saved now, because the reset frees the sprite and its id could not be read from it
    // afterwards.
    const uint32_t gone_id = gone->id;
    // Timed state, hiding, position and the work page of the permanent ones.
    for (TSprite* s : {p, t}) {
        s->x = 5, s->y = 6;
        s->hide = -3;
        s->move.state = 1;
        s->frame.t.state = 2;
        s->alpha_anim.t.state = 1;
        s->rotation.state = 2;
        s->scale_x.t.state = 1;
        s->scale_y.t.state = 1;
    }
    // Both pages are created as kept, so freeing the unkept pages would miss them; the reset has
    // to free the work page through the sprite.
    t->transform.work = CreatePage24(10, 10, 1);  // made before the start-up script ended
    t->transform.work->alphaPage = CreatePage8(10, 10, 1);
    t->transform.stamp = 77;
    t->transform.work_w = 10, t->transform.work_h = 20;
    const int pages_before = CountPages();
    // Locked twice, since the reset must clear the whole count and not just take one lock off.
    LockScreen();
    LockScreen();
    ReleaseAllSprites();
    EXPECT_EQ(GetUpdateFreeze(), 0);
    // Head first, so t, which was created after p, comes before it; the order survives the reset.
    EXPECT_EQ(Order(), (std::vector<TSprite*>{t, p}));
    EXPECT_EQ(IsNotSprite(gone_id), 1);
    EXPECT_FALSE(IsLivePage(other)) << "unkept pages go";
    EXPECT_EQ(CountPages(), pages_before - 3) << "the other page and the work page with its alpha page";
    for (TSprite* s : {p, t}) {
        EXPECT_EQ(s->x, 100000);
        EXPECT_EQ(s->y, 100000);
        EXPECT_EQ(s->hide, 0);
        EXPECT_EQ(s->move.state + s->frame.t.state + s->alpha_anim.t.state + s->rotation.state +
                      s->scale_x.t.state + s->scale_y.t.state,
                  0);
    }
    EXPECT_EQ(t->transform.work, nullptr);
    EXPECT_EQ(t->transform.stamp, 0);
    // The work page is centred on the sprite's new position, half its size back: 100000 - 10 / 2
    // across and 100000 - 20 / 2 down.
    EXPECT_EQ(t->transform.work_x, 100000 - 5);
    EXPECT_EQ(t->transform.work_y, 100000 - 10);
    EXPECT_NE(FindDirtyGrid(front), nullptr);
}

// The front page's grid is removed beforehand, so the reset has to make a new one with one user.
// The other destination's grid and both unkept pages must be gone, which leaves one grid and one
// page.
TEST_F(SpriteTest, ResetGivesTheFrontPageAGrid) {
    TPage* page = CreatePage24(8, 8, 0);
    TPage* dest = CreatePage24(8, 8, 0);
    Call(kSpriteCreate, {P(page), I(0), I(0), I(8), I(8), P(dest)});
    // Clearing the user count by hand is what lets FreeUnusedDirtyGrids take the front page's
    // grid.
    FindDirtyGrid(front)->users = 0;
    FreeUnusedDirtyGrids();
    ASSERT_EQ(FindDirtyGrid(front), nullptr);
    ReleaseAllSprites();
    EXPECT_EQ(CountSprites(), 0);
    EXPECT_EQ(CountDirtyGrids(), 1);
    ASSERT_NE(FindDirtyGrid(front), nullptr);
    EXPECT_EQ(FindDirtyGrid(front)->users, 1);
    EXPECT_EQ(CountPages(), 1) << "only the kept front page";
}

}  // namespace
