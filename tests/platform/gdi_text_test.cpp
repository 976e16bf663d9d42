// The GDI text calls against FreeType itself (the outside oracle for ink)
// and iconv (for the character map), over the IPA fonts only.
#include "platform/gdi_text.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/font_faces.h"
#include "platform/sjis.h"
#include "tests/support/font_files.h"
#include "tests/support/test_support.h"

namespace {

using namespace platform;

// Checks the GDI text calls for face choice, text extents, ink, clipping and size limits, using
// the IPA fonts. Canvas supplies a drawing context over a guarded byte buffer, Font builds the
// request, and OracleInk renders the same character with FreeType directly so the two pictures can
// be compared byte by byte. The fixture limits the font set before each test and lifts the limit
// afterwards, so choosing a face does not depend on the machine. The last test needs no fonts and
// compares the character map with iconv.
std::string Sjis(const char* utf8) { return Utf8ToCp932(utf8); }

LOGFONTA Font(const std::string& faceCp932, int height, int width = 0, int pitch = 0) {
    LOGFONTA lf;
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfWeight = 400;
    lf.lfCharSet = 1;
    // Without smoothing each pixel is either ink or background, which the comparison with
    // FreeType's one-bit rendering needs.
    lf.lfQuality = NONANTIALIASED_QUALITY;
    lf.lfPitchAndFamily = static_cast<uint8_t>(pitch);
    std::strncpy(lf.lfFaceName, faceCp932.c_str(), LF_FACESIZE - 1);
    return lf;
}

// A memory context drawing into a white buffer, with canary bytes right of
// each row and rows above and below, so any write past the bitmap shows.
struct Canvas {
    static constexpr int kPad = 16;
    int width, height, stride;
    std::vector<uint8_t> memory;
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HFONT font = nullptr;

    // The buffer has one extra row above and one below, and kPad extra bytes per row. An 8 by 8
    // canvas has a stride of 24 and 10 rows, so 240 bytes. Stride is declared before memory
    // because the size of memory is computed from it.
    Canvas(int w, int h) : width(w), height(h), stride(w + kPad), memory(static_cast<size_t>(stride) * (h + 2), 255) {
        dc = CreateCompatibleDC(nullptr);
        // The bitmap draws straight into memory, so the vector must not be resized while the
        // bitmap exists.
        bitmap = CreateBitmap8(Bits(), w, h, stride);
        SelectObject(dc, bitmap);
        // With centred alignment the x given to TextOutA is the middle of the text, which
        // OracleInk's pen position relies on.
        SetTextAlign(dc, TA_CENTER | TA_TOP);
        // Only ink is written, so a second text leaves the first one visible around it.
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, 0);
        // Canaries: 0x5A never appears as ink or background.
        for (int y = 0; y < h + 2; ++y)
            for (int x = 0; x < stride; ++x)
                if (y == 0 || y == h + 1 || x >= w) memory[static_cast<size_t>(y) * stride + x] = 0x5A;
    }
    ~Canvas() {
        if (font) DeleteObject(font);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    // Skips the guard row above the picture.
    uint8_t* Bits() { return memory.data() + stride; }
    uint8_t At(int x, int y) { return Bits()[static_cast<size_t>(y) * stride + x]; }
    void Use(const LOGFONTA& lf) {
        if (font) DeleteObject(font);
        font = CreateFontIndirectA(&lf);
        SelectObject(dc, font);
    }
    bool CanariesIntact() const {
        for (int y = 0; y < height + 2; ++y)
            for (int x = 0; x < stride; ++x)
                if ((y == 0 || y == height + 1 || x >= width) && memory[static_cast<size_t>(y) * stride + x] != 0x5A)
                    return false;
        return true;
    }
    // Drops the guard rows and the padding, leaving width times height bytes, the same layout that
    // OracleInk returns.
    std::vector<uint8_t> Pixels() const {
        std::vector<uint8_t> out;
        for (int y = 0; y < height; ++y)
            out.insert(out.end(), memory.begin() + (y + 1) * stride, memory.begin() + (y + 1) * stride + width);
        return out;
    }
};

class GdiText : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testsupport::HaveIpaFonts()) GTEST_SKIP() << "IPA fonts not installed";
        testsupport::UseIpaFontsOnly();
    }
    void TearDown() override { UseOnlyFontFiles({}); }
};

