// Drawing into the client surface: StretchDIBits in its bitmap formats and
// orientations, FillRect, the paint clip, and the read-back of what the last
// EndPaint left.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "platform/headless.h"
#include "platform/paint.h"
#include "platform/window.h"
#include "tests/support/headless_fixture.h"
#include "tests/support/run_program.h"
#include "tests/support/test_support.h"
#include "tests/support/missing_tool.h"

namespace {

using namespace platform;
namespace hl = platform::headless;

class PaintTest : public testsupport::HeadlessTest {};

// A w x h picture whose pixel (x, y) has a colour unique to it.
struct Picture {
    int w, h;
    // The three formulas are cut to a byte, so they wrap for larger pictures. Pixel (2, 3) gives B
    // = 14 + 3 = 17, G = 6 + 33 + 3 = 42 and R = 2 + 15 + 100 = 117.
    uint8_t B(int x, int y) const { return static_cast<uint8_t>(x * 7 + y); }
    uint8_t G(int x, int y) const { return static_cast<uint8_t>(x * 3 + y * 11 + 3); }
    uint8_t R(int x, int y) const { return static_cast<uint8_t>(x + y * 5 + 100); }
};

// The picture as a DIB of the given depth and orientation.
std::vector<uint8_t> MakeDib(const Picture& p, int bpp, bool topDown, BITMAPINFO* info) {
    *info = BITMAPINFO{};
    info->bmiHeader.biWidth = p.w;
    // A negative height marks the rows as stored from the top down; a positive one means the
    // bottom row comes first.
    info->bmiHeader.biHeight = topDown ? -p.h : p.h;
    info->bmiHeader.biBitCount = static_cast<uint16_t>(bpp);
    // DIB rows are padded to a multiple of four bytes. Seven pixels of 24 bits are 168 bits: (168
    // + 31) / 32 = 6 words, so 24 bytes for 21 bytes of colour.
    int stride = ((p.w * bpp + 31) / 32) * 4;
    // The row padding and the fourth byte of 32-bit pixels keep this filler, so a reader that took
    // them for colour would produce wrong pixels.
    std::vector<uint8_t> bits(static_cast<size_t>(stride) * p.h, 0xEE);
    for (int y = 0; y < p.h; ++y) {
        // Bottom-up storage flips the row: with ten rows, picture row 0 is written at row 9 of the
        // buffer.
        uint8_t* row = &bits[static_cast<size_t>(topDown ? y : p.h - 1 - y) * stride];
        for (int x = 0; x < p.w; ++x) {
            // Every pixel gets a palette entry of its own, numbered row by row. The 12 x 10
            // picture needs 120 of the 256; beyond 256 pixels the index would wrap and overwrite
            // earlier entries.
            if (bpp == 8) {
                // Palette entry per pixel index (small pictures only).
                int idx = (y * p.w + x) & 0xFF;
                row[x] = static_cast<uint8_t>(idx);
                info->bmiColors[idx] = RGBQUAD{p.B(x, y), p.G(x, y), p.R(x, y), 0};
            } else {
                uint8_t* px = row + x * (bpp / 8);
                px[0] = p.B(x, y), px[1] = p.G(x, y), px[2] = p.R(x, y);
            }
        }
    }
    return bits;
}

// The surface holds three bytes a pixel in the order blue, green, red, with rows stride bytes
// apart from the top. The position is not checked, so callers must stay inside the surface.
std::array<uint8_t, 3> At(const Surface& s, int x, int y) {
    const uint8_t* p = &s.pixels[static_cast<size_t>(y) * s.stride + x * 3];
    return {p[0], p[1], p[2]};
}

// Each format must give the same pixels on the surface, so one expected picture serves all rows.
// The sizes of source and destination are equal here, which leaves scaling out.
TEST_F(PaintTest, StretchDIBitsFormatsAndOrientations) {
    HWND w = MakeMainWindow(64, 48);
    const Picture pic{12, 10};
    struct Row {
        const char* name;
        int bpp;
        bool topDown;
    };
    const Row rows[] = {{"24 top-down", 24, true}, {"24 bottom-up", 24, false}, {"32 top-down", 32, true},
                        {"8 with palette", 8, true}, {"8 bottom-up", 8, false}};
    for (const Row& row : rows) {
        BITMAPINFO info;
        auto bits = MakeDib(pic, row.bpp, row.topDown, &info);
        HDC dc = GetDC(w);
        // Source rectangle (2, 3)-(8, 8) in picture terms, placed at (5, 6).
        int ySrc = row.topDown ? 3 : pic.h - 3 - 5;  // bottom-up counts ySrc from the bottom
        // For the bottom-up rows ySrc is 10 - 3 - 5 = 2, which names the same five picture rows as
        // 3 does from the top. The result is the number of scan lines, 5.
        EXPECT_EQ(StretchDIBits(dc, 5, 6, 6, 5, 2, ySrc, 6, 5, bits.data(), &info, DIB_RGB_COLORS, SRCCOPY), 5)
            << row.name;
        ReleaseDC(w, dc);
        const Surface& s = *GetClientSurface(w);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 6; ++x) {
                // Surface pixel (5 + x, 6 + y) must show picture pixel (2 + x, 3 + y).
                auto px = At(s, 5 + x, 6 + y);
                ASSERT_EQ(px, (std::array<uint8_t, 3>{pic.B(2 + x, 3 + y), pic.G(2 + x, 3 + y), pic.R(2 + x, 3 + y)}))
                    << row.name << " at " << x << "," << y;
            }
    }
}

