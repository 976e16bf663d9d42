// Turned text and "@" faces: the vertical forms against the fonts' own
// 'vert' tables as fontTools reads them (the outside oracle), and the ink
// of a turned line against the plain draw of the same characters.
#include "platform/gdi_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/sjis.h"
#include "tests/support/font_files.h"
#include "tests/support/missing_tool.h"
#include "tests/support/run_program.h"

namespace {

using namespace platform;

std::string Sjis(const char* utf8) { return Utf8ToCp932(utf8); }

LOGFONTA Font(const std::string& faceCp932, int height, int width, int escapement) {
    LOGFONTA lf;
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfWeight = 400;
    lf.lfCharSet = 1;
    lf.lfQuality = NONANTIALIASED_QUALITY;
    std::strncpy(lf.lfFaceName, faceCp932.c_str(), LF_FACESIZE - 1);
    return lf;
}

// A white 8-bit bitmap with its context and font.
struct Sheet {
    int width, height;
    std::vector<uint8_t> bits;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap;
    HFONT font = nullptr;
    Sheet(int w, int h, const LOGFONTA& lf, UINT align) : width(w), height(h), bits(static_cast<size_t>(w) * h, 255) {
        bitmap = CreateBitmap8(bits.data(), w, h, w);
        SelectObject(dc, bitmap);
        font = CreateFontIndirectA(&lf);
        SelectObject(dc, font);
        SetTextAlign(dc, align);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, 0);
    }
    ~Sheet() {
        DeleteObject(font);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    void Out(int x, int y, const std::string& s) { TextOutA(dc, x, y, s.data(), static_cast<int>(s.size())); }
    uint8_t At(int x, int y) const { return bits[static_cast<size_t>(y) * width + x]; }
    int Ink() const {
        int n = 0;
        for (uint8_t b : bits) n += b == 0;
        return n;
    }
};

class GdiTextVertical : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testsupport::HaveIpaFonts()) GTEST_SKIP() << "IPA fonts not installed";
        testsupport::UseIpaFontsOnly();
    }
    void TearDown() override { UseOnlyFontFiles({}); }
};

// For each character: its plain glyph id and the one the font's 'vert'
// single substitutions give it, read by fontTools from the file.
constexpr const char* kVertOracle = R"(
import sys
from fontTools.ttLib import TTFont
f = TTFont(sys.argv[1], fontNumber=int(sys.argv[2]))
cmap = f.getBestCmap()
gsub = f['GSUB'].table
vert = {}
for record in gsub.FeatureList.FeatureRecord:
    if record.FeatureTag != 'vert':
        continue
    for index in record.Feature.LookupListIndex:
        lookup = gsub.LookupList.Lookup[index]
        for sub in lookup.SubTable:
            if lookup.LookupType == 7:
                sub = sub.ExtSubTable
            for a, b in getattr(sub, 'mapping', {}).items():
                vert.setdefault(a, b)
for ch in sys.argv[3]:
    name = cmap.get(ord(ch))
    plain = f.getGlyphID(name) if name else 0
    turned = f.getGlyphID(vert.get(name, name)) if name else 0
    print(ord(ch), plain, turned)
)";

std::string Python() {
    // The system's interpreter carries the Debian fontTools that tools/setup installs.
    return std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
}

TEST_F(GdiTextVertical, VerticalFormsAreTheFontsVertSubstitutions) {
    const char* text = "「」『』（）ー。、…～ぁっャ漢Ａ";
    int substituted = 0;
    for (const char* face : {"ＭＳ ゴシック", "ＭＳ Ｐゴシック", "ＭＳ 明朝", "ＭＳ Ｐ明朝"}) {
        SCOPED_TRACE(face);
        LOGFONTA plainLf = Font(Sjis(face), 40, 20, 0);
        LOGFONTA atLf = Font("@" + Sjis(face), 40, 20, -900);
        HFONT plain = CreateFontIndirectA(&plainLf), at = CreateFontIndirectA(&atLf);
        const FontFileRef file = GetFontFile(at);
        EXPECT_EQ(file.path, GetFontFile(plain).path) << "the @ is dropped for the lookup";
        auto r = testsupport::RunProgram({Python(), "-c", kVertOracle, file.path, std::to_string(file.index), text}, {},
                                         "", 60000, false);
        if (r.exit_code != 0) {
            DeleteObject(plain);
            DeleteObject(at);
            SORVEK_SKIP_MISSING() << "fontTools not available: " << r.output;
        }
        std::map<uint32_t, std::pair<int, int>> oracle;
        std::istringstream lines(r.output);
        uint32_t cp;
        int p, v;
        while (lines >> cp >> p >> v) oracle[cp] = {p, v};
        const std::string sj = Sjis(text);
        for (size_t i = 0; i < sj.size();) {
            const size_t len = CharLength(sj, i);
            const std::string ch = sj.substr(i, len);
            const std::string utf8 = Cp932ToUtf8(ch);
            const uint32_t code = static_cast<uint32_t>(
                utf8.size() == 3 ? ((utf8[0] & 0x0F) << 12) | ((utf8[1] & 0x3F) << 6) | (utf8[2] & 0x3F) : utf8[0]);
            SCOPED_TRACE(utf8);
            ASSERT_TRUE(oracle.count(code));
            EXPECT_EQ(GetDrawnGlyph(plain, ch.data(), static_cast<int>(len)), oracle[code].first);
            EXPECT_EQ(GetDrawnGlyph(at, ch.data(), static_cast<int>(len)), oracle[code].second);
            substituted += oracle[code].first != oracle[code].second;
            i += len;
        }
        DeleteObject(plain);
        DeleteObject(at);
    }
    EXPECT_GT(substituted, 20) << "the fonts' vertical forms were found";
}

