// Winning shapes, waits and decompositions of a hand.
#include <algorithm>
#include <vector>

#include "mahjong/hand.h"

namespace mahjong {

namespace {

using Counts = std::array<int, kKindCount>;

constexpr int kOrphanKinds[13] = {1, 9, 11, 19, 21, 29, 31, 32, 33, 34, 35, 36, 37};

struct PairCandidates {
    std::array<int, 8> kinds{};
    int count = 0;
};

// Lists kinds in ascending order, each once, so four equal tiles count as one pair. Fourteen tiles
// hold at most seven pairs, and a count of 7 is how callers recognise seven pairs.
PairCandidates FindPairCandidates(const Counts& counts) {
    PairCandidates pairs;
    for (int kind = 1; kind <= 38 && pairs.count < 7; ++kind)
        if (counts[kind] >= 2) pairs.kinds[pairs.count++] = kind;
    return pairs;
}

// All thirteen kinds present and 14 tiles among them means exactly one kind is doubled.
bool IsThirteenOrphans(const Counts& counts) {
    int total = 0;
    for (int kind : kOrphanKinds) {
        if (counts[kind] == 0) return false;
        total += counts[kind];
    }
    return total == 14;
}

// Takes the sets out of counts (a pair already removed): suit kinds upward,
// 1 a run, 2 two runs, 3 a triplet, 4 a triplet and a run; honours must be
// triplets. Runs cannot cross a suit since kinds 10, 20 and 30 are never held.
// Records each set when sets is given. False rejects the pair.
bool TakeSets(Counts& c, std::vector<TDecompositionSet>* sets) {
    // The switch below calls this only while c[kind] is at least 1, so just the next two kinds are
    // tested. At kind 28 or 29 the test reaches the empty kind 30 and fails.
    auto run = [&](int kind) {
        if (c[kind + 1] < 1 || c[kind + 2] < 1) return false;
        --c[kind];
        --c[kind + 1];
        --c[kind + 2];
        if (sets) sets->push_back({kind, 1, 0, 0});
        return true;
    };
    auto triplet = [&](int kind) {
        c[kind] -= 3;
        if (sets) sets->push_back({kind, 0, 0, 2 * FuUnit(kind)});
    };
    // The lowest kind left can only start a run or form a triplet, so no backtracking is needed.
    // 111222333 is taken as three triplets, never as three runs, which gives each pair at most one
    // reading. On failure the counts stay partly reduced, so callers pass a copy.
    for (int kind = 1; kind <= 29; ++kind) {
        switch (c[kind]) {
        case 0: break;
        case 1: if (!run(kind)) return false; break;
        case 2: if (!run(kind) || !run(kind)) return false; break;
        case 3: triplet(kind); break;
        case 4: triplet(kind); if (!run(kind)) return false; break;
        default: return false;  // more than four copies: no tile set holds them
        }
    }
    for (int kind = 31; kind <= 37; ++kind) {
        if (c[kind] == 0) continue;
        if (c[kind] != 3) return false;
        triplet(kind);
    }
    return true;
}

bool IsRunStart(int kind) { return IsSuitKind(kind) && kind % 10 <= 7; }

// The melded groups at slots 0, 3, 6, 9, 12 as sets; false when a melded
// group names no tile (then the hand cannot be completed).
bool CalledGroups(const TMahjongHand& hand, std::vector<TDecompositionSet>& sets) {
    // Numbers the open groups from 1. A positive origin therefore means called, while a concealed
    // kan gets -2 and a set from TakeSets gets 0.
    int number = 0;
    for (int g = 0; g <= 12; g += 3) {
        int mark = hand.meld_marks[g];
        if (mark != 1 && mark != kMarkPon && mark != kMarkOpenKan && mark != kMarkConcealedKan) continue;
        int code = hand.tiles[g];
        if (!IsTileCode(code)) return false;
        int kind = KindOf(code);
        int unit = FuUnit(kind);
        switch (mark) {
        case 1:
            // The first slot of a called run must hold its lowest tile, since the set is stored by
            // its starting kind.
            if (!IsRunStart(kind)) return false;
            sets.push_back({kind, 1, ++number, 0});
            break;
        case kMarkPon: sets.push_back({kind, 0, ++number, unit}); break;
        // For simples the unit is 2, so a pon gives 2 fu, an open kan 8 and a concealed kan 16;
        // terminals and honours give double.
        case kMarkOpenKan: sets.push_back({kind, 0, ++number, 4 * unit}); break;
        default: sets.push_back({kind, 0, -2, 8 * unit}); break;
        }
    }
    return true;
}

// Starts filled with -1, so GetWaitList yields an empty list before the first FindWaits. The extra
// element keeps a -1 at the end even with kMaxWaits waits.
std::array<int, kMaxWaits + 1> LastWaits = [] {
    std::array<int, kMaxWaits + 1> w{};
    w.fill(-1);
    return w;
}();

void CountSlots(const TMahjongHand& hand, THandWork& work, int slots) {
    work.counts.fill(0);
    work.bad_tile = false;
    for (int s = 0; s < slots; ++s) {
        if (hand.meld_marks[s] != 0) continue;
        int code = hand.tiles[s];
        // Both 600 and -1 stop the count, so concealed tiles must stand without gaps; those behind
        // an empty slot are not counted.
        if (code < 0 || code > 399) break;  // an empty slot ends the tiles
        if (!IsValidKind(KindOf(code))) {
            work.bad_tile = true;
            continue;
        }
        ++work.counts[KindOf(code)];
    }
    // The sets are thrown away here; the call only checks that each melded group is well formed.
    std::vector<TDecompositionSet> melds;
    if (!CalledGroups(hand, melds)) work.bad_tile = true;
}

}  // namespace

int FuUnit(int kind) { return IsOrphanKind(kind) ? 4 : 2; }

void CountConcealed(const TMahjongHand& hand, THandWork& work) { CountSlots(hand, work, kHandSlots); }

// Returns 3 for thirteen orphans, 2 for seven pairs, 1 for a pair with sets and 0 for none. Seven
// pairs win over a standard reading of the same tiles. The number of sets is not checked here,
// only in EnumerateDecompositions, so a result of 1 does not promise a reading.
int ClassifyCounts(const THandWork& work) {
    if (work.bad_tile) return 0;
    if (IsThirteenOrphans(work.counts)) return 3;
    PairCandidates pairs = FindPairCandidates(work.counts);
    if (pairs.count == 7) return 2;
    for (int i = 0; i < pairs.count; ++i) {
        Counts c = work.counts;
        c[pairs.kinds[i]] -= 2;
        if (TakeSets(c, nullptr)) return 1;
    }
    return 0;
}

int ClassifyWinShape(const TMahjongHand& hand) {
    THandWork work;
    CountConcealed(hand, work);
    return ClassifyCounts(work);
}

int FindWaits(TMahjongHand& hand) {
    THandWork work;
    CountSlots(hand, work, kHandSlots - 1);  // slot 13 is kept aside
    hand.waits.fill(-1);
    int n = 0;
    // Adds one tile of each kind in turn, tests the hand and takes the tile out again. A kind with
    // four concealed copies is passed over, as no fifth exists.
    for (int kind = 1; kind <= 37 && n < kMaxWaits; ++kind) {
        if (!IsValidKind(kind) || work.counts[kind] >= 4) continue;
        ++work.counts[kind];
        if (ClassifyCounts(work) != 0) hand.waits[n++] = kind;
        --work.counts[kind];
    }
    LastWaits = hand.waits;
    return n;
}

// A view of LastWaits, not a copy: the next FindWaits changes what it shows.
std::span<const int> GetWaitList() { return LastWaits; }

void EnumerateDecompositions(const TMahjongHand& hand, THandWork& work) {
    CountConcealed(hand, work);
    for (auto& d : work.decompositions) d = TDecomposition{};
    int n = 0;
    std::vector<TDecompositionSet> called;
    bool melds_ok = CalledGroups(hand, called);
    PairCandidates pairs = FindPairCandidates(work.counts);
    for (int i = 0; i < pairs.count && melds_ok && !work.bad_tile; ++i) {
        Counts c = work.counts;
        c[pairs.kinds[i]] -= 2;
        // Each pair starts again from the called sets, and TakeSets appends the concealed ones.
        std::vector<TDecompositionSet> sets = called;
        if (!TakeSets(c, &sets)) continue;
        // Only a pair and exactly four sets make a winning hand; anything else
        // came from a hand that does not hold 14 tiles.
        if (sets.size() != 4) continue;
        // Only the first three standard readings are kept, by ascending pair kind. 11223344556677
        // fills all three places with pairs 1, 4 and 7, so seven pairs is not listed for it.
        if (n < 3) {
            TDecomposition& d = work.decompositions[n++];
            d.shape = kShapeStandard;
            d.pair_kind = pairs.kinds[i];
            std::copy(sets.begin(), sets.end(), d.sets.begin());
        }
    }
    if (n == 0 && !work.bad_tile && IsThirteenOrphans(work.counts)) {
        work.decompositions[n++].shape = kShapeThirteenOrphans;
    }
    if (n < 3 && !work.bad_tile && pairs.count == 7) {
        work.decompositions[n++].shape = kShapeSevenPairs;
    }
    // n can be 3 here, so decompositions needs a fourth element for the end mark.
    work.decompositions[n].shape = kShapeEnd;
    work.decomposition_count = n;
}

// Returns -1 for concealed and 0 for open, so test for nonzero rather than for 1. The remainder
// lets origin 99, a triplet completed by a claimed tile, pass as concealed.
int IsConcealedDecomposition(const TDecomposition& d) {
    for (const auto& s : d.sets)
        if (s.origin % 99 > 0) return 0;
    return -1;
}

int CountRuns(const TDecomposition& d, int kind, bool include_open) {
    int n = 0;
    for (const auto& s : d.sets)
        if (s.type == 1 && s.kind == kind && (include_open || s.origin % 99 <= 0)) ++n;
    return n;
}

// Without include_open the origin is compared directly, not by remainder as in CountRuns, so a
// triplet with origin 99 counts as called here.
int CountSets(const TDecomposition& d, int kind, bool include_open) {
    int n = 0;
    for (const auto& s : d.sets)
        if (s.type == 0 && s.kind == kind && (include_open || s.origin <= 0)) ++n;
    return n;
}

}  // namespace mahjong
