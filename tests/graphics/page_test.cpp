/*
 * Exercises the page store: creation and size limits, the linked list, handles, the front page and
 * the two clipping routines. Pages live in one list shared by the whole process, so a page left
 * over from one test would upset the next one's counts; the PageTest fixture therefore frees them
 * after each test, and the two clipping tests do it in their last statement. Most checks create
 * pages, run one freeing or clipping call, then look at the list, the handles or the returned
 * rectangles. The failed-allocation case runs in a child process, because it ends the process.
 */
#include "graphics/pages/page.h"

#include <climits>
#include <cstring>

#include <gtest/gtest.h>

#include "graphics/screen/present.h"
#include "tests/graphics/pixel_support.h"

using namespace graphics;


namespace {

struct PageTest : ::testing::Test {
    void TearDown() override { FreeAllPages(); }
};

TEST_F(PageTest, StridesAndHeaders) {
    // Rows are padded up to a multiple of 4 bytes: width 3 at 24 bits needs 9 bytes and gets 12,
    // width 5 at 8 bits needs 5 and gets 8.
    struct Row {
        int width, is8bit, stride;
    } rows[] = {
        {1, 0, 4}, {2, 0, 8}, {3, 0, 12}, {4, 0, 12}, {5, 0, 16},
        {1, 1, 4}, {2, 1, 4}, {3, 1, 4}, {4, 1, 4}, {5, 1, 8},
    };
    for (const Row& r : rows) {
        TPage* p = r.is8bit ? CreatePage8(r.width, 3, 0) : CreatePage24(r.width, 3, 0);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->stride, r.stride) << r.width << " " << r.is8bit;
        EXPECT_EQ(p->info.header.size, 40u);
        EXPECT_EQ(p->info.header.width, r.width);
        // A negative height in a Windows bitmap header means that the top row comes first in
        // memory. The page's own height stays positive, as the loop bound below needs.
        EXPECT_EQ(p->info.header.height, -3);
        EXPECT_EQ(p->info.header.planes, 1);
        EXPECT_EQ(p->info.header.bitCount, r.is8bit ? 8 : 24);
        EXPECT_EQ(p->info.header.clrUsed, r.is8bit ? 256u : 0u);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p->bits) % 64, 0u);
        for (int i = 0; i < p->stride * p->height; ++i) ASSERT_EQ(p->bits[i], 0);
        EXPECT_EQ(p->palette != nullptr, r.is8bit != 0);
    }
}

TEST_F(PageTest, GreyPaletteAndNegativeHeight) {
    // The sign of the height is accepted and dropped: -7 gives a page 7 rows high.
    TPage* p = CreatePage8Raw(2, -7, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->height, 7);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(p->palette[i].blue, i);
        EXPECT_EQ(p->palette[i].green, i);
        EXPECT_EQ(p->palette[i].red, i);
        EXPECT_EQ(p->palette[i].reserved, 0);
    }
}

TEST_F(PageTest, RefusesSizesOutsideLimits) {
    // The last row has both sides within the limit and fails on the total: 65535 pixels of 3 bytes
    // pad to a stride of 196608, times 65535 rows. INT_MIN is listed because it has no positive
    // counterpart in an int.
    struct Row {
        int w, h;
    } rows[] = {{0, 1}, {1, 0}, {-1, 5}, {65536, 1}, {1, 65536}, {INT_MAX, 1}, {1, INT_MIN},
                {65535, 65535} /* 12 GiB */};
    for (const Row& r : rows) {
        EXPECT_EQ(CreatePage24(r.w, r.h, 0), nullptr) << r.w << "x" << r.h;
        EXPECT_EQ(CreatePage8(r.w, r.h, 0), nullptr) << r.w << "x" << r.h;
    }
    // A refused creation must not leave a half-made page in the list.
    EXPECT_EQ(CountPages(), 0);
    // 65535 is the largest width that passes; its stride rounds up to 65536.
    TPage* wide = CreatePage8Raw(65535, 2, 0);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->stride, 65536);
}

TEST_F(PageTest, ListKeepAndFree) {
    TPage* a = CreatePage24(4, 4, 0);
    TPage* b = CreatePage24(4, 4, 1);
    TPage* c = CreatePage8(4, 4, 0);
    // New pages go to the head of the list, so it runs from newest to oldest.
    EXPECT_EQ(PageList, c);
    EXPECT_EQ(c->next, b);
    EXPECT_EQ(b->next, a);
    EXPECT_EQ(CountPages(), 3);

    // FreePage returns 0 for null and 1 when it declines: b was created with keep set and the
    // second argument, which forces the free, is 0.
    EXPECT_EQ(FreePage(nullptr, 0), 0);
    EXPECT_EQ(FreePage(b, 0), 1);
    EXPECT_TRUE(IsLivePage(b));
    // The handles are taken while the pages are alive, since a and c dangle after the next call
    // and can then be asked about by number alone.
    uint32_t aid = PageHandle(a), bid = PageHandle(b), cid = PageHandle(c);
    FreeUnkeptPages();
    EXPECT_EQ(CountPages(), 1);
    EXPECT_EQ(PageList, b);
    EXPECT_EQ(IsNotPage(aid), 1);
    EXPECT_EQ(IsNotPage(cid), 1);
    EXPECT_EQ(IsNotPage(bid), 0);
    EXPECT_EQ(PageFromHandle(bid), b);
    EXPECT_EQ(FreePage(b, 1), 0);
    EXPECT_EQ(IsNotPage(bid), 1);
    EXPECT_EQ(CountPages(), 0);
    EXPECT_EQ(PageList, nullptr);
}