TEST_F(PaintTest, StretchDIBitsMirrorsAndClips) {
    HWND w = MakeMainWindow(16, 16);
    const Picture pic{4, 4};
    BITMAPINFO info;
    auto bits = MakeDib(pic, 24, true, &info);
    HDC dc = GetDC(w);
    // Negative destination width mirrors; placed half outside the surface.
    StretchDIBits(dc, 16 + 2, 0, -4, 4, 0, 0, 4, 4, bits.data(), &info, DIB_RGB_COLORS, SRCCOPY);
    ReleaseDC(w, dc);
    const Surface& s = *GetClientSurface(w);
    // Destination spans x 14..17; x 14 and 15 show source columns 3 and 2.
    EXPECT_EQ(At(s, 14, 1), (std::array<uint8_t, 3>{pic.B(3, 1), pic.G(3, 1), pic.R(3, 1)}));
    // Mirrored, the source column is 17 - x: column 0 would land at x 17 and column 1 at 16, both
    // beyond the 16-pixel surface, and 17 - 15 leaves column 2 here.
    EXPECT_EQ(At(s, 15, 1), (std::array<uint8_t, 3>{pic.B(2, 1), pic.G(2, 1), pic.R(2, 1)}));
    // Bad headers draw nothing.
    BITMAPINFO bad = info;
    // Of this header only the depth is changed, so the result of 0 comes from the depth alone. The
    // call after it has the good header but no bits, and must also give 0.
    bad.bmiHeader.biBitCount = 16;
    dc = GetDC(w);
    EXPECT_EQ(StretchDIBits(dc, 0, 0, 4, 4, 0, 0, 4, 4, bits.data(), &bad, DIB_RGB_COLORS, SRCCOPY), 0);
    EXPECT_EQ(StretchDIBits(dc, 0, 0, 4, 4, 0, 0, 4, 4, nullptr, &info, DIB_RGB_COLORS, SRCCOPY), 0);
    ReleaseDC(w, dc);
}

// The binary PPM form takes rows from the top with red first, the reverse of the DIB's byte order.
// The stream is opened as binary so that no pixel byte equal to a newline gets translated.
void WritePpm(const std::filesystem::path& file, const Picture& p) {
    std::ofstream f(file, std::ios::binary);
    f << "P6\n" << p.w << " " << p.h << "\n255\n";
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) f.put(char(p.R(x, y))).put(char(p.G(x, y))).put(char(p.B(x, y)));
}

