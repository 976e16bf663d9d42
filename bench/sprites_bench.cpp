// Sprites through the real sprite list beside the same scene through a plain
// vector of views (the anchor): a 1280x720 frame with a background and 100
// alpha sprites of 128x128, 20 of them moved per frame (goal: at most 1.15x
// the anchor); and 1,000 sprites whose moves and tables run without
// changing a pixel, ComposeFrame beside a bare loop of UpdateSprite over the
// same records (goal: at most 1.5x; 16.7 ms is one frame at 60 fps).
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/vm/vm_clock.h"
#include "graphics/pages/pixels.h"
#include "graphics/screen/dirty.h"
#include "graphics/screen/present.h"
#include "graphics/screen/sprite_view.h"
#include "graphics/sprites/sprite.h"

using namespace graphics;

namespace {

constexpr int kSprites = 100, kMoved = 20, kSide = 128;

struct Scene {
    TPage* front;
    TPage* back;
    TPage* picture;
    Scene() {
        front = CreatePage24(1280, 720, 1);
        SetFrontPage(front);
        CreateFrontPageGrid(1);
        back = CreatePage24(1280, 720, 0);
        GrpFillRect(back, TRect{0, 0, 1280, 720}, 0x00336699);
        picture = CreatePage24(kSide, kSide, 0);
        GrpFillRect(picture, TRect{0, 0, kSide, kSide}, 0x00C08040);
        picture->alphaPage = CreatePage8(kSide, kSide, 0);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) picture->alphaPage->Row(y)[x] = static_cast<uint8_t>((x + y) & 0xFF);
    }
    ~Scene() {
        DestroyAllSprites();
        SetSpriteSource({});
        FreeAllPages();
        FreeUnusedDirtyGrids();
    }
    static int X(int i, int frame) { return (i * 97 + frame * 13) % (1280 - kSide); }
    static int Y(int i) { return (i * 53) % (720 - kSide); }
};

void SpritesThroughTheList(benchmark::State& st) {
    Scene scene;
    TSprite* bg = CreateSprite(scene.back, 0, 0, 1280, 720, scene.front);
    bg->x = bg->y = 0;
    std::vector<TSprite*> sprites;
    for (int i = 0; i < kSprites; ++i) {
        TSprite* s = CreateSprite(scene.picture, 0, 0, kSide, kSide, scene.front);
        s->x = Scene::X(i, 0), s->y = Scene::Y(i);
        sprites.push_back(s);
    }
    MarkDirtyRect(scene.front, TRect{0, 0, 1280, 720});
    ComposeFrame();
    int frame = 0;
    for (auto _ : st) {
        ++frame;
        for (int i = 0; i < kMoved; ++i) {
            // A jump, applied by the frame's update.
            TSprite* s = sprites[static_cast<size_t>(i)];
            s->move.state = 1;
            s->move.duration = 0;
            s->move.start_x = s->x, s->move.start_y = s->y;
            s->move.delta_x = Scene::X(i, frame) - s->x;
            s->move.delta_y = 0;
        }
        ComposeFrame();
    }
}
BENCHMARK(SpritesThroughTheList)->Unit(benchmark::kMillisecond);

void SpritesThroughAVector(benchmark::State& st) {
    Scene scene;
    std::vector<TSpriteView> views;  // head (top) first
    for (int i = kSprites - 1; i >= 0; --i) {
        TSpriteView v;
        v.source = scene.picture;
        v.source_rect = TRect{0, 0, kSide, kSide};
        v.dest = scene.front;
        v.x = Scene::X(i, 0), v.y = Scene::Y(i);
        views.push_back(v);
    }
    TSpriteView b;
    b.source = scene.back;
    b.source_rect = TRect{0, 0, 1280, 720};
    b.dest = scene.front;
    views.push_back(b);
    SetSpriteSource(TSpriteSource{
        [&views](bool tail_first, const std::function<void(const TSpriteView&)>& visit) {
            if (tail_first)
                for (auto it = views.rbegin(); it != views.rend(); ++it) visit(*it);
            else
                for (const TSpriteView& s : views) visit(s);
        },
        [](void*) {}});
    MarkDirtyRect(scene.front, TRect{0, 0, 1280, 720});
    ComposeFrame();
    int frame = 0;
    for (auto _ : st) {
        ++frame;
        for (int i = 0; i < kMoved; ++i) {
            TSpriteView& v = views[static_cast<size_t>(kSprites - 1 - i)];
            MarkDirtyRect(scene.front, TRect{v.x, v.y, kSide, kSide});
            v.x = Scene::X(i, frame);
            MarkDirtyRect(scene.front, TRect{v.x, v.y, kSide, kSide});
        }
        ComposeFrame();
    }
}
BENCHMARK(SpritesThroughAVector)->Unit(benchmark::kMillisecond);

// 1,000 sprites moving and running tables, all off the page, so nothing is
// drawn: the cost of the updates and of the composition's walks.
uint32_t bench_clock = 1000;

std::vector<TSprite*> TimedSprites(Scene& scene) {
    engine::SetVmTimeSource([] { return bench_clock; });
    engine::LatchVmTick();
    std::vector<TSprite*> out;
    for (int i = 0; i < 1000; ++i) {
        TSprite* s = CreateSprite(scene.picture, 0, 0, 16, 16, scene.front);
        s->move = TSpriteMove{1, 0x40000000, engine::GetVmTick(), 1000000000, 100000, 100000, 0, 0};
        s->frame.t = TTableState{1, engine::GetVmTick(), 0, -1, 2};
        s->frame.entries[0] = TAnimEntry{0, 7};
        s->frame.entries[1] = TAnimEntry{0, 9};
        s->alpha_anim.t = TTableState{1, engine::GetVmTick(), 0, -1, 2};
        s->alpha_anim.entries[0] = TAnimEntry{0, 11};
        s->alpha_anim.entries[1] = TAnimEntry{0, 13};
        out.push_back(s);
    }
    return out;
}

void ComposeThousandTimedSprites(benchmark::State& st) {
    Scene scene;
    TimedSprites(scene);
    for (auto _ : st) {
        bench_clock += 16;
        engine::LatchVmTick();
        ComposeFrame();
    }
    engine::SetVmTimeSource(nullptr);
}
BENCHMARK(ComposeThousandTimedSprites)->Unit(benchmark::kMicrosecond);

void UpdateThousandTimedSprites(benchmark::State& st) {
    Scene scene;
    std::vector<TSprite*> sprites = TimedSprites(scene);
    for (auto _ : st) {
        bench_clock += 16;
        engine::LatchVmTick();
        for (TSprite* s : sprites) UpdateSprite(s);
    }
    engine::SetVmTimeSource(nullptr);
}
BENCHMARK(UpdateThousandTimedSprites)->Unit(benchmark::kMicrosecond);

}  // namespace
