// Turned text ("@" faces, escapement -900) on a window's DC, as dialogs
// paint their samples: the ink lands where the same call puts it on an 8-bit
// memory bitmap, in the text colour, and an opaque background fills the
// turned cell only.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/gdi_text.h"
#include "platform/paint.h"
#include "platform/sjis.h"
#include "platform/window.h"
#include "tests/support/font_files.h"
#include "tests/support/headless_fixture.h"

namespace {

using namespace platform;

// Draws one turned line of mixed one- and two-byte characters on an 8-bit memory bitmap and again
// on a window's DC, then compares the two pixel by pixel. The fixture opens a popup of kW by kH,
// the bitmap's own size, so one (x, y) names the same spot in both and the bitmap serves as the
// ink mask. Ink, paper and the untouched grey are told apart by exact colour, so the text must be
// drawn without smoothing.
constexpr int kW = 120, kH = 160, kX = 40, kY = 5, kHeight = 24;

LOGFONTA TurnedFont() {
    LOGFONTA lf;
    lf.lfHeight = kHeight;
    lf.lfWidth = kHeight / 2;
    // The unit is a tenth of a degree, counter-clockwise when positive, so -900 turns the line a
    // quarter clockwise and it runs down the page.
    lf.lfEscapement = lf.lfOrientation = -900;
    lf.lfWeight = 400;
    lf.lfCharSet = 128;
    lf.lfQuality = NONANTIALIASED_QUALITY;
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "@%s", Utf8ToCp932("IPAゴシック").c_str());
    return lf;
}

class GdiTextWindow : public testsupport::HeadlessTest {
protected:
    // A skip here keeps the test body from running, but TearDown still runs, so it must cope with
    // a null window.
    void SetUp() override {
        HeadlessTest::SetUp();
        if (!testsupport::HaveIpaFonts()) GTEST_SKIP() << "IPA fonts not installed";
        testsupport::UseIpaFontsOnly();
        WNDCLASS cls;
        cls.className = "TURNED_TEXT";
        cls.lpfnWndProc = DefWindowProc;
        RegisterClass(cls);
        window = CreateWindowEx(0, "TURNED_TEXT", "t", WS_POPUP, 0, 0, kW, kH, nullptr);
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override {
        UseOnlyFontFiles({});
        HeadlessTest::TearDown();
    }
    HWND window = nullptr;
};

TEST_F(GdiTextWindow, TurnedTextLandsAsOnAMemoryBitmap) {
    // With cells 24 high and half-width 12, the three two-byte characters advance 24 each and the
    // two letters 12 each: 96 rows, from y = 5 to 100, which fits in kH.
    const std::string text = Utf8ToCp932("文字ab。");
    const LOGFONTA lf = TurnedFont();

    // The memory bitmap: white, the text in index 0.
    std::vector<uint8_t> bits(static_cast<size_t>(kW) * kH, 255);
    HDC mem = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateBitmap8(bits.data(), kW, kH, kW);
    SelectObject(mem, bitmap);
    HFONT memFont = CreateFontIndirectA(&lf);
    SelectObject(mem, memFont);
    // Transparent mode leaves the paper at 255, so a zero byte can only be ink, which the
    // comparison below relies on.
    SetBkMode(mem, TRANSPARENT);
    SetTextColor(mem, 0);
    ASSERT_TRUE(TextOutA(mem, kX, kY, text.data(), static_cast<int>(text.size())));

    for (int bk : {TRANSPARENT, OPAQUE}) {
        SCOPED_TRACE(bk == OPAQUE ? "opaque" : "transparent");
        HDC dc = GetDC(window);
        ASSERT_NE(dc, nullptr);
        RECT all{0, 0, kW, kH};
        // Each pass starts from fresh grey, or the first pass's ink would still be there to be
        // counted in the second.
        FillRect(dc, &all, CreateSolidBrush(RGB(200, 200, 200)));
        HFONT font = CreateFontIndirectA(&lf);
        SelectObject(dc, font);
        SetBkMode(dc, bk);
        SetBkColor(dc, RGB(10, 20, 30));
        SetTextColor(dc, RGB(250, 0, 0));
        ASSERT_TRUE(TextOutA(dc, kX, kY, text.data(), static_cast<int>(text.size())));
        const Surface* s = GetClientSurface(window);
        ASSERT_NE(s, nullptr);
        int ink = 0, paper = 0, grey = 0, wrong = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                // Rows are stride bytes apart, which need not equal width times 3, so the offset
                // is built from the stride.
                const uint8_t* p = s->pixels.data() + static_cast<size_t>(y) * s->stride + static_cast<size_t>(x) * 3;
                const bool inked = bits[static_cast<size_t>(y) * kW + x] == 0;
                const bool isInk = p[0] == 0 && p[1] == 0 && p[2] == 250;  // blue, green, red
                const bool isPaper = p[0] == 30 && p[1] == 20 && p[2] == 10;
                const bool isGrey = p[0] == 200 && p[1] == 200 && p[2] == 200;
                ink += isInk;
                paper += isPaper;
                grey += isGrey;
                // A mismatch counts in both directions. A blended edge pixel would match none of
                // the three colours and so count as missing ink.
                wrong += inked != isInk;
                // The cell hangs left of x and runs down from y.
                const bool inCell = x >= kX - kHeight && x < kX && y >= kY;
                if (isPaper && !inCell) ++wrong;
            }
        EXPECT_GT(ink, 100);
        EXPECT_EQ(wrong, 0) << "ink where the memory bitmap has none, or the other way round, or paper outside the cell";
        if (bk == OPAQUE) EXPECT_GT(paper, 200) << "the cell's background";
        else EXPECT_EQ(paper, 0);
        // The turned cells cover at most 24 * 96 = 2304 of the 19200 pixels, so a fill that spread
        // over the window would fall below this half.
        EXPECT_GT(grey, kW * kH / 2) << "the rest untouched";
        DeleteObject(font);
        ReleaseDC(window, dc);
    }
    DeleteObject(memFont);
    DeleteObject(bitmap);
    DeleteDC(mem);
}

}  // namespace
