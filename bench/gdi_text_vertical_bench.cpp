// A vertical kanji draw ("@" face, escapement -900: the vertical form from
// the per-character shaping cache, upright in its cell) beside the
// horizontal draw of the same character at em 80; the goal is within 1.5x.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/gdi_text.h"
#include "platform/sjis.h"

namespace {

// Compares drawing one kanji vertically and horizontally at the same size through the GDI layer.
// Both benchmarks call DrawKanji, which sets up a Sheet for the wanted direction and then repeats
// a single TextOutA call. The sheet fixes the font's face, size and escapement before the loop, so
// the timed part holds the draw alone.
const char* kGothic = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";

struct Sheet {
    std::vector<uint8_t> pixels = std::vector<uint8_t>(200 * 200, 255);
    platform::HDC dc = platform::CreateCompatibleDC(nullptr);
    platform::HBITMAP bitmap = platform::CreateBitmap8(pixels.data(), 200, 200, 200);
    platform::HFONT font = nullptr;
    explicit Sheet(bool vertical) {
        platform::UseOnlyFontFiles({kGothic});
        platform::LOGFONTA lf;
        lf.lfHeight = 80;
        lf.lfWidth = 40;
        // Escapement is in tenths of a degree, so -900 turns the line a quarter clockwise and the
        // text runs down.
        lf.lfEscapement = vertical ? -900 : 0;
        const std::string face = (vertical ? "@" : "") + platform::Utf8ToCp932("ＭＳ ゴシック");
        std::strncpy(lf.lfFaceName, face.c_str(), 31);
        font = platform::CreateFontIndirectA(&lf);
        platform::SelectObject(dc, font);
        platform::SelectObject(dc, bitmap);
        platform::SetTextAlign(dc, platform::TA_CENTER | platform::TA_TOP);
    }
    ~Sheet() {
        // Deleted before the bitmap and font that are selected into it.
        platform::DeleteDC(dc);
        platform::DeleteObject(bitmap);
        platform::DeleteObject(font);
        platform::UseOnlyFontFiles({});
    }
};

void DrawKanji(benchmark::State& state, bool vertical) {
    Sheet s(vertical);
    const std::string kanji = platform::Utf8ToCp932("漢");
    for (auto _ : state) {
        // The anchor is the top centre of the cell. Turned, the top faces right, so an 80-pixel
        // cell covers about x 100 to 180 and y 60 to 140, inside the 200 by 200 sheet.
        if (vertical) platform::TextOutA(s.dc, 180, 100, kanji.data(), 2);
        else platform::TextOutA(s.dc, 100, 10, kanji.data(), 2);
        benchmark::DoNotOptimize(s.pixels.data());
    }
}

void BM_TextOutKanjiHorizontal(benchmark::State& state) { DrawKanji(state, false); }
void BM_TextOutKanjiVertical(benchmark::State& state) { DrawKanji(state, true); }
BENCHMARK(BM_TextOutKanjiHorizontal);
BENCHMARK(BM_TextOutKanjiVertical);

}  // namespace