TEST_F(PageTest, HandlesAreNonzeroFreshAndNeverReused) {
    EXPECT_EQ(IsNotPage(0), 1);
    uint32_t seen_last = 0;
    for (int i = 0; i < 5; ++i) {
        TPage* p = CreatePage8(1, 1, 0);
        ASSERT_NE(p->id, 0u);
        // Growing ids mean that a stale handle cannot come to name a newer page.
        EXPECT_GT(p->id, seen_last);  // creation order
        seen_last = p->id;
        FreePage(p, 0);
        EXPECT_EQ(IsNotPage(seen_last), 1);
    }
}

TEST_F(PageTest, KeepAllPagesSurvivesReset) {
    TPage* during_start = CreatePage24(2, 2, 0);
    // The call marks the pages that exist at this moment; one created afterwards is still freed by
    // the reset.
    KeepAllPages();
    TPage* later = CreatePage24(2, 2, 0);
    uint32_t later_id = later->id;
    FreeUnkeptPages();
    EXPECT_TRUE(IsLivePage(during_start));
    EXPECT_EQ(IsNotPage(later_id), 1);
}

TEST_F(PageTest, ResetPassesOverTheFrontPage) {
    TPage* shown = CreatePage24(4, 4, 0);
    // The page has keep 0, so being the front page is what saves it from the reset.
    SetFrontPage(shown);
    FreeUnkeptPages();
    EXPECT_TRUE(IsLivePage(shown));
    EXPECT_EQ(GetFrontPage(), shown);
}

TEST_F(PageTest, FreeingAnAlphaPageDetachesIt) {
    TPage* pic = CreatePage24(3, 3, 0);
    TPage* alpha = CreatePage8(3, 3, 0);
    // The link is made by hand here. Freeing the alpha page first must clear both fields, or pic
    // would keep a dangling pointer that it also claims to own.
    pic->alphaPage = alpha;
    pic->ownsAlpha = 1;
    FreePage(alpha, 0);
    EXPECT_EQ(pic->alphaPage, nullptr);
    EXPECT_EQ(pic->ownsAlpha, 0);
}

TEST_F(PageTest, FreeAllPagesDropsTheFrontPage) {
    TPage* front = CreatePage24(8, 8, 1);
    SetFrontPage(front);
    FreeAllPages();
    EXPECT_EQ(GetFrontPage(), nullptr);
    EXPECT_EQ(CountPages(), 0);
    // A forced free of the shown page does not leave it shown either.
    front = CreatePage24(8, 8, 1);
    SetFrontPage(front);
    // The page was created with keep set, so the free has to be forced.
    FreePage(front, 1);
    EXPECT_EQ(GetFrontPage(), nullptr);
}

struct ClipRow {
    const char* name;
    TRect in;
    TRect out;
    int result;
};

TEST(ClipRectTest, Table) {
    TPage* p = CreatePage8(100, 100, 0);
    // Right and bottom edges are exclusive, so x = 100 on a page 100 wide is already outside. The
    // corner row loses 5 of its 10 pixels each way. In the huge rows x + w can pass INT_MAX: 99 +
    // (INT_MAX - 50) does not fit an int, yet one column must remain. INT_MIN + 1 + INT_MAX is 0,
    // which ends just left of the page.
    const ClipRow rows[] = {
        {"inside", {10, 10, 5, 5}, {10, 10, 5, 5}, 0},
        {"top-left corner", {-5, -5, 10, 10}, {0, 0, 5, 5}, 0},
        {"right of page", {100, 0, 5, 5}, {0, 0, 0, 0}, 1},
        {"below page", {0, 100, 5, 5}, {0, 0, 0, 0}, 1},
        {"left of page", {-10, 0, 10, 5}, {0, 0, 0, 0}, 1},
        {"above page", {0, -10, 5, 10}, {0, 0, 0, 0}, 1},
        {"over every edge", {-10, -20, 200, 300}, {0, 0, 100, 100}, 0},
        {"right edge", {95, 95, 10, 10}, {95, 95, 5, 5}, 0},
        {"zero width", {5, 5, 0, 5}, {0, 0, 0, 0}, 1},
        {"negative height", {5, 5, 5, -1}, {0, 0, 0, 0}, 1},
        {"huge width", {100 - 1, 0, INT_MAX - 50, 1}, {99, 0, 1, 1}, 0},
        {"x = 100, w = INT_MAX - 50", {100, 0, INT_MAX - 50, 1}, {0, 0, 0, 0}, 1},
        {"INT_MIN x", {INT_MIN, 0, INT_MAX, 1}, {0, 0, 0, 0}, 1},
        {"INT_MAX everything", {INT_MAX, INT_MAX, INT_MAX, INT_MAX}, {0, 0, 0, 0}, 1},
        {"INT_MIN x, INT_MAX w spans", {INT_MIN + 1, 0, INT_MAX, 1}, {0, 0, 0, 0}, 1},
        {"negative x, huge w", {-1000, 3, INT_MAX, 2}, {0, 3, 100, 2}, 0},
    };
    for (const ClipRow& r : rows) {
        TRect rect = r.in;
        EXPECT_EQ(ClipRect(p, &rect), r.result) << r.name;
        EXPECT_EQ(rect, r.out) << r.name;
    }
    TRect none{0, 0, 5, 5};
    EXPECT_EQ(ClipRect(nullptr, &none), 1);
    FreeAllPages();
}

