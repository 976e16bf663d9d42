// The wall commands and the choice of dora indicators.
#include <algorithm>
#include <array>

#include "engine/library/random.h"
#include "mahjong/wall.h"

namespace mahjong {

namespace {

// Pattern ids of stacked hands that steer the dora indicators towards the
// favoured computer's target hand.
struct DoraSteer {
    int pattern;
    int tries;
    // Ends the search over computers as soon as this entry matches. Without it a later computer's
    // match replaces an earlier one.
    bool ends_scan;
    // Selects the tile that matches the fewest target slots instead of the most.
    bool fewest;
};
constexpr DoraSteer kDoraSteers[] = {
    {24, 6, false, false}, {41, 4, false, false}, {33, 9, false, false},
    {73, 4, true, false},  {65, 9, true, false},  {90, 9, true, false},
    {96, 10, true, false}, {82, 4, true, true},
};

// Counts how many slots of the computer's target hand in com_end hold the kind one above the
// candidate indicator.
int CandidateScore(const TMahjongState& state, int computer, int tile) {
    int dora_kind = KindOf(tile) + 1;
    int score = 0;
    for (int s = 0; s < kHandSlots; ++s)
        if (state.com_end[computer * kHandSlots + s] == dora_kind) ++score;
    return score;
}

}  // namespace

int PickDoraIndicator(const TMahjongState& state) {
    std::array<int, kComputers> order = {0, 1, 2};
    int present = ComputerCount(state);
    // Mode 4 starts the scan at a random computer and goes round from there: r = 2 gives the order
    // 2, 0, 1.
    if (state.maj_mode == 4) {
        int r = engine::NextRandom() % 3;
        order = {r, (r + 1) % 3, (r + 2) % 3};
    }
    int favoured = -1;
    int tries = 0;
    bool fewest = false;
    // If computer 0 has pattern 24 and computer 1 has 41, computer 1 is favoured with 4 tries.
    // With pattern 73, computer 0 would have ended the scan.
    for (int i = 0; i < present; ++i) {
        int computer = order[i];
        const DoraSteer* steer = nullptr;
        for (const auto& s : kDoraSteers)
            if (s.pattern == state.com_lvl[computer]) steer = &s;
        if (!steer) continue;
        favoured = computer;
        tries = steer->tries;
        fewest = steer->fewest;
        if (steer->ends_scan) break;
    }
    int kept = DrawWallTile();
    if (favoured < 0 || kept < 0) return kept;
    int kept_score = CandidateScore(state, favoured, kept);
    for (int i = 0; i < tries; ++i) {
        int candidate = DrawWallTile();
        if (candidate < 0) break;  // nothing left to try
        int score = CandidateScore(state, favoured, candidate);
        // The comparison is strict, so a tie keeps the tile drawn earlier.
        bool better = fewest ? score < kept_score : score > kept_score;
        if (better) {
            // The loser of each comparison goes back, so a call takes at most one tile out of the
            // wall for good.
            ReturnTileToWall(kept);
            kept = candidate;
            kept_score = score;
        } else {
            ReturnTileToWall(candidate);
        }
    }
    return kept;
}

int MjNewWall(TMahjongState& state) {
    BuildWall(state);
    return 0;
}

int MjDraw(TMahjongState&) { return DrawWallTile(); }

int MjTakeTile(TMahjongState&, int kind) { return TakeReservedTile(kind); }

int MjReturnTile(TMahjongState&, int tile) {
    ReturnTileToWall(tile);
    return 0;
}

int MjAddDora(TMahjongState& state) {
    // The first -1 marks the end of the list and is the next free entry.
    auto end = std::find(state.dora.begin(), state.dora.end(), -1);
    auto n = end - state.dora.begin();
    // Up to six indicators of each kind; the entries after the list stay.
    if (n <= 5) {
        state.dora[n] = PickDoraIndicator(state);
        state.dora_ura[n] = PickDoraIndicator(state);
    }
    return 0;
}

}  // namespace mahjong