// A one-byte character lies turned clockwise: its turned draw at (w, 0),
// cell top on x = w, equals the plain draw at (0, 0) turned a quarter.
TEST_F(GdiTextVertical, OneByteCharactersLieTurnedClockwise) {
    struct Row { const char* face; const char* ch; int height, width; };
    const Row rows[] = {
        {"ＭＳ ゴシック", "A", 40, 20}, {"ＭＳ ゴシック", "g", 40, 20}, {"ＭＳ 明朝", "R", 48, 24},
        {"ＭＳ Ｐ明朝", "y", 36, 0},   {"ＭＳ ゴシック", "ｱ", 40, 14},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.ch);
        const std::string ch = Sjis(row.ch);
        const int h = row.height, w = 2 * row.height;
        Sheet flat(w, h, Font(Sjis(row.face), h, row.width, 0), TA_LEFT | TA_TOP);
        Sheet turned(h, w, Font("@" + Sjis(row.face), h, row.width, -900), TA_LEFT | TA_TOP);
        flat.Out(0, 0, ch);
        turned.Out(h, 0, ch);
        ASSERT_GT(flat.Ink(), 20);
        int differ = 0;
        for (int y = 0; y < w; ++y)
            for (int x = 0; x < h; ++x) differ += turned.At(x, y) != flat.At(y, h - 1 - x);
        EXPECT_EQ(differ, 0);
    }
}

// A two-byte character without a vertical form stands upright in its cell:
// the cell's top on x, reaching left, so the draw equals the plain one at
// (x - height, 0); with a vertical form the ink differs.
TEST_F(GdiTextVertical, TwoByteCharactersStandUprightInTheirCells) {
    struct Row { const char* ch; bool same; };
    const Row rows[] = {{"漢", true}, {"あ", true}, {"Ａ", true}, {"「", false}, {"ー", false}, {"。", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.ch);
        const std::string ch = Sjis(row.ch);
        const int h = 40;
        Sheet flat(60, 60, Font(Sjis("ＭＳ ゴシック"), h, 20, 0), TA_LEFT | TA_TOP);
        Sheet upright(60, 60, Font("@" + Sjis("ＭＳ ゴシック"), h, 20, -900), TA_LEFT | TA_TOP);
        flat.Out(10, 0, ch);
        upright.Out(10 + h, 0, ch);
        ASSERT_GT(upright.Ink(), 20);
        EXPECT_EQ(upright.bits == flat.bits, row.same);
    }
}

// An "@" face on a line that is not turned lays its two-byte characters
// a quarter counter-clockwise against the line (what stands upright on a
// turned line), and leaves one-byte characters as they are.
TEST_F(GdiTextVertical, AtFaceOnAFlatLineLaysTwoByteCharactersDown) {
    const int h = 40;
    for (const char* utf8 : {"漢", "「", "A"}) {
        SCOPED_TRACE(utf8);
        const std::string ch = Sjis(utf8);
        Sheet upright(h, h, Font("@" + Sjis("ＭＳ ゴシック"), h, 20, -900), TA_LEFT | TA_TOP);
        Sheet flat(h, h, Font("@" + Sjis("ＭＳ ゴシック"), h, 20, 0), TA_LEFT | TA_TOP);
        Sheet plain(h, h, Font(Sjis("ＭＳ ゴシック"), h, 20, 0), TA_LEFT | TA_TOP);
        upright.Out(h, 0, ch);
        flat.Out(0, 0, ch);
        plain.Out(0, 0, ch);
        ASSERT_GT(flat.Ink(), 20);
        if (ch.size() == 1) {
            EXPECT_TRUE(flat.bits == plain.bits);
            continue;
        }
        int differ = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < h; ++x) differ += upright.At(x, y) != flat.At(y, h - 1 - x);
        EXPECT_EQ(differ, 0);
    }
}

// The line runs down the page: centred on y (TA_CENTER), the cell's top
// on x with the cells to its left; the glyphs come one below the other.
TEST_F(GdiTextVertical, LineRunsDownCentredOnY) {
    const int h = 40;
    Sheet sheet(120, 200, Font("@" + Sjis("ＭＳ ゴシック"), h, 20, -900), TA_CENTER | TA_TOP);
    const std::string text = Sjis("漢字三");
    SIZE size;
    ASSERT_TRUE(GetTextExtentPoint32A(sheet.dc, text.data(), static_cast<int>(text.size()), &size));
    EXPECT_EQ(size.cx, 120);
    sheet.Out(100, 100, text);
    int x0 = 1000, x1 = -1, y0 = 1000, y1 = -1;
    for (int y = 0; y < sheet.height; ++y)
        for (int x = 0; x < sheet.width; ++x)
            if (sheet.At(x, y) == 0) x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    EXPECT_GE(x0, 100 - h);
    EXPECT_LT(x1, 100);
    EXPECT_GE(y0, 100 - 60);
    EXPECT_LT(y1, 100 + 60);
    // Each character alone in its own cell of 40 rows.
    for (int k = 0; k < 3; ++k) {
        Sheet one(120, 200, Font("@" + Sjis("ＭＳ ゴシック"), h, 20, -900), TA_LEFT | TA_TOP);
        one.Out(100, 40 + 40 * k, text.substr(2 * k, 2));
        for (int y = 40 + 40 * k; y < 80 + 40 * k; ++y)
            for (int x = 0; x < 120; ++x) EXPECT_EQ(one.At(x, y), sheet.At(x, y)) << k << " " << x << "," << y;
    }
}

}  // namespace