TEST_F(GdiText, FaceNamesMapToTheIpaFiles) {
    using testsupport::kIpaGothic, testsupport::kIpaPGothic, testsupport::kIpaMincho, testsupport::kIpaPMincho;
    struct Row { const char* face; int pitch; int width; std::string file; };
    // A known face keeps its file whatever the pitch says. For an unknown one the name picks
    // Gothic or Mincho, and the pitch picks the spacing: 1 is fixed, 2 is proportional, and 0
    // leaves it to the width, where a given width means fixed and 0 means proportional. So ＨＧ明朝Ｅ
    // with pitch 0 gets IPA Mincho at width 10 but IPA P Mincho at width 0.
    const Row rows[] = {
        {"ＭＳ ゴシック", 1, 10, kIpaGothic},
        {"ＭＳ ゴシック", 0, 0, kIpaGothic},
        {"ms gothic", 2, 0, kIpaGothic},
        {"ＭＳ Ｐゴシック", 1, 10, kIpaPGothic},
        {"MS PGothic", 0, 10, kIpaPGothic},
        {"ＭＳ ＵＩ ゴシック", 0, 10, kIpaPGothic},
        {"メイリオ", 1, 10, kIpaPGothic},
        {"meiryo", 1, 10, kIpaPGothic},
        {"游ゴシック", 0, 10, kIpaPGothic},
        {"Yu Gothic", 0, 10, kIpaPGothic},
        {"ＭＳ 明朝", 2, 0, kIpaMincho},
        {"MS Mincho", 0, 0, kIpaMincho},
        {"ＭＳ Ｐ明朝", 1, 10, kIpaPMincho},
        {"游明朝", 1, 10, kIpaPMincho},
        {"YU MINCHO", 1, 10, kIpaPMincho},
        {"ＨＧ明朝Ｅ", 1, 10, kIpaMincho},
        {"ＨＧ明朝Ｅ", 2, 10, kIpaPMincho},
        {"ＨＧ明朝Ｅ", 0, 0, kIpaPMincho},
        {"ＨＧ明朝Ｅ", 0, 10, kIpaMincho},
        {"Some Mincho Face", 1, 10, kIpaMincho},
        {"ＨＧ丸ゴシック", 1, 10, kIpaGothic},
        {"ＨＧ丸ゴシック", 2, 10, kIpaPGothic},
        {"", 0, 0, kIpaPGothic},
        {"", 0, 10, kIpaGothic},
        {"", 1, 0, kIpaGothic},
        // Installed families by any of their names come before the table.
        {"IPAPMincho", 1, 10, kIpaPMincho},
        {"IPA P明朝", 1, 10, kIpaPMincho},
        {"ipagothic", 2, 0, kIpaGothic},
    };
    for (const auto& row : rows) {
        LOGFONTA lf = Font(Sjis(row.face), 80, row.width, row.pitch);
        HFONT f = CreateFontIndirectA(&lf);
        ASSERT_NE(f, nullptr) << row.face;
        EXPECT_EQ(GetFontFile(f).path, row.file) << row.face << " pitch " << row.pitch << " width " << row.width;
        DeleteObject(f);
    }
}

