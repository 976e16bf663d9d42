// EvaluatePlayerHand throughput on random winning hands.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "mahjong/hand.h"

namespace {

using namespace mahjong;

// A random concealed winning hand: four sets and a pair, no kind used more
// than four times.
HandInts RandomWinningHand(std::mt19937& rng) {
    // An attempt that runs out of copies of a kind is thrown away whole, and the next starts with
    // empty counts.
    for (;;) {
        std::array<int, kKindCount> used{};
        std::vector<int> kinds;
        // Adds n tiles of a kind, or returns false and adds none. The validity test comes first
        // because it guards the index into used.
        auto take = [&](int kind, int n) {
            if (!IsValidKind(kind) || used[kind] + n > 4) return false;
            used[kind] += n;
            for (int i = 0; i < n; ++i) kinds.push_back(kind);
            return true;
        };
        bool ok = true;
        for (int set = 0; set < 4 && ok; ++set) {
            int kind = 1 + static_cast<int>(rng() % 37);
            // A triplet is taken a third of the time, and also where no run can start: from rank 8
            // a run would leave the suit, as in 18, 19, 20.
            if (rng() % 3 == 0 || !IsSuitKind(kind) || kind % 10 > 7) ok = take(kind, 3);
            else ok = take(kind, 1) && take(kind + 1, 1) && take(kind + 2, 1);
        }
        ok = ok && take(1 + static_cast<int>(rng() % 37), 2);
        if (!ok) continue;
        HandInts hand;
        std::shuffle(kinds.begin(), kinds.end(), rng);
        std::array<int, kKindCount> copy{};
        // A tile is its kind times 10 plus a copy number, so three tiles of kind 5 become 50, 51
        // and 52.
        for (int s = 0; s < kHandSlots; ++s) hand[s] = kinds[s] * 10 + copy[kinds[s]]++;
        return hand;
    }
}

void BM_EvaluatePlayerHand(benchmark::State& bench) {
    // The fixed seed gives the same 256 hands in every run, prepared before timing.
    std::mt19937 rng(1);
    std::vector<TMahjongState> states(256);
    for (auto& state : states) {
        state.maj_mode = 4;
        state.dora.fill(-1);
        state.dora_ura.fill(-1);
        // Tile 10 is kind 1, copy 0; the other entries stay -1.
        state.dora[0] = 10;
        state.my_is_reach = 1;
        state.my_kaze = 1;
        state.is_tumo = static_cast<int>(rng() % 2);
        state.my_pre_te = RandomWinningHand(rng);
    }
    size_t i = 0;
    for (auto _ : bench) {
        benchmark::DoNotOptimize(EvaluatePlayerHand(states[i++ % states.size()], kOwnPlayer));
    }
    bench.SetItemsProcessed(static_cast<int64_t>(bench.iterations()));
}
BENCHMARK(BM_EvaluatePlayerHand);

}  // namespace
