// RenderText of a 40-character line at height 24 with shadow kind 4: with
// every glyph in the glyph cache beside the same GrpFillMasked passes alone
// (the floor of compositing), and uncached beside the back end's draws of
// the same characters at four times the size alone.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "graphics/pages/pixels.h"
#include "graphics/text/glyph_cache.h"
#include "graphics/text/text_composite.h"
#include "graphics/text/text_render.h"
#include "platform/gdi_text.h"
#include "platform/sjis.h"

namespace {

using namespace graphics;

// Converted once and returned by reference, so the conversion stays out of the timed loops. Every
// character takes two bytes in CP932, which the pairwise loop in BM_BackEndDrawsAlone depends on.
const std::string& Line() {
    static const std::string line =
        platform::Utf8ToCp932("吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。何でも薄暗いじめじめ");
    return line;
}

// The shadow value, height and cursor are repeated as plain numbers in BM_FillMaskedPassesAlone,
// so a change here must be made there too or the two no longer compare.
TTextStyle Style() {
    TTextStyle s = DefaultTextStyle();
    s.height = 24;
    s.width = 12;
    s.shadow = 0x04000000;
    s.cursor_x = 4;
    s.cursor_y = 4;
    return s;
}

void BM_RenderTextCached(benchmark::State& state) {
    platform::UseOnlyFontFiles({"/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf"});
    TPage* page = CreatePage24(1100, 40, 0);
    TTextStyle s = Style();
    s.cache_match = 1;
    // The cache cell is four times the style's size, 12 * 4 = 48 by 24 * 4 = 96, and must follow
    // any change to Style.
    ResetGlyphCache(&SelectedGlyphCache(), s.face, 48, 96);
    TRect out;
    RenderText(&s, page, Line(), &out, 1);  // fills the cache
    for (auto _ : state) benchmark::DoNotOptimize(RenderText(&s, page, Line(), &out, 1));
    ResetGlyphCache(&SelectedGlyphCache(), "", 0, 0);
    FreeTextPages(true);
    FreePage(page, 1);
}
BENCHMARK(BM_RenderTextCached);

void BM_FillMaskedPassesAlone(benchmark::State& state) {
    TPage* page = CreatePage24(1100, 40, 0);
    TPage* mask = CreatePage8(960, 24, 0);
    // Planned once outside the loop, so only the fills are timed.
    const auto plan = PlanShadow(0x04000000, 24);
    for (auto _ : state) {
        for (const auto& d : plan.draws) GrpFillMasked(mask, TRect{0, 0, 960, 24}, page, TRect{4 + d.dx, 4 + d.dy, 960, 24}, d.colour);
        // The unshifted white pass comes last, so the text lies over its shadow.
        GrpFillMasked(mask, TRect{0, 0, 960, 24}, page, TRect{4, 4, 960, 24}, 0xFFFFFF);
        benchmark::DoNotOptimize(page->bits);
    }
    FreePage(mask, 1);
    FreePage(page, 1);
}
BENCHMARK(BM_FillMaskedPassesAlone);

// Unlike the cached run, this leaves cache_match at its default and does no filling call before
// the loop.
void BM_RenderTextUncached(benchmark::State& state) {
    platform::UseOnlyFontFiles({"/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf"});
    TPage* page = CreatePage24(1100, 40, 0);
    TTextStyle s = Style();
    TRect out;
    for (auto _ : state) benchmark::DoNotOptimize(RenderText(&s, page, Line(), &out, 1));
    FreeTextPages(true);
    FreePage(page, 1);
}
BENCHMARK(BM_RenderTextUncached);

void BM_BackEndDrawsAlone(benchmark::State& state) {
    platform::UseOnlyFontFiles({"/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf"});
    // The bitmap is made over this vector, so the vector must outlive it.
    std::vector<uint8_t> pixels(200 * 96, 255);
    platform::HDC dc = platform::CreateCompatibleDC(nullptr);
    platform::HBITMAP bm = platform::CreateBitmap8(pixels.data(), 200, 96, 200);
    platform::LOGFONTA lf;
    lf.lfHeight = 96;
    lf.lfWidth = 48;
    std::string face = platform::Utf8ToCp932("ＭＳ ゴシック");
    // The name is shorter than 31 bytes, so strncpy fills the rest with zeros and the string is
    // terminated.
    std::strncpy(lf.lfFaceName, face.c_str(), 31);
    platform::HFONT font = platform::CreateFontIndirectA(&lf);
    platform::SelectObject(dc, font);
    platform::SelectObject(dc, bm);
    platform::SetTextAlign(dc, platform::TA_CENTER);
    const std::string& line = Line();
    for (auto _ : state) {
        // Writing i + 1 < size() avoids the unsigned wrap that size() - 1 would give on an empty
        // line.
        for (size_t i = 0; i + 1 < line.size(); i += 2) {
            std::memset(pixels.data(), 255, pixels.size());
            // With TA_CENTER, x is the middle of the glyph: a 96-pixel character at 97 spans about
            // 49 to 145, inside the 200-pixel row.
            platform::TextOutA(dc, 97, 1, line.data() + i, 2);
        }
        benchmark::DoNotOptimize(pixels.data());
    }
    // The DC goes first because the bitmap and font are still selected into it.
    platform::DeleteDC(dc);
    platform::DeleteObject(bm);
    platform::DeleteObject(font);
}
BENCHMARK(BM_BackEndDrawsAlone);

}  // namespace
