// The presentation path of a scaled window: an 800x600 page smoothly scaled
// to 1920x1080 with 1, 2, 4 and 8 bands, and the nearest-neighbour loop on
// the same sizes. Wall time per frame; 16.7 ms is one frame at 60 fps.
#include <benchmark/benchmark.h>

#include "graphics/pages/modify.h"

using namespace graphics;

namespace {

struct Frames {
    TPage* src;
    TPage* dst;
    Frames() {
        src = CreatePage24(800, 600, 0);
        dst = CreatePage24(1920, 1080, 0);
        for (int i = 0; i < src->stride * src->height; ++i) src->bits[i] = static_cast<uint8_t>(i * 7 + (i >> 11));
    }
    ~Frames() { FreeAllPages(); }
};

void SmoothScale(benchmark::State& st) {
    Frames f;
    const int bands = static_cast<int>(st.range(0));
    for (auto _ : st) {
        HQGrpModifyCopyInBands(f.src, TRect{0, 0, 800, 600}, f.dst, TRect{0, 0, 1920, 1080}, 2.4, 1.8, bands);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(SmoothScale)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void NearestNeighbour(benchmark::State& st) {
    Frames f;
    for (auto _ : st) {
        // A mirror takes the nearest-neighbour loop.
        GrpModifyCopy(f.src, TRect{0, 0, 800, 600}, f.dst, TRect{0, 0, 1920, 1080}, 0, -2.4, 1.8);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(NearestNeighbour)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