TEST_F(GdiText, ExtentsAtEm80) {
    struct Row { const char* face; int width; const char* text; int cx; };
    // Width is that of a half-width character, and 0 keeps the natural shape. At height 80 an A is
    // 40 wide, so width 48 stretches everything by 1.2 and あ grows from 80 to 96.
    const Row rows[] = {
        {"ＭＳ ゴシック", 0, "あ", 80},
        {"ＭＳ ゴシック", 0, "A", 40},
        {"ＭＳ ゴシック", 0, "あA", 120},
        {"ＭＳ Ｐゴシック", 0, "あ", 74},
        {"ＭＳ ゴシック", 48, "あ", 96},
        {"ＭＳ ゴシック", 48, "A", 48},
        // Not in the face, or not converting: a space of its width.
        {"ＭＳ ゴシック", 0, "∑", 80},
        {"ＭＳ ゴシック", 0, "\xF0\x40", 80},
        {"ＭＳ ゴシック", 0, "", 0},
    };
    for (const auto& row : rows) {
        Canvas c(8, 8);
        c.Use(Font(row.face[0] == '\xF0' ? row.face : Sjis(row.face), 80, row.width));
        // A text starting with 0xF0 is already in CP932 bytes and must not be converted; none of
        // the UTF-8 texts here begin with that byte.
        std::string text = std::strncmp(row.text, "\xF0", 1) == 0 ? row.text : Sjis(row.text);
        SIZE size;
        ASSERT_TRUE(GetTextExtentPoint32A(c.dc, text.data(), static_cast<int>(text.size()), &size)) << row.text;
        EXPECT_EQ(size.cx, row.cx) << row.face << " " << row.text;
        // The height belongs to the font, not the text, so even the empty string reports 80.
        EXPECT_EQ(size.cy, 80) << row.text;
    }
}

TEST_F(GdiText, MissingCharactersDrawNothing) {
    // A character the face lacks, a two-byte code without a glyph, and a lead byte followed by an
    // invalid second byte.
    for (std::string text : {Sjis("∑"), std::string("\xF0\x40"), std::string("\x81\x20")}) {
        Canvas c(200, 100);
        c.Use(Font(Sjis("ＭＳ ゴシック"), 80));
        ASSERT_TRUE(TextOutA(c.dc, 100, 0, text.data(), static_cast<int>(text.size())));
        // Even the box that many fonts draw for a missing glyph would count as ink here.
        for (uint8_t v : c.Pixels()) ASSERT_EQ(v, 255);
    }
}

// The ink FreeType itself renders for one character at the pen and baseline
// GDI's cell rule gives (centred on x, top at y).
std::vector<uint8_t> OracleInk(const std::string& file, int em, uint32_t codepoint, int x, int y, int w, int h) {
    std::vector<uint8_t> out(static_cast<size_t>(w) * h, 255);
    FT_Library lib;
    EXPECT_EQ(FT_Init_FreeType(&lib), 0);
    FT_Face face;
    EXPECT_EQ(FT_New_Face(lib, file.c_str(), 0, &face), 0);
    FT_Set_Pixel_Sizes(face, em, em);
    // Hinting would shift the outline and an embedded bitmap would replace it, so both are turned
    // off to compare pure outlines.
    FT_Load_Char(face, codepoint, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
    FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO);
    FT_Fixed adv;
    FT_UInt gi = FT_Get_Char_Index(face, codepoint);
    // The advance is asked for in font units, so that the rounding to pixels happens in one place
    // below.
    FT_Get_Advance(face, gi, FT_LOAD_NO_SCALE, &adv);
    long upem = face->units_per_EM;
    // Rounds to the nearest pixel in whole numbers. With 2048 units per em, an advance of 1020 at
    // em 80 is 39.84 pixels: (1020 * 160 + 2048) / 4096 gives 40, where plain division would give
    // 39.
    long cx = (adv * em * 2 + upem) / (2 * upem);
    // The baseline lies one ascender below the top of the cell, rounded in the same way as the
    // advance.
    long baseline = y + (static_cast<long>(em) * face->ascender * 2 + upem) / (2 * upem);
    // Halving drops the remainder, so an odd width puts the extra pixel right of x: 41 wide starts
    // 20 to the left.
    long penX = x - cx / 2;
    const FT_Bitmap& bm = face->glyph->bitmap;
    for (unsigned r = 0; r < bm.rows; ++r)
        for (unsigned col = 0; col < bm.width; ++col) {
            // One bit per pixel, leftmost pixel in the highest bit. Column 10 is in byte 1 under
            // the mask 0x20.
            if (!(bm.buffer[r * bm.pitch + (col >> 3)] & (0x80 >> (col & 7)))) continue;
            // bitmap_top counts upwards from the baseline while rows count downwards, so it is
            // subtracted.
            long px = penX + face->glyph->bitmap_left + col, py = baseline - face->glyph->bitmap_top + r;
            if (px >= 0 && px < w && py >= 0 && py < h) out[py * w + px] = 0;
        }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    return out;
}