// The inputs are s and d, the expected results so and dout. An empty result zeroes both rectangles
// and returns 1.
struct PairRow {
    const char* name;
    TRect s, d;
    TRect so, dout;
    int result;
};

TEST(ClipRectPairTest, Table) {
    TPage* sp = CreatePage8(50, 40, 0);
    TPage* dp = CreatePage8(30, 20, 0);
    // The size comes from the source, and a cut on either side moves both. In "negative both" the
    // source loses 2, giving source 0, size 8, destination -1; the destination then loses 1 more,
    // giving source 1, size 7, destination 0.
    const PairRow rows[] = {
        {"inside", {1, 2, 5, 6}, {3, 4, 0, 0}, {1, 2, 5, 6}, {3, 4, 5, 6}, 0},
        {"dest w/h ignored", {1, 2, 5, 6}, {3, 4, 99, 1}, {1, 2, 5, 6}, {3, 4, 5, 6}, 0},
        {"source x -3 moves dest right", {-3, 0, 10, 5}, {0, 0, 0, 0}, {0, 0, 7, 5}, {3, 0, 7, 5}, 0},
        {"dest y -2 moves source down", {0, 0, 10, 5}, {0, -2, 0, 0}, {0, 2, 10, 3}, {0, 0, 10, 3}, 0},
        {"source past its page", {45, 35, 10, 10}, {0, 0, 0, 0}, {45, 35, 5, 5}, {0, 0, 5, 5}, 0},
        {"dest past its page", {0, 0, 10, 10}, {25, 15, 0, 0}, {0, 0, 5, 5}, {25, 15, 5, 5}, 0},
        {"dest off the page", {0, 0, 10, 10}, {30, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, 1},
        {"source off the page", {50, 0, 10, 10}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, 1},
        {"empty source", {0, 0, 0, 10}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, 1},
        {"huge dest x", {0, 0, 10, 10}, {INT_MAX, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, 1},
        {"huge negative source x", {INT_MIN, 0, INT_MAX, 5}, {INT_MAX, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, 1},
        {"x = 100, w = INT_MAX - 50", {100, 0, INT_MAX - 50, 5}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, 1},
        {"huge w from 0", {0, 0, INT_MAX - 50, INT_MAX}, {-5, -5, 0, 0}, {5, 5, 30, 20}, {0, 0, 30, 20}, 0},
        {"negative both", {-2, -2, 10, 10}, {-3, -3, 0, 0}, {1, 1, 7, 7}, {0, 0, 7, 7}, 0},
    };
    for (const PairRow& r : rows) {
        TRect s = r.s, d = r.d;
        EXPECT_EQ(ClipRectPair(sp, &s, dp, &d), r.result) << r.name;
        EXPECT_EQ(s, r.so) << r.name;
        EXPECT_EQ(d, r.dout) << r.name;
        // Clipping what is clipped changes nothing.
        TRect s2 = s, d2 = d;
        ClipRectPair(sp, &s2, dp, &d2);
        EXPECT_EQ(s2, s) << r.name;
        EXPECT_EQ(d2, d) << r.name;
    }
    FreeAllPages();
}

}  // namespace

#include "engine/system/alloc.h"

namespace {

// The statement runs in a child process, so the armed allocation failure and the exit do not reach
// the other tests.
TEST(PageDeathTest, AllocationFailureEndsTheProcess) {
    EXPECT_EXIT(
        {
            engine::FailNextAllocations(1);
            graphics::CreatePage24(16, 16, 0);
        },
        ::testing::ExitedWithCode(255), "");
}

}  // namespace