// The -sample option repeats pixels without blending, so at 300% each source pixel becomes a 3 x 3
// block. StretchDIBits must choose the same source pixel for each destination pixel.
TEST_F(PaintTest, IntegerEnlargementMatchesImageMagickSampling) {
    if (!testsupport::HaveProgram("convert")) SORVEK_SKIP_MISSING() << "ImageMagick convert missing";
    testsupport::TempDir dir;
    const Picture pic{7, 5};
    WritePpm(dir / "in.ppm", pic);
    auto r = testsupport::RunProgram(
        {"convert", (dir / "in.ppm").string(), "-sample", "300%", "-depth", "8", (dir / "out.rgb").string()}, {}, "",
        60000);
    ASSERT_EQ(r.exit_code, 0) << r.output;
    auto expected = testsupport::ReadFileBytes(dir / "out.rgb");
    // 7 x 5 enlarged three times is 21 x 15, with three bytes for each pixel. The check also keeps
    // the indexing below inside the file's bytes.
    ASSERT_EQ(expected.size(), 21u * 15u * 3u);
    HWND w = MakeMainWindow(21, 15);
    BITMAPINFO info;
    // The DIB is bottom-up while the reference is stored from the top, so the stretch has to turn
    // the rows as well as enlarge them.
    auto bits = MakeDib(pic, 24, false, &info);
    HDC dc = GetDC(w);
    StretchDIBits(dc, 0, 0, 21, 15, 0, 0, 7, 5, bits.data(), &info, DIB_RGB_COLORS, SRCCOPY);
    ReleaseDC(w, dc);
    const Surface& s = *GetClientSurface(w);
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 21; ++x) {
            const uint8_t* e = &expected[(static_cast<size_t>(y) * 21 + x) * 3];
            // The raw reference is red, green, blue; At returns blue, green, red, hence the
            // reversed indexes.
            ASSERT_EQ(At(s, x, y), (std::array<uint8_t, 3>{e[2], e[1], e[0]})) << x << "," << y;
        }
}

TEST_F(PaintTest, PaintIsClippedToTheUpdateRegionAndReadBack) {
    HWND w = MakeMainWindow(40, 30);
    // Handles the window's first paint, so there is a presented frame to compare with and the
    // update region holds only what is invalidated below.
    Drain();
    EXPECT_FALSE(hl::PresentedFrame(w)->pixels.empty());
    RECT part{10, 10, 20, 15};
    InvalidateRect(w, &part, false);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    // Far larger than the window, so only the paint clip limits what the fill touches.
    RECT all{0, 0, 9999, 9999};
    FillRect(dc, &all, GetStockBrush(WHITE_BRUSH));  // only the invalid part changes
    // Before EndPaint the read-back still shows the previous frame.
    EXPECT_EQ(At(*hl::PresentedFrame(w), 12, 12), (std::array<uint8_t, 3>{0, 0, 0}));
    // This is the step that hands the drawn pixels to the read-back.
    EndPaint(w, &ps);
    Surface frame = *hl::PresentedFrame(w);
    EXPECT_EQ(At(frame, 12, 12), (std::array<uint8_t, 3>{255, 255, 255}));
    // The right and bottom edges of a rectangle are outside it: for 10..20 by 10..15 the last
    // pixel painted is (19, 14), and x 20 stays black.
    EXPECT_EQ(At(frame, 19, 14), (std::array<uint8_t, 3>{255, 255, 255}));
    EXPECT_EQ(At(frame, 20, 14), (std::array<uint8_t, 3>{0, 0, 0}));
    EXPECT_EQ(At(frame, 9, 12), (std::array<uint8_t, 3>{0, 0, 0}));
    // A window DC draws anywhere; a colour brush is 0x00BBGGRR.
    dc = GetDC(w);
    RECT corner{0, 0, 1, 1};
    FillRect(dc, &corner, CreateSolidBrush(RGB(1, 2, 3)));
    ReleaseDC(w, dc);
    // Read from the client surface, since no EndPaint has passed this drawing on to the presented
    // frame. RGB(1, 2, 3) is stored with blue first, so it reads back as 3, 2, 1.
    EXPECT_EQ(At(*GetClientSurface(w), 0, 0), (std::array<uint8_t, 3>{3, 2, 1}));
}

}  // namespace
