// The GDI text calls: a mono kanji draw at em 80 beside FreeType's own load
// and render of the same glyph on the same face (the floor), and extents of
// a line cold (a fresh face, nothing looked up) and from the per-face cache.
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>
#include <string>
#include <vector>

#include "platform/gdi_text.h"
#include "platform/sjis.h"

namespace {

// Measures text drawing and text extents of the GDI layer on one Gothic font file, with plain
// FreeType calls as the yardstick for drawing. Context builds a device context with an 8-bit
// bitmap and a font selected, and the GDI benchmarks draw or measure through it. The cold extent
// case replaces the font in every iteration with the clock stopped, while the cached case keeps
// one font throughout.
const char* kGothic = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";

// The bitmap is created over the pixels vector, so pixels must be declared before bitmap and must
// not be resized while the bitmap lives.
struct Context {
    std::vector<uint8_t> pixels = std::vector<uint8_t>(320 * 90, 255);
    platform::HDC dc = platform::CreateCompatibleDC(nullptr);
    platform::HBITMAP bitmap = platform::CreateBitmap8(pixels.data(), 320, 90, 320);
    platform::HFONT font = nullptr;
    Context() {
        platform::UseOnlyFontFiles({kGothic});
        platform::LOGFONTA lf;
        lf.lfHeight = 80;
        std::string face = platform::Utf8ToCp932("ＭＳ ゴシック");
        std::strncpy(lf.lfFaceName, face.c_str(), 31);
        font = platform::CreateFontIndirectA(&lf);
        platform::SelectObject(dc, font);
        platform::SelectObject(dc, bitmap);
        platform::SetTextAlign(dc, platform::TA_CENTER);
    }
    ~Context() {
        // The device context goes first, since the font and the bitmap are still selected into it.
        platform::DeleteDC(dc);
        platform::DeleteObject(bitmap);
        platform::DeleteObject(font);
        platform::UseOnlyFontFiles({});
    }
};

void BM_TextOutKanjiEm80(benchmark::State& state) {
    Context c;
    std::string kanji = platform::Utf8ToCp932("漢");
    for (auto _ : state) {
        // The length counts bytes, and a kanji takes two in code page 932. With centred alignment,
        // x = 160 is the middle of the 320-pixel bitmap.
        platform::TextOutA(c.dc, 160, 1, kanji.data(), 2);
        benchmark::DoNotOptimize(c.pixels.data());
    }
}
BENCHMARK(BM_TextOutKanjiEm80);

void BM_FreeTypeKanjiEm80(benchmark::State& state) {
    FT_Library lib;
    FT_Init_FreeType(&lib);
    FT_Face face;
    FT_New_Face(lib, kGothic, 0, &face);
    FT_Set_Pixel_Sizes(face, 80, 80);
    for (auto _ : state) {
        // 0x6F22 is the Unicode code point of the same kanji. The flags force an unhinted outline,
        // so an embedded bitmap can't stand in for the rendering work.
        FT_Load_Char(face, 0x6F22, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
        FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO);
        benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
    }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
}
BENCHMARK(BM_FreeTypeKanjiEm80);

const std::string& Line() {
    // Converted once, on first use, into 66 bytes for 33 characters.
    static const std::string line = platform::Utf8ToCp932("吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。");
    return line;
}

void BM_ExtentCold(benchmark::State& state) {
    Context c;
    platform::SIZE size;
    for (auto _ : state) {
        state.PauseTiming();
        platform::DeleteObject(c.font);
        platform::UseOnlyFontFiles({kGothic});
        platform::LOGFONTA lf;
        lf.lfHeight = 80;
        // Stored back into the context, so that its destructor releases the newest font.
        c.font = platform::CreateFontIndirectA(&lf);
        platform::SelectObject(c.dc, c.font);
        state.ResumeTiming();
        platform::GetTextExtentPoint32A(c.dc, Line().data(), static_cast<int>(Line().size()), &size);
        benchmark::DoNotOptimize(size);
    }
}
BENCHMARK(BM_ExtentCold);

void BM_ExtentCached(benchmark::State& state) {
    Context c;
    platform::SIZE size;
    for (auto _ : state) {
        platform::GetTextExtentPoint32A(c.dc, Line().data(), static_cast<int>(Line().size()), &size);
        benchmark::DoNotOptimize(size);
    }
}
BENCHMARK(BM_ExtentCached);

}  // namespace