TEST_F(GdiText, InkEqualsFreeTypesOwnMonoBitmap) {
    struct Row { const char* face; std::string file; const char* text; uint32_t cp; int x, y; };
    const Row rows[] = {
        {"ＭＳ ゴシック", testsupport::kIpaGothic, "漢", 0x6F22, 160, 1},
        {"ＭＳ ゴシック", testsupport::kIpaGothic, "g", 'g', 161, -1},
        {"ＭＳ 明朝", testsupport::kIpaMincho, "あ", 0x3042, 163, 1},
        {"ＭＳ Ｐゴシック", testsupport::kIpaPGothic, "ヶ", 0x30F6, 160, 3},
    };
    for (const auto& row : rows) {
        Canvas c(320, 90);
        c.Use(Font(Sjis(row.face), 80));
        std::string text = Sjis(row.text);
        ASSERT_TRUE(TextOutA(c.dc, row.x, row.y, text.data(), static_cast<int>(text.size())));
        auto expected = OracleInk(row.file, 80, row.cp, row.x, row.y, 320, 90);
        auto got = c.Pixels();
        int ink = 0;
        for (size_t i = 0; i < got.size(); ++i) {
            ASSERT_TRUE(got[i] == 0 || got[i] == 255) << "byte " << int(got[i]);
            ink += got[i] == 0;
        }
        // Two blank pictures would be equal as well, so some ink is required first.
        EXPECT_GT(ink, 20) << row.text;
        EXPECT_EQ(got, expected) << row.text;
    }
}

TEST_F(GdiText, DrawsAccumulate) {
    const std::string a = Sjis("あ"), b = Sjis("イ");
    auto draw = [&](std::vector<std::string> texts) {
        Canvas c(200, 90);
        c.Use(Font(Sjis("ＭＳ ゴシック"), 80));
        for (const auto& t : texts) TextOutA(c.dc, 90, 1, t.data(), static_cast<int>(t.size()));
        return c.Pixels();
    };
    auto pa = draw({a}), pb = draw({b}), both = draw({a, b});
    // Ink is 0 and background 255, so the smaller value of the two single pictures is their union;
    // the second draw may add ink but never erase any.
    for (size_t i = 0; i < both.size(); ++i) ASSERT_EQ(both[i], std::min(pa[i], pb[i])) << i;
    EXPECT_EQ(draw({a}), pa) << "same request, same bytes";
}

TEST_F(GdiText, DrawsClipAtEveryEdge) {
    struct Row { const char* name; int x, y; };
    const Row rows[] = {
        {"left", -10, 0}, {"right", 45, 0}, {"top", 20, -30}, {"bottom", 20, 30},
        {"far outside", -100000, 100000}, {"top -1", 20, -1}, {"corner", 50, 40},
    };
    // Three full-width characters at 64 are 192 pixels wide, far more than the 50 of the canvas.
    // Centred on x 45 they run from -51 to 141 and cross both sides at once.
    for (const auto& row : rows) {
        Canvas c(50, 40);
        c.Use(Font(Sjis("ＭＳ ゴシック"), 64));
        std::string text = Sjis("■漢字");
        TextOutA(c.dc, row.x, row.y, text.data(), static_cast<int>(text.size()));
        EXPECT_TRUE(c.CanariesIntact()) << row.name;
    }
}

