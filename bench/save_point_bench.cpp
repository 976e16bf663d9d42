// One save point of a large game (5,000 game-global variables, a
// 65,536-element int array, the backlog) beside a memcpy of as many bytes;
// a 160 x 120 thumbnail sampled from a 1280 x 720 page beside a stretch copy
// of the same sizes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "engine/vm/thread.h"
#include "engine/vm/value.h"
#include "engine/vm/variables.h"
#include "graphics/pages/page.h"
#include "graphics/pages/pixels.h"
#include "save/game_reset.h"
#include "save/save_file.h"
#include "save/save_point.h"
#include "save/slot_commands.h"

namespace {

// Resets the game state, then fills the global table that the copy benchmark reads. The table
// belongs to the process, so only one Game may be alive at a time.
struct Game {
    Game() {
        save::ForgetFirstReset();
        save::ResetGameState();
        engine::TVariableTable& g = engine::GlobalVariables;
        // Room for 6,000 covers the 5,000 variables and the array's entry, which are appended
        // without a bounds check.
        engine::InitVariableTable(g, 6000);
        for (int i = 0; i < 5000; ++i) {
            // Every third variable is a string, starting with 0: 1,667 strings and 3,333 integers.
            engine::TScriptValue v = i % 3 ? engine::MakeInt(i, 100 + static_cast<uint32_t>(i))
                                           : engine::MakeString("value " + std::to_string(i), 100 + i);
            v.scope = engine::kScopeGlobal;
            g.entries[g.count++] = v;
        }
        engine::TScriptValue a = engine::MakeInt(0, 7);
        a.type = engine::kTypeIntArray;
        a.scope = engine::kScopeGlobal;
        a.arr = engine::NewArray(engine::kTypeIntArray, 1, 1, 65536);
        g.entries[g.count++] = a;
    }
    ~Game() {
        // The snapshot's copies go first, then the threads, then the table. The thread loop asks
        // for the head again each time, so it ends only because DestroyThread takes that thread
        // off the list.
        save::ReleaseSnapshot();
        while (engine::GetThreadListHead()) engine::DestroyThread(engine::GetThreadListHead());
        engine::FreeVariableTable(engine::GlobalVariables);
    }
};

// The value copies of a snapshot: what a save point does besides the frames.
void BM_SavePointCopies(benchmark::State& state) {
    Game game;
    for (auto _ : state) {
        // Drops the copies of the previous pass before their entries are written again; this
        // release is part of the time.
        save::ReleaseSnapshot();
        // One share object serves all the copies of a pass and none outlives it, so nothing
        // carries over to the next.
        save::TCopyShare share;
        engine::TVariableTable& to = save::SnapshotTables[save::kSnapshotGlobals];
        // Grows only when fewer than 16 entries would be spare. For 5,001 globals the test is
        // against 5,017 and the new capacity is 6,025, so later passes skip the allocation while
        // that capacity stands.
        if (to.capacity < engine::GlobalVariables.count + 16) engine::InitVariableTable(to, engine::GlobalVariables.count + 1024);
        for (int32_t i = 0; i < engine::GlobalVariables.count; ++i)
            save::DeepCopyValue(to.entries[i], engine::GlobalVariables.entries[i], share);
        to.count = engine::GlobalVariables.count;
        benchmark::DoNotOptimize(to.entries);
    }
}
BENCHMARK(BM_SavePointCopies);

void BM_MemcpyOfAsManyBytes(benchmark::State& state) {
    // 5,001 entries at 16 bytes, the array at 4 bytes an element and a flat 40,000 more: 80,016 +
    // 262,144 + 40,000 = 382,160 bytes.
    const size_t bytes = 5001 * 16 + 65536 * 4 + 40000;
    std::vector<uint8_t> from(bytes, 1), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
    }
}
BENCHMARK(BM_MemcpyOfAsManyBytes);

void BM_ThumbnailSample(benchmark::State& state) {
    graphics::TPage* page = graphics::CreatePage24(1280, 720, 0);
    // Rows are packed without padding, 480 bytes each and 57,600 in all. Each thumbnail pixel
    // stands for 8 x 6 page pixels.
    std::vector<uint8_t> out(160 * 120 * 3);
    for (auto _ : state) {
        save::SampleThumbnail(*page, graphics::TRect{0, 0, 1280, 720}, 160, 120, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    graphics::FreePage(page, 1);
}
BENCHMARK(BM_ThumbnailSample);

void BM_StretchCopyOfTheSameSizes(benchmark::State& state) {
    graphics::TPage* page = graphics::CreatePage24(1280, 720, 0);
    // The target page is made once, so the loop times the scaling alone, as the sampling benchmark
    // does with its buffer.
    graphics::TPage* small = graphics::CreatePage24(160, 120, 0);
    for (auto _ : state) {
        graphics::GrpStretchCopy(page, graphics::TRect{0, 0, 1280, 720}, small, graphics::TRect{0, 0, 160, 120});
        benchmark::DoNotOptimize(small->bits);
    }
    graphics::FreePage(page, 1);
    graphics::FreePage(small, 1);
}
BENCHMARK(BM_StretchCopyOfTheSameSizes);

}  // namespace
