// The message window showing a three-line chunk (the opcode run to the
// end: layout, kinsoku tests, the drawn event) with every glyph and width
// in the glyph cache, beside the RenderText calls of the same three lines
// alone: laying out should cost little over drawing (goal within 1.1x) and
// make no back-end call for cached characters.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "graphics/pages/page.h"
#include "graphics/text/console.h"
#include "graphics/text/glyph_cache.h"
#include "graphics/text/message.h"
#include "graphics/text/text_render.h"
#include "platform/gdi_text.h"
#include "platform/sjis.h"

namespace {

using namespace graphics;

const std::string& Chunk() {
    static const std::string chunk = platform::Utf8ToCp932(
        "吾輩は猫である名前はまだ無いどこで生れたかとんと見当がつかぬ何でも薄暗いじめじめ"
        "した所で泣いていた事だけは記憶している");
    return chunk;
}

std::vector<std::string> g_lines;

struct Window {
    TPage* page = nullptr;
    Window() {
        platform::UseOnlyFontFiles({"/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf"});
        page = CreatePage24(640, 120, 0);
        ResetConsoleForTests();
        TTextStyle& s = Console().style;
        s = DefaultTextStyle();
        s.height = 24;
        s.width = 12;
        s.pitch = 28;
        s.shadow = 0x04000000;
        s.page = PageHandle(page);
        s.origin_x = s.cursor_x = 8;
        s.origin_y = s.cursor_y = 4;
        s.limit_w = 24 * 20;
        s.limit_h = 112;
        s.cache_match = 1;
        Console().console_open = 1;
        ResetGlyphCache(&SelectedGlyphCache(), s.face, 48, 96);
        TMessageHooks hooks;
        hooks.fire_event = [](uint32_t, std::span<const engine::TScriptValue>) {};
        SetMessageHooks(hooks);
    }
    ~Window() {
        SetMessageHooks({});
        SetMessageLayoutHooks({});
        ResetConsoleForTests();
        ResetGlyphCache(&SelectedGlyphCache(), "", 0, 0);
        FreeTextPages(true);
        FreePage(page, 1);
    }
    void Show() {
        TTextStyle& s = Console().style;
        s.cursor_x = s.origin_x;
        s.cursor_y = s.origin_y;
        AppendTextChunk(Chunk());
        while (Message(2)) {
        }
    }
};

void BM_MessageThreeLines(benchmark::State& state) {
    Window w;
    w.Show();  // fills the cache
    for (auto _ : state) w.Show();
    benchmark::DoNotOptimize(Console().style.cursor_x);
}
BENCHMARK(BM_MessageThreeLines);

void BM_RenderTextOfTheLinesAlone(benchmark::State& state) {
    Window w;
    // The lines the window draws, taken from one run.
    g_lines.clear();
    SetMessageLayoutHooks({nullptr, [](const TTextStyle& st, TPage* page, std::string_view text, TRect* out) {
                               g_lines.emplace_back(text);
                               return RenderText(&st, page, text, out, 1);
                           }});
    w.Show();
    SetMessageLayoutHooks({});
    if (g_lines.size() != 3) state.SkipWithError("the chunk did not make three lines");
    TTextStyle s = Console().style;
    TRect out;
    for (auto _ : state) {
        for (size_t k = 0; k < g_lines.size(); ++k) {
            s.cursor_x = s.origin_x;
            s.cursor_y = s.origin_y + static_cast<int32_t>(k) * s.pitch;
            benchmark::DoNotOptimize(RenderText(&s, w.page, g_lines[k], &out, 1));
        }
    }
}
BENCHMARK(BM_RenderTextOfTheLinesAlone);

}  // namespace
