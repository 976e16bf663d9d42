// Frame limiter, frame skip, dirty grids, marking through sprites and the
// composition of a frame.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "graphics/pages/pixels.h"
#include "platform/clock.h"
#include "tests/graphics/pixel_support.h"
#include "tests/graphics/screen_fixture.h"

using namespace graphics;
using pixeltest::At;

namespace {

using ComposeTest = screentest::ScreenTest;

// The first allowed frame, then the shortest gap that allows the next.
uint32_t FrameInterval() {
    // The headless clock moves only when told to. 5000 ms is longer than the longest interval in
    // the table, so the first frame is due whatever ran before.
    platform::headless::AdvanceTime(5000);
    EXPECT_EQ(AllowFrame(0), 1);
    // Asks once per millisecond, so the first gap accepted is the exact interval; it also requires
    // that refused calls do not restart the wait. The result 0 means no frame came within 2000 ms.
    for (uint32_t gap = 1; gap <= 2000; ++gap) {
        platform::headless::AdvanceTime(1);
        if (AllowFrame(0)) return gap;
    }
    return 0;
}

TEST_F(ComposeTest, FrameRateFromTheDefinitionFile) {
    // The interval is 1000 divided by the rate, rounded down: 30 gives 33 and 80 gives 12. Higher
    // rates are held at 80, so 500 also gives 12; zero and negative rates behave like 1, and an
    // empty file gives 12.
    struct Row {
        const char* defs;
        uint32_t interval;
    } rows[] = {
        {"", 12}, {"MAX_FPS 0\n", 1000}, {"MAX_FPS -7\n", 1000}, {"MAX_FPS 500\n", 12},
        {"MAX_FPS 80\n", 12}, {"MAX_FPS 30\n", 33}, {"MAX_FPS 1\n", 1000},
    };
    for (const Row& r : rows) {
        Definitions(r.defs);
        EXPECT_EQ(FrameInterval(), r.interval) << r.defs;
    }
}

TEST_F(ComposeTest, ForceAndFreeze) {
    platform::headless::AdvanceTime(5000);
    EXPECT_EQ(AllowFrame(0), 1);
    // No time has passed since the frame above, so the limiter refuses.
    EXPECT_EQ(AllowFrame(0), 0);
    EXPECT_EQ(AllowFrame(1), 1);  // forced: no wait
    LockScreen();
    LockScreen();
    UnlockScreen();
    platform::headless::AdvanceTime(5000);
    EXPECT_EQ(AllowFrame(1), 0) << "two locks, one unlock: still frozen";
    UnlockScreen();
    EXPECT_EQ(AllowFrame(0), 1);
    UnlockScreen();  // no lower bound: frozen again
    // Frozen means any count other than zero, so one unlock too many stops the screen just as a
    // lock does, and forcing a frame does not get past it.
    EXPECT_EQ(GetUpdateFreeze(), -1);
    EXPECT_EQ(AllowFrame(1), 0);
}

TEST_F(ComposeTest, FrameSkip) {
    // A setting of n composes one frame in n + 1, with the divisor held at 4: 1 gives 2, 3 gives
    // 4, and 5 also gives 4. Zero, negative or absent settings give 0, which means no skipping.
    struct Row {
        const char* defs;
        int divisor;
    } rows[] = {{"", 0}, {"AGGSKIP 0\n", 0}, {"AGGSKIP -1\n", 0}, {"AGGSKIP 1\n", 2},
                {"AGGSKIP 3\n", 4}, {"AGGSKIP 5\n", 4}};
    for (const Row& r : rows) {
        Definitions(r.defs);
        EXPECT_EQ(FrameSkipDivisor(), r.divisor) << r.defs;
    }
    Definitions("AGGSKIP 1\n");
    std::vector<bool> composed;
    // With divisor 2 the frames whose number is even are composed.
    for (uint32_t f = 0; f < 4; ++f) composed.push_back(ShouldComposeFrame(f, false, 0, true));
    EXPECT_EQ(composed, (std::vector<bool>{true, false, true, false}));
    EXPECT_TRUE(ShouldComposeFrame(1, false, 0, false)) << "not skipping waits: every frame";
    EXPECT_TRUE(ShouldComposeFrame(1, false, 1, true)) << "suppressed";
    EXPECT_FALSE(ShouldComposeFrame(0, true, 0, false)) << "forced skip composes none";
}

TEST_F(ComposeTest, GridGeometry) {
    // The cell size comes from the client size and not from the page: the 100 x 100 page still has
    // cells of 40 x 72, and 3 x 2 of them cover it. A width of 641 needs cells 41 wide, since 16
    // cells of 40 end at 640.
    struct Row {
        const char* defs;
        int cw, ch, page_w, page_h, columns, rows;
    } rows[] = {
        {"", 40, 72, 640, 480, 16, 7},
        {"", 40, 72, 100, 100, 3, 2},
        {"CLIENT_WIDTH 641\n", 41, 72, 641, 480, 16, 7},
        {"CLIENT_WIDTH 800\n", 50, 89, 800, 600, 16, 7},
    };
    for (const Row& r : rows) {
        Definitions(r.defs);
        int cw, ch;
        GetDirtyCellSize(&cw, &ch);
        EXPECT_EQ(cw, r.cw) << r.defs;
        EXPECT_EQ(ch, r.ch) << r.defs;
        TPage* p = CreatePage24(r.page_w, r.page_h, 0);
        TDirtyGrid* g = AddDirtyGridUser(p);
        EXPECT_EQ(g->columns, r.columns) << r.defs;
        EXPECT_EQ(g->rows, r.rows) << r.defs;
        FreePage(p, 1);
        EXPECT_EQ(FindDirtyGrid(p), nullptr) << "a freed page takes its grid along";
    }
}

// Widened to int so that a failed comparison prints numbers.
std::vector<int> DirtyCells(const TDirtyGrid* g) { return std::vector<int>(g->cells.begin(), g->cells.end()); }

TEST_F(ComposeTest, MarkingClampsToTheGrid) {
    TPage* p = CreatePage24(100, 100, 0);  // 3 x 2 cells of 40 x 72
    TDirtyGrid* g = AddDirtyGridUser(p);
    // Cells are listed row by row, three per row. The rectangle at (39, 71) is 2 x 2 and crosses
    // both x = 40 and y = 72, so it touches cells 0, 1, 3 and 4. The one at (90, 90) starts in
    // column 2, row 1, which is cell 5.
    struct Row {
        TRect r;
        std::vector<int> cells;
    } rows[] = {
        {{0, 0, 1, 1}, {1, 0, 0, 0, 0, 0}},
        {{39, 71, 2, 2}, {1, 1, 0, 1, 1, 0}},
        {{-500, -500, 10000, 10000}, {1, 1, 1, 1, 1, 1}},
        {{90, 90, 1000, 1000}, {0, 0, 0, 0, 0, 1}},
        {{200, 0, 5, 5}, {0, 0, 0, 0, 0, 0}},
        {{0, 0, INT32_MAX, INT32_MAX}, {1, 1, 1, 1, 1, 1}},
    };
    for (const Row& r : rows) {
        std::fill(g->cells.begin(), g->cells.end(), 0);
        g->dirty = 0;
        MarkDirtyRect(p, r.r);
        EXPECT_EQ(DirtyCells(g), r.cells) << r.r.x << "," << r.r.y;
        // The flag is set even for the rectangle at x = 200, which lies outside the page and marks
        // no cell.
        EXPECT_EQ(g->dirty, 1);
    }
    std::fill(g->cells.begin(), g->cells.end(), 0);
    LockScreen();
    MarkDirtyRect(p, TRect{0, 0, 10, 10});
    EXPECT_EQ(DirtyCells(g), (std::vector<int>{0, 0, 0, 0, 0, 0})) << "locked: nothing marked";
    UnlockScreen();
    // Nothing to compare here: the test only has to survive a null page.
    MarkDirtyRect(nullptr, TRect{0, 0, 10, 10});
}

// A small sprite list for the tests, head (top) first.
struct Sprites {
    std::vector<TSpriteView> list;
    std::vector<void*> updated;
    // The callbacks hold this object's address, so it must outlive their use. They read the list
    // at each visit, so later changes to it take effect.
    void Install() {
        SetSpriteSource(TSpriteSource{
            [this](bool tail_first, const std::function<void(const TSpriteView&)>& visit) {
                if (tail_first)
                    for (auto it = list.rbegin(); it != list.rend(); ++it) visit(*it);
                else
                    for (const TSpriteView& s : list) visit(s);
            },
            [this](void* sprite) { updated.push_back(sprite); }});
    }
};

// Places the top left corner of rect at (x, y) on dest. An alpha of 0 is opaque and 255 is
// invisible.
TSpriteView Show(TPage* source, TRect rect, TPage* dest, int x, int y, int alpha = 0) {
    TSpriteView s;
    s.source = source;
    s.source_rect = rect;
    s.dest = dest;
    s.x = x;
    s.y = y;
    s.alpha = alpha;
    return s;
}

TEST_F(ComposeTest, MarkingFollowsSpritesAcrossPages) {
    TPage* front = CreatePage24(640, 480, 1);
    SetFrontPage(front);
    TPage* middle = CreatePage24(200, 200, 0);
    TPage* picture = CreatePage24(50, 50, 0);
    Sprites sp;
    // picture shown on middle at (100, 0) from source (10, 10); middle shown
    // on the front page at (300, 150).
    sp.list.push_back(Show(picture, TRect{10, 10, 40, 40}, middle, 100, 0));
    sp.list.push_back(Show(middle, TRect{0, 0, 200, 200}, front, 300, 150));
    sp.Install();
    AddDirtyGridUser(middle);
    CreateFrontPageGrid(1);
    // Drawing marks by itself, with no call to MarkDirtyRect. The picture has no grid of its own,
    // yet the mark travels through both sprites; the grids have to exist before this line.
    GrpFillRect(picture, TRect{20, 20, 5, 5}, 0xFFFFFF);
    // On middle: (20 + 100 - 10, 20 - 10) = (110, 10): cell column 2, row 0.
    TDirtyGrid* gm = FindDirtyGrid(middle);
    EXPECT_EQ(gm->cells[0 * gm->columns + 2], 1);
    // Exactly one cell: the 5 x 5 area covers x 110 to 114 and y 10 to 14, all inside one cell of
    // 40 x 72.
    EXPECT_EQ(std::count(gm->cells.begin(), gm->cells.end(), 1), 1);
    // On the front page: (110 + 300, 10 + 150) = (410, 160): column 10, row 2.
    TDirtyGrid* gf = FindDirtyGrid(front);
    EXPECT_EQ(gf->cells[2 * gf->columns + 10], 1);
    EXPECT_EQ(std::count(gf->cells.begin(), gf->cells.end(), 1), 1);
}

TEST_F(ComposeTest, TransformedSourcesDirtyTheWholeDestination) {
    TPage* front = CreatePage24(640, 480, 1);
    SetFrontPage(front);
    TPage* picture = CreatePage24(50, 50, 0);
    Sprites sp;
    // Starts away from 0 so that the reset can be seen.
    int stamp = 7;
    TSpriteView s = Show(picture, TRect{0, 0, 50, 50}, front, 10, 10);
    s.transform = true;
    s.stamp = &stamp;
    sp.list.push_back(s);
    sp.Install();
    CreateFrontPageGrid(1);
    // One source pixel would touch a single cell if the sprite were shown plainly; with a
    // transform its place is not worked out, and all 16 * 7 = 112 cells are marked.
    MarkDirtyRect(picture, TRect{0, 0, 1, 1});
    TDirtyGrid* g = FindDirtyGrid(front);
    EXPECT_EQ(std::count(g->cells.begin(), g->cells.end(), 1), 16 * 7);
    EXPECT_EQ(stamp, 0) << "the work page is rebuilt";
}

TEST_F(ComposeTest, CyclesOfPagesEndTheMarking) {
    TPage* a = CreatePage24(100, 100, 0);
    TPage* b = CreatePage24(100, 100, 0);
    Sprites sp;
    // Each page is shown on the other one pixel further right, so the rectangle differs after
    // every hop and the marking cannot end just by meeting the same rectangle again. Returning
    // from MarkDirtyRect is half of what is tested.
    sp.list.push_back(Show(a, TRect{0, 0, 100, 100}, b, 1, 0));
    sp.list.push_back(Show(b, TRect{0, 0, 100, 100}, a, 1, 0));
    sp.Install();
    AddDirtyGridUser(a);
    AddDirtyGridUser(b);
    MarkDirtyRect(a, TRect{0, 0, 10, 10});
    EXPECT_EQ(FindDirtyGrid(a)->cells[0], 1);
    EXPECT_EQ(FindDirtyGrid(b)->cells[0], 1);
}

TEST_F(ComposeTest, ComposeDrawsSpritesBottomToTopAndShowsThem) {
    platform::HWND w = MakeMainWindow(640, 480);
    TPage* front = CreatePage24(640, 480, 1);
    SetFrontPage(front);
    CreateFrontPageGrid(1);
    TPage* red = CreatePage24(100, 100, 0);
    TPage* blue = CreatePage24(100, 100, 0);
    // Colours are given with red in the low byte, while the page stores blue first, so 0x0000FF
    // reads back as 0, 0, 255.
    GrpFillRect(red, TRect{0, 0, 100, 100}, 0x0000FF);
    GrpFillRect(blue, TRect{0, 0, 100, 100}, 0xFF0000);
    Sprites sp;
    int top = 1, bottom = 2;
    sp.list.push_back(Show(blue, TRect{0, 0, 100, 100}, front, 50, 50));   // head: on top
    sp.list.push_back(Show(red, TRect{0, 0, 100, 100}, front, 0, 0));      // tail: below
    // The pointers serve only as identities, to see which sprite was updated and when.
    sp.list[0].sprite = &top;
    sp.list[1].sprite = &bottom;
    sp.Install();
    // Marks everything, so the whole page is composed; the count further down then shows that
    // composing cleared every cell.
    MarkDirtyRect(front, TRect{0, 0, 640, 480});
    ComposeFrame();
    // Updates run from the head down, the opposite of the drawing order, so both directions of the
    // sprite source are used.
    EXPECT_EQ(sp.updated, (std::vector<void*>{&top, &bottom}));
    auto px = [&](int x, int y) { return std::vector<uint8_t>(&front->bits[At(front, x, y)], &front->bits[At(front, x, y)] + 3); };
    EXPECT_EQ(px(10, 10), (std::vector<uint8_t>{0, 0, 255}));
    EXPECT_EQ(px(60, 60), (std::vector<uint8_t>{255, 0, 0})) << "the head is drawn last";
    EXPECT_EQ(px(200, 200), (std::vector<uint8_t>{0, 0, 0}));
    EXPECT_EQ(std::count(FindDirtyGrid(front)->cells.begin(), FindDirtyGrid(front)->cells.end(), 1), 0);
    // The window shows the front page.
    platform::UpdateWindow(w);
    // Lets the pending paint message run; the presented frame is read only after that.
    Drain();
    auto frame = platform::headless::PresentedFrame(w);
    ASSERT_TRUE(frame.has_value());
    ASSERT_EQ(frame->width, 640);
    ASSERT_EQ(frame->height, 480);
    // Compared row by row because the frame's stride may be larger than the 640 * 3 bytes of
    // pixels.
    for (int y = 0; y < 480; ++y)
        ASSERT_EQ(0, std::memcmp(&frame->pixels[static_cast<size_t>(y) * frame->stride], front->Row(y), 640 * 3)) << y;
}

TEST_F(ComposeTest, HiddenAndTransparentSpritesAreNotDrawn) {
    TPage* front = CreatePage24(100, 100, 1);
    SetFrontPage(front);
    CreateFrontPageGrid(1);
    TPage* white = CreatePage24(10, 10, 0);
    GrpFillRect(white, TRect{0, 0, 10, 10}, 0xFFFFFF);
    Sprites sp;
    // Fully transparent by its alpha, while the second sprite is opaque but hidden. Either one, if
    // drawn, would leave 255 in the black page.
    sp.list.push_back(Show(white, TRect{0, 0, 10, 10}, front, 0, 0, 255));
    sp.list.push_back(Show(white, TRect{0, 0, 10, 10}, front, 20, 0));
    sp.list.back().hide = 1;
    sp.Install();
    MarkDirtyRect(front, TRect{0, 0, 100, 100});
    ComposeFrame();
    EXPECT_EQ(front->bits[At(front, 0, 0)], 0);
    EXPECT_EQ(front->bits[At(front, 20, 0)], 0);
}

TEST_F(ComposeTest, UnusedGridsGoUnlessKept) {
    TPage* a = CreatePage24(10, 10, 0);
    TPage* b = CreatePage24(10, 10, 0);
    AddDirtyGridUser(a);
    AddDirtyGridUser(b)->keep = 1;
    // Both grids lose their only user, so keep is the one difference between them when
    // ComposeFrame has run.
    RemoveDirtyGridUser(a);
    RemoveDirtyGridUser(b);
    ComposeFrame();
    EXPECT_EQ(FindDirtyGrid(a), nullptr);
    EXPECT_NE(FindDirtyGrid(b), nullptr);
    EXPECT_EQ(CountDirtyGrids(), 1);
}

TEST_F(ComposeTest, BlitChoosesByDrawMode) {
    TPage* s = CreatePage24(1, 1, 0);
    TPage* d = CreatePage24(1, 1, 0);
    // The destination's alpha page starts at 200 in each row, which shows whether a mode touches
    // it: the normal mode scales it by the level, while add, lighten and multiply leave it.
    d->alphaPage = CreatePage8(1, 1, 0);
    const TRect r{0, 0, 1, 1};
    // Worked for the first channel, source 100 over 50. Blending at level 128 gives (6450 + 12800)
    // >> 8 = 75 and alpha 25600 >> 8 = 100. Multiply gives 50 * 101 >> 8 = 19, then (50 + 255 *
    // 19) >> 8 = 19.
    struct Row {
        const char* name;
        int mode, level;
        std::vector<uint8_t> want;
        int want_alpha;    // -1: not looked at
        int source_alpha;  // the source's alpha page value (0 opaque, 255 clear); -1: no alpha page
    } rows[] = {
        {"normal opaque copies", 0, 0, {100, 150, 200}, 0, -1},
        {"normal blends", 0, 128, {(129 * 50 + 128 * 100) >> 8, (129 * 50 + 128 * 150) >> 8, (129 * 50 + 128 * 200) >> 8}, (200 * 128) >> 8, -1},
        {"add", kDrawAdd, 0, {150, 200, 250}, 200, -1},
        {"lighten", kDrawLighten, 0, {100, 150, 200}, 200, -1},
        // d' = (d + 255 * (d * (s + 1) >> 8)) >> 8 at level 0.
        {"multiply", kDrawMultiply, 0, {19, 29, 39}, 200, -1},
        {"multiply at level 128", kDrawMultiply, 128, {(129 * 50 + 127 * 19) >> 8, (129 * 50 + 127 * 29) >> 8, (129 * 50 + 127 * 39) >> 8}, 200, -1},
        {"through a clear alpha keeps the destination", 0, 0, {50, 50, 50}, -1, 255},
        {"through an opaque alpha takes the source", 0, 0, {100, 150, 200}, -1, 0},
    };
    for (const Row& row : rows) {
        s->drawMode = row.mode;
        // The previous row's alpha page is freed and the pointer cleared, so a row with -1 really
        // runs without one.
        if (s->alphaPage) FreePage(s->alphaPage, 1);
        s->alphaPage = nullptr;
        if (row.source_alpha >= 0) {
            s->alphaPage = CreatePage8(1, 1, 0);
            s->alphaPage->bits[0] = static_cast<uint8_t>(row.source_alpha);
        }
        // The blit overwrites the destination, so pixels and alpha are set again for every row.
        uint8_t src[3] = {100, 150, 200}, dst[3] = {50, 50, 50};
        std::memcpy(s->bits, src, 3);
        std::memcpy(d->bits, dst, 3);
        d->alphaPage->bits[0] = 200;
        BlitSpriteRect(s, r, d, r, row.level);
        EXPECT_EQ(std::vector<uint8_t>(d->bits, d->bits + 3), row.want) << row.name;
        if (row.want_alpha >= 0) EXPECT_EQ(d->alphaPage->bits[0], row.want_alpha) << row.name;
    }
}

}  // namespace
