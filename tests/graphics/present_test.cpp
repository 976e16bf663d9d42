// The view state, coordinate maps and the paint of the front page, read
// back from the headless window.
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "graphics/pages/modify.h"
#include "graphics/pages/pixels.h"
#include "tests/graphics/pixel_support.h"
#include "tests/graphics/screen_fixture.h"

using namespace graphics;

namespace {

// Sets up a front page and a view, then checks either the numbers the view yields or the pixels
// that reach a 640 by 480 headless window. The view is shared state behind free functions:
// SetFrontPage, the scale, origin and shake setters and SetScreenView change it, and
// GetScreenView, the coordinate maps and the paint read it. Tests that look at pixels go through
// Painted, which forces a whole paint and returns the frame. The order matters where invalidation
// is checked, since a paint must first clear what the setup marked.
class PresentTest : public screentest::ScreenTest {
protected:
    platform::HWND window = nullptr;
    void SetUp() override {
        ScreenTest::SetUp();
        window = MakeMainWindow(640, 480);
    }
    platform::Surface Painted() {
        // A null rectangle invalidates the whole client area, so the frame does not depend on what
        // was painted before.
        platform::InvalidateRect(window, nullptr, false);
        platform::UpdateWindow(window);
        Drain();
        auto frame = platform::headless::PresentedFrame(window);
        EXPECT_TRUE(frame.has_value());
        return frame.value_or(platform::Surface{});
    }
    static std::vector<uint8_t> At(const platform::Surface& s, int x, int y) {
        // Rows are found by the stride, which may be wider than three bytes per pixel. The
        // coordinates must lie inside the surface.
        const uint8_t* p = &s.pixels[static_cast<size_t>(y) * s.stride + static_cast<size_t>(x) * 3];
        return std::vector<uint8_t>(p, p + 3);
    }
};

TEST_F(PresentTest, CoordinateMaps) {
    TPage* front = CreatePage24(640, 480, 1);
    SetFrontPage(front);
    SetDisplayScale(960, 720, 1.5, 1.5);
    SetDisplayOrigin(10, 0);
    // A page coordinate is scaled first and then moved by the origin: 100 * 1.5 + 10 = 160. With
    // the shake of 4 set below it becomes 164.
    EXPECT_EQ(PageToClientX(100), 160);
    EXPECT_EQ(ClientToPageX(160), 100);
    EXPECT_EQ(PageToClientY(100), 150);
    EXPECT_EQ(ClientToPageY(150), 100);
    SetScreenShake(4, -2);
    EXPECT_EQ(PageToClientX(100), 164);
    EXPECT_EQ(ClientToPageY(148), 100);
    EXPECT_EQ(IsInsidePicture(0, 0), 1);
    // The far limits expected here hold origin plus shake twice and are inclusive: 2 * (10 + 4) =
    // 28 across and 2 * (0 - 2) = -4 down.
    EXPECT_EQ(IsInsidePicture(960 + 28, 720 - 4), 1);
    EXPECT_EQ(IsInsidePicture(960 + 29, 0), 0);
    EXPECT_EQ(IsInsidePicture(-1, 0), 0);
}

TEST_F(PresentTest, VisiblePageRect) {
    TPage* front = CreatePage24(640, 480, 1);
    SetFrontPage(front);
    TRect r;
    SetDisplayOrigin(-20, 0);
    GetVisiblePageRect(&r);
    // A negative origin pushes 20 columns out of view, leaving 620. A positive one, as in the next
    // check, cuts nothing off.
    EXPECT_EQ(r, (TRect{20, 0, 620, 480}));
    SetDisplayOrigin(5, -7);
    GetVisiblePageRect(&r);
    EXPECT_EQ(r, (TRect{0, 7, 640, 473}));
}

TEST_F(PresentTest, SameSizeKeepsTheViewOtherSizeResetsIt) {
    TPage* a = CreatePage24(640, 480, 1);
    TPage* b = CreatePage24(640, 480, 1);
    TPage* c = CreatePage24(320, 240, 1);
    SetFrontPage(a);
    SetDisplayScale(1280, 960, 2.0, 2.0);
    SetDisplayOrigin(3, 4);
    SetScreenShake(1, 1);
    SetFrontPage(b);
    EXPECT_EQ(GetScreenView().x_scale, 2.0);
    EXPECT_EQ(GetScreenView().origin_x, 3);
    EXPECT_EQ(GetScreenView().shake_x, 1);
    EXPECT_NE(GetScreenView().scaled, nullptr);
    SetFrontPage(c);
    EXPECT_EQ(GetScreenView().x_scale, 1.0);
    EXPECT_EQ(GetScreenView().origin_x, 0);
    EXPECT_EQ(GetScreenView().shake_x, 0);
    EXPECT_EQ(GetScreenView().display_width, 320);
    EXPECT_EQ(GetScreenView().scaled, nullptr);
}

TEST_F(PresentTest, NonPositiveScalesMeanUnscaled) {
    TPage* front = CreatePage24(640, 480, 1);
    SetFrontPage(front);
    SetScreenView(0, 0, 640, 480, -1.0, -1.0, true);
    EXPECT_EQ(GetScreenView().x_scale, 1.0);
    EXPECT_EQ(GetScreenView().scaled, nullptr);
    // NaN compares false with everything, so a plain test for a scale of zero or less would let it
    // through.
    SetScreenView(7, 8, 640, 480, 0.0, std::nan(""), true);
    EXPECT_EQ(GetScreenView().y_scale, 1.0);
    EXPECT_EQ(GetScreenView().origin_x, 7) << "kept";
    SetScreenView(7, 8, 800, 600, 1.25, 1.25, false);
    EXPECT_EQ(GetScreenView().origin_x, 0) << "ends at (0, 0)";
}

// A display of another size than the page, stretched by the system: a
// changed page rectangle is invalidated where it shows, not where it lies on
// the page.
TEST_F(PresentTest, StretchedViewInvalidatesTheDisplayedRectangle) {
    TPage* front = CreatePage24(320, 240, 1);
    SetFrontPage(front);
    SetScreenView(0, 0, 640, 480, -1.0, -1.0, true);
    ASSERT_EQ(GetScreenView().scaled, nullptr);
    // Setting the page and view may leave areas waiting for a paint. They must be gone, or the
    // update rectangle below would show them instead of the changed one.
    Painted();
    platform::RECT rc{};
    ASSERT_FALSE(platform::GetUpdateRect(window, &rc)) << "nothing waits after a paint";
    TRect r{100, 50, 20, 10};
    InvalidatePageRect(&r);
    ASSERT_TRUE(platform::GetUpdateRect(window, &rc));
    // The display is twice the page in both directions, so x 100 to 120 and y 50 to 60 must cover
    // 200 to 240 and 100 to 120 in the window.
    EXPECT_LE(rc.left, 200);
    EXPECT_LE(rc.top, 100);
    EXPECT_GE(rc.right, 240);
    EXPECT_GE(rc.bottom, 120);
    EXPECT_LE(rc.right, 243) << "grown by a pixel or two only";
}

TEST_F(PresentTest, PaintWithoutAFrontPageIsWhite) {
    SetFrontPage(CreatePage24(8, 8, 1));
    SetFrontPage(nullptr);
    platform::Surface s = Painted();
    EXPECT_EQ(At(s, 0, 0), (std::vector<uint8_t>{255, 255, 255}));
    EXPECT_EQ(At(s, 639, 479), (std::vector<uint8_t>{255, 255, 255}));
}

TEST_F(PresentTest, ShakeLeavesBlackStrips) {
    TPage* front = CreatePage24(640, 480, 1);
    GrpFillRect(front, TRect{0, 0, 640, 480}, 0x00FFFFFF);
    SetFrontPage(front);
    // The picture moves 5 right and 3 up, which uncovers columns 0 to 4 and rows 477 to 479.
    SetScreenShake(5, -3);
    platform::Surface s = Painted();
    const std::vector<uint8_t> white{255, 255, 255}, black{0, 0, 0};
    EXPECT_EQ(At(s, 4, 100), black) << "left strip";
    EXPECT_EQ(At(s, 5, 100), white);
    EXPECT_EQ(At(s, 100, 476), white);
    EXPECT_EQ(At(s, 100, 477), black) << "bottom strip";
    EXPECT_EQ(At(s, 639, 0), white);
}

TEST_F(PresentTest, UnscaledPaintShowsTheFrontPage) {
    TPage* front = CreatePage24(640, 480, 1);
    pixeltest::Scramble(front, 5);
    SetFrontPage(front);
    platform::Surface s = Painted();
    for (int y = 0; y < 480; ++y) ASSERT_EQ(0, std::memcmp(&s.pixels[static_cast<size_t>(y) * s.stride], front->Row(y), 640 * 3));
}

TEST_F(PresentTest, ScaledPaintFlagsCellsAndShowsTheScaledPage) {
    TPage* front = CreatePage24(320, 240, 1);
    GrpFillRect(front, TRect{0, 0, 320, 240}, 0x00406080);
    SetFrontPage(front);
    SetDisplayScale(640, 480, 2.0, 2.0);
    for (int r = 0; r < kPresentRows; ++r)
        for (int c = 0; c < kPresentColumns; ++c) EXPECT_TRUE(PresentCellFlagged(r, c));
    platform::Surface s = Painted();
    EXPECT_FALSE(PresentCellFlagged(0, 0)) << "painted cells are cleared";
    EXPECT_EQ(At(s, 320, 240), (std::vector<uint8_t>{0x40, 0x60, 0x80}));
    // One changed rect flags only the cells it touches: columns of 20 pixels,
    // rows from r * 240 / 9. A rect that ends on a cell's first pixel (45 + 15
    // = 60) touches it too, as the cells were always flagged.
    TRect r{45, 30, 15, 10};
    // Columns 45 / 20 = 2 and 60 / 20 = 3 are touched, and y 30 to 40 lies within row 1, which
    // starts at 26. The count of 2 proves that no other cell was flagged.
    InvalidatePageRect(&r);
    int flagged = 0;
    for (int row = 0; row < kPresentRows; ++row)
        for (int c = 0; c < kPresentColumns; ++c) flagged += PresentCellFlagged(row, c);
    EXPECT_EQ(flagged, 2);
    EXPECT_TRUE(PresentCellFlagged(1, 2));
    EXPECT_TRUE(PresentCellFlagged(1, 3));
}

}  // namespace