TEST_F(GdiText, HugeEmGivesNoFont) {
    LOGFONTA lf = Font(Sjis("ＭＳ ゴシック"), 4097);
    EXPECT_EQ(CreateFontIndirectA(&lf), nullptr);
    // 4096 is the largest height accepted. The width limit follows from the half-width rule: 2049
    // would make a full-width character 4098 pixels wide.
    lf = Font(Sjis("ＭＳ ゴシック"), 4096);
    HFONT f = CreateFontIndirectA(&lf);
    EXPECT_NE(f, nullptr);
    DeleteObject(f);
    lf = Font(Sjis("ＭＳ ゴシック"), 80, 2049);
    EXPECT_EQ(CreateFontIndirectA(&lf), nullptr);
}

TEST_F(GdiText, AddedFontIsFoundByItsOwnNames) {
    testsupport::TempDir dir;
    std::filesystem::copy_file(testsupport::kIpaMincho, dir / "added.ttf");
    testsupport::WriteFileText(dir / "broken.ttf", "not a font");
    // Only Gothic is loaded, so a Mincho name can lead to the copied file only if adding it
    // worked.
    UseOnlyFontFiles({testsupport::kIpaGothic});
    // The result is the number of fonts added: 0 for a file that is no font or does not exist, 1
    // for the copy.
    EXPECT_EQ(AddFontResourceA((dir / "broken.ttf").c_str()), 0);
    EXPECT_EQ(AddFontResourceA((dir / "missing.ttf").c_str()), 0);
    EXPECT_EQ(AddFontResourceA((dir / "added.ttf").c_str()), 1);
    for (const char* name : {"IPAMincho", "IPA明朝", "ipamincho"}) {
        LOGFONTA lf = Font(Sjis(name), 40);
        HFONT f = CreateFontIndirectA(&lf);
        EXPECT_EQ(GetFontFile(f).path, (dir / "added.ttf").string()) << name;
        DeleteObject(f);
    }
}

uint32_t IconvCodePoint(const std::string& bytes) {
    // Naming the byte order keeps iconv from writing a byte order mark first, so the output is the
    // bare code point.
    iconv_t cd = iconv_open("UTF-32LE", "CP932");
    char out[16];
    char* in = const_cast<char*>(bytes.data());
    char* o = out;
    size_t inLeft = bytes.size(), outLeft = sizeof out;
    size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv_close(cd);
    // Returns 0 unless the whole input became exactly one code point of four bytes. The buffer has
    // room for four, so a pair converted to two characters is noticed and refused too.
    if (r == static_cast<size_t>(-1) || inLeft != 0 || sizeof out - outLeft != 4) return 0;
    uint32_t cp;
    std::memcpy(&cp, out, 4);
    return cp;
}

TEST(GdiTextMap, EveryCp932CodeMapsAsIconvDoes) {
    int checked = 0;
    for (int b = 1; b < 256; ++b) {
        // A lead byte is only half a character; the second loop covers it together with every
        // possible second byte.
        if (IsLeadByte(static_cast<uint8_t>(b))) continue;
        EXPECT_EQ(fonts::CodePointOf(b), IconvCodePoint(std::string(1, static_cast<char>(b)))) << b;
    }
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (!IsLeadByte(static_cast<uint8_t>(lead))) continue;
        for (int trail = 0; trail < 256; ++trail) {
            std::string two{static_cast<char>(lead), static_cast<char>(trail)};
            uint32_t expected = IconvCodePoint(two);
            // The code is the two bytes joined, lead first: 0x82 and 0xA0 make 0x82A0, which is あ.
            // Pairs that iconv refuses are compared too and have to give 0.
            ASSERT_EQ(fonts::CodePointOf((lead << 8) | trail), expected) << std::hex << lead << " " << trail;
            checked += expected != 0;
        }
    }
    // Guards against both sides answering 0 throughout, which would pass every comparison above.
    EXPECT_GT(checked, 7000);
}

}  // namespace
