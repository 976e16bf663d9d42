// A transformed sprite's rebuild at 1280x720, rotating every frame, beside a
// bare GrpModifyCopy of the same work rectangle (goal: at most 1.2x) and
// pixman's nearest affine composite on x8r8g8b8 (the ratio and the share of
// 16.7 ms are reported); the same at scale 2.0; and a 640x480 smooth
// cross-fade build beside one GrpBlendCopy (goal: at most 2.2x).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "engine/config/deffile.h"
#include "engine/config/settings.h"
#include "engine/files/archive.h"
#include "engine/vm/vm_clock.h"
#include "graphics/pages/modify.h"
#include "graphics/pages/pixels.h"
#include "graphics/screen/dirty.h"
#include "graphics/screen/present.h"
#include "graphics/sprites/sprite.h"
#include "graphics/sprites/sprite_anim.h"

#if SORVEK_HAVE_PIXMAN
#include <pixman.h>
#endif

using namespace graphics;

namespace {

// A 1280 x 720 client from a definition file of its own.
struct Client {
    std::filesystem::path dir;
    // The order matters: the definition file has to be on disk and its folder set as the archive
    // base before ReadDefFile can find it by bare name, and the page is made and set as front
    // last.
    Client() {
        char pattern[] = "/tmp/sorvek_bench_XXXXXX";
        // mkdtemp writes the generated name over the X characters, so pattern has to be a writable
        // array, not a pointer to a literal.
        dir = mkdtemp(pattern);
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before ReadDefFile opens the file.
        std::ofstream(dir / "sorvek.env") << "CLIENT_WIDTH 1280\nCLIENT_HEIGHT 720\n";
        engine::SetArchiveBaseDirOnDisk(dir.string());
        engine::ReadDefFile("sorvek.env");
        engine::ResetSettingsCaches();
        front = CreatePage24(1280, 720, 1);
        SetFrontPage(front);
    }
    // Teardown runs from users to what they use: sprites go before the pages they were created on,
    // the front page is unset before it is freed, and the folder is deleted last.
    ~Client() {
        DestroyAllSprites();
        SetFrontPage(nullptr);
        FreeAllPages();
        FreeUnusedDirtyGrids();
        engine::FreeDefFile();
        engine::ResetSettingsCaches();
        engine::SetArchiveBaseDirOnDisk("");
        std::filesystem::remove_all(dir);
    }
    TPage* front;
};

// Each byte of a 24-bit row gets its own value, wrapped to 8 bits: byte 10 of row 20 is 70 + 260 =
// 330, stored as 74. Neighbouring pixels therefore differ.
TPage* Patterned(int w, int h) {
    TPage* p = CreatePage24(w, h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w * 3; ++x) p->Row(y)[x] = static_cast<uint8_t>(x * 7 + y * 13);
    return p;
}

// Calls RebuildSpriteWork directly instead of going through ComposeFrame, so the time covers the
// rebuild alone and no drawing to the front page.
void Rebuild(benchmark::State& st, double scale) {
    Client client;
    TPage* source = Patterned(1280, 720);
    TSprite* s = CreateSprite(source, 0, 0, 1280, 720, client.front);
    s->x = 640, s->y = 360;
    s->transform.on = 1;
    s->scale_x.current = s->scale_y.current = static_cast<float>(scale);
    for (auto _ : st) {
        // The angle grows by one degree per iteration and is not wrapped at 360, so successive
        // rebuilds never have the same angle.
        s->rotation.current += 1.0f;
        RebuildSpriteWork(s);
    }
}
void SpriteRotateRebuild(benchmark::State& st) { Rebuild(st, 1.0); }
void SpriteRotateRebuildScale2(benchmark::State& st) { Rebuild(st, 2.0); }
BENCHMARK(SpriteRotateRebuild)->Unit(benchmark::kMillisecond);
BENCHMARK(SpriteRotateRebuildScale2)->Unit(benchmark::kMillisecond);

// The anchor: the copy alone into the rebuild's work rectangle (the square
// of side 1500 centred on the client, cut to it).
void BareModifyCopy(benchmark::State& st, double scale) {
    Client client;
    TPage* source = Patterned(1280, 720);
    // The side must cover the picture's diagonal at every angle: sqrt(1280² + 720²) is about 1469,
    // so 1500 is enough at scale 1, and 2938 fits in 3000 at scale 2.
    const int side = scale > 1.5 ? 3000 : 1500;
    TPage* work = CreatePage24(1280, 720, 0);
    // The origin is negative, (-110, -390) at scale 1 and (-860, -1140) at scale 2, which keeps
    // the square's centre on the work page's centre.
    const TRect square{640 - side / 2, 360 - side / 2, side, side};
    float angle = 0.0f;
    for (auto _ : st) {
        angle += 1.0f;
        GrpModifyCopy(source, TRect{0, 0, 1280, 720}, work, square, angle, scale, scale);
    }
}
void SpriteRotateBareModifyCopy(benchmark::State& st) { BareModifyCopy(st, 1.0); }
void SpriteRotateBareModifyCopyScale2(benchmark::State& st) { BareModifyCopy(st, 2.0); }
BENCHMARK(SpriteRotateBareModifyCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(SpriteRotateBareModifyCopyScale2)->Unit(benchmark::kMillisecond);

#if SORVEK_HAVE_PIXMAN
void PixmanRotate(benchmark::State& st, double scale) {
    std::vector<uint32_t> src(1280 * 720), dst(1280 * 720);
    // The product is cut to its low 32 bits, so i = 2 gives 5308871522 - 4294967296 = 1013904226.
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint32_t>(i * 2654435761u);
    // pixman draws straight from and into the vectors' memory, so they must outlive both images.
    // The last argument is the row length in bytes, 1280 * 4 = 5120.
    pixman_image_t* s = pixman_image_create_bits(PIXMAN_x8r8g8b8, 1280, 720, src.data(), 1280 * 4);
    pixman_image_t* d = pixman_image_create_bits(PIXMAN_x8r8g8b8, 1280, 720, dst.data(), 1280 * 4);
    pixman_image_set_filter(s, PIXMAN_FILTER_NEAREST, nullptr, 0);
    double angle = 0.0;
    for (auto _ : st) {
        angle += 1.0;
        // Destination to source: about the centre, turned and scaled.
        pixman_f_transform ft;
        // Each later call applies after the ones before it, so the centre moves to the origin, is
        // turned and scaled there, and moves back. At scale 2 and angle 0, destination (1280, 360)
        // becomes (640, 0), then (320, 0), then source (960, 360).
        pixman_f_transform_init_translate(&ft, -640, -360);
        pixman_f_transform_rotate(&ft, nullptr, std::cos(-angle * M_PI / 180), std::sin(-angle * M_PI / 180));
        pixman_f_transform_scale(&ft, nullptr, 1.0 / scale, 1.0 / scale);
        pixman_f_transform_translate(&ft, nullptr, 640, 360);
        pixman_transform_t t;
        pixman_transform_from_pixman_f_transform(&t, &ft);
        pixman_image_set_transform(s, &t);
        pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, d, 0, 0, 0, 0, 0, 0, 1280, 720);
    }
    pixman_image_unref(s);
    pixman_image_unref(d);
}
void SpriteRotatePixman(benchmark::State& st) { PixmanRotate(st, 1.0); }
void SpriteRotatePixmanScale2(benchmark::State& st) { PixmanRotate(st, 2.0); }
BENCHMARK(SpriteRotatePixman)->Unit(benchmark::kMillisecond);
BENCHMARK(SpriteRotatePixmanScale2)->Unit(benchmark::kMillisecond);
#endif

// Kept at namespace scope so that the captureless lambda below can read it. It is not reset
// between runs, so time only moves forward.
uint32_t bench_clock = 1000;

// A 640 x 480 cross-fade between two cells, rebuilt every 50 ms.
void SpriteSmoothBuild(benchmark::State& st) {
    Client client;
    engine::SetVmTimeSource([] { return bench_clock; });
    // Latched before the table is set up, so that the tick stored in frame.t comes from the bench
    // clock.
    engine::LatchVmTick();
    TPage* sheet = Patterned(1280, 480);
    TSprite* s = CreateSprite(sheet, 0, 0, 640, 480, client.front);
    s->frame.t = TTableState{1, engine::GetVmTick(), 1000000, 0, 2};
    s->frame.entries[0] = TAnimEntry{0, 1000000};
    s->frame.entries[1] = TAnimEntry{1, 1000000};
    s->smooth.on = 1;
    MakeSmoothPage(s);
    s->smooth.frame_changed = 0;
    // The second 640-wide cell begins at x = 640 on the 1280-wide sheet.
    s->smooth.next_x = 640;
    for (auto _ : st) {
        bench_clock += 50;
        // The new time has to be latched before the step, or the animation would still see the
        // previous tick.
        engine::LatchVmTick();
        StepSmoothAnimation(s);
    }
    engine::SetVmTimeSource(nullptr);
}
BENCHMARK(SpriteSmoothBuild)->Unit(benchmark::kMillisecond);

// Blends the sheet's second cell, the same one the cross-fade moves towards. The work page is not
// cleared between iterations, so each blend lands on the last result.
void SpriteSmoothBareBlend(benchmark::State& st) {
    Client client;
    TPage* sheet = Patterned(1280, 480);
    TPage* work = CreatePage24(640, 480, 0);
    for (auto _ : st) GrpBlendCopy(sheet, TRect{640, 0, 640, 480}, work, TRect{0, 0, 640, 480}, 100);
}
BENCHMARK(SpriteSmoothBareBlend)->Unit(benchmark::kMillisecond);

}  // namespace
