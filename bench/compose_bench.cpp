// A frame at 1280x720: ComposeFrame with every cell dirty and with a tenth of
// them dirty (a full-screen background sprite and eight 200x300 sprites over
// it, some blended), and a full paint of the front page through the platform
// layer (headless backend). 16.7 ms is one frame at 60 fps.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/system/mainwindow.h"
#include "graphics/pages/pixels.h"
#include "graphics/screen/dirty.h"
#include "graphics/screen/present.h"
#include "graphics/screen/sprite_view.h"
#include "platform/paint.h"
#include "platform/platform.h"
#include "platform/window.h"

using namespace graphics;

namespace {

// The scene shared by the three benchmarks. The sprite source captures this, so a Stage must stay
// where it was built, and only one may exist at a time because its destructor frees all pages.
struct Stage {
    std::vector<TSpriteView> sprites;  // head (top) first
    TPage* front;
    Stage() {
        front = CreatePage24(1280, 720, 1);
        SetFrontPage(front);
        CreateFrontPageGrid(1);
        TPage* back = CreatePage24(1280, 720, 0);
        GrpFillRect(back, TRect{0, 0, 1280, 720}, 0x00336699);
        for (int i = 0; i < 8; ++i) {
            TPage* p = CreatePage24(200, 300, 0);
            GrpFillRect(p, TRect{0, 0, 200, 300}, 0x00102030 * (i + 1));
            TSpriteView s;
            s.source = p;
            s.source_rect = TRect{0, 0, 200, 300};
            s.dest = front;
            // Neighbours start 150 pixels apart but are 200 wide, so each pair overlaps by 50. The
            // last one spans 1090 to 1290 and is cut by the page's right edge.
            s.x = 40 + 150 * i;
            s.y = 100 + 20 * i;
            s.alpha = i % 2 ? 96 : 0;
            sprites.push_back(s);
        }
        // Pushed last, the background is the tail of the list and lies beneath the others; a
        // tail-first visit starts with it.
        TSpriteView b;
        b.source = back;
        b.source_rect = TRect{0, 0, 1280, 720};
        b.dest = front;
        sprites.push_back(b);
        SetSpriteSource(TSpriteSource{
            [this](bool tail_first, const std::function<void(const TSpriteView&)>& visit) {
                if (tail_first)
                    for (auto it = sprites.rbegin(); it != sprites.rend(); ++it) visit(*it);
                else
                    for (const TSpriteView& s : sprites) visit(s);
            },
            [](void*) {}});
    }
    ~Stage() {
        // The source goes first, since its sprites still point at the pages freed next.
        SetSpriteSource({});
        FreeAllPages();
        FreeUnusedDirtyGrids();
    }
};

void ComposeAllDirty(benchmark::State& st) {
    Stage stage;
    for (auto _ : st) {
        MarkDirtyRect(stage.front, TRect{0, 0, 1280, 720});
        ComposeFrame();
    }
}
BENCHMARK(ComposeAllDirty)->Unit(benchmark::kMillisecond);

void ComposeTenthDirty(benchmark::State& st) {
    Stage stage;
    // 32 of the 320 cells of 40 x 72.
    for (auto _ : st) {
        // The rectangle is 8 columns by 4 rows and starts on a cell corner (column 10, row 2), so
        // no partly covered cells are added. Besides the background it touches sprites 2, 3 and 4,
        // of which only 3 has a nonzero alpha.
        MarkDirtyRect(stage.front, TRect{400, 144, 320, 288});
        ComposeFrame();
    }
}
BENCHMARK(ComposeTenthDirty)->Unit(benchmark::kMillisecond);

void PresentFullFrame(benchmark::State& st) {
    if (!platform::Init(platform::BackendKind::Headless)) {
        st.SkipWithError("no headless platform");
        return;
    }
    engine::ResetMainWindowForTests();
    platform::WNDCLASS cls;
    cls.lpfnWndProc = engine::MainWindowProc;
    cls.className = "SORVEK_BENCH_CLASS";
    platform::RegisterClass(cls);
    platform::RECT r{0, 0, 1280, 720};
    // Grows r by the caption and frame so that the client area, not the whole window, is 1280x720.
    platform::AdjustWindowRect(&r, platform::WS_CAPTION, false);
    platform::HWND w = platform::CreateWindowEx(0, "SORVEK_BENCH_CLASS", "bench", platform::WS_CAPTION, 0, 0, r.Width(),
                                                r.Height(), nullptr, false);
    engine::SetMainWindow(w);
    platform::ShowWindow(w, platform::SW_SHOW);
    {
        // The inner scope destroys the Stage, and with it the pages, before the presentation is
        // reset and the platform shut down.
        Stage stage;
        for (auto _ : st) {
            // Each pass needs a fresh invalidation, because UpdateWindow paints only what is
            // invalid. It paints at once, without a message loop, so the work falls inside the
            // timed pass.
            InvalidatePageRect(nullptr);
            platform::UpdateWindow(w);
        }
    }
    ResetPresentation();
    engine::ResetMainWindowForTests();
    platform::Shutdown();
}
BENCHMARK(PresentFullFrame)->Unit(benchmark::kMillisecond);

}  // namespace
