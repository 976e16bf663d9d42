// The deal work area, its tables and the set builders that add one pair,
// triplet or run to a target hand. The draws are part of the behaviour: a
// seeded game builds the same targets.
#include <algorithm>

#include "engine/library/random.h"
#include "mahjong/deal.h"

namespace mahjong {

namespace {

int Draw(int n) { return engine::NextRandom() % n; }

// Each kind gets a sum of class bits: 1 for any class, 4, 8 or 16 for its suit, 2 for the numbers
// 2 to 8, and the caller's bit for 1 and 9. With terminal 64, kind 19 gets 1 + 8 + 64 = 73.
// Indexes 0, 10, 20 and 30 keep 0 and so match no class.
constexpr std::array<int, kKindCount> MakeMasks(int terminal, int honour) {
    std::array<int, kKindCount> m{};
    for (int suit = 0; suit < 3; ++suit) {
        int bit = 4 << suit;
        for (int n = 1; n <= 9; ++n) m[suit * 10 + n] = 1 + bit + (n == 1 || n == 9 ? terminal : 2);
    }
    for (int k = 31; k <= 34; ++k) m[k] = honour;
    // 225 is 1 + 32 + 64 + 128 and fits both tables, because 64 and 128 swap roles between them:
    // for pairs 128 picks only kinds 35 to 37, for triplets 64 does.
    for (int k = 35; k <= 37; ++k) m[k] = 225;
    return m;
}

constexpr std::array<int, 28> MakeRunMasks() {
    std::array<int, 28> m{};
    for (int suit = 0; suit < 3; ++suit) {
        int bit = 4 << suit;
        // A run is stored under its lowest kind, so starts end at 7 and a run cannot cross into
        // the next suit. Starts 1 and 7 take in a 1 or a 9 and therefore lack the 2 bit.
        for (int n = 1; n <= 7; ++n) m[suit * 10 + n] = 1 + bit + (n == 1 || n == 7 ? 64 + 128 : 2);
    }
    return m;
}

bool ThreePlayerNorth(int kind) { return GetDealScratch().players == 3 && kind == 34; }
// With three players the first suit has no tiles from 2 to 8, so no run could be built there; the
// request is widened to any class.
int Widen(int cls) { return GetDealScratch().players == 3 && cls == kFirstSuit ? kAny : cls; }

bool Has(const std::array<int, kKindCount>& masks, int kind, int bit) {
    // The range test has to come first, because callers pass raw draws from 0 to 39 that need not
    // be valid kinds. Callers also rely on it to guard their own index into free.
    return kind >= 0 && kind < kKindCount && masks[kind] != 0 && (masks[kind] & bit) != 0;
}

int PairBit(int cls) { return cls >= 0 && cls < 8 ? kPairSelectors[cls] : 0; }
int TripletBit(int cls) { return cls >= 0 && cls < 9 ? kTripletSelectors[cls] : 0; }
int RunBit(int cls) { return cls >= 0 && cls < 7 ? kRunSelectors[cls] : 0; }

bool TripletAcceptable(int kind, int cls) {
    return Has(kTripletClassMasks, kind, TripletBit(cls)) && GetDealScratch().free[kind] >= 3 && !ThreePlayerNorth(kind);
}

bool RunFree(int s) {
    const auto& f = GetDealScratch().free;
    return s >= 0 && s + 2 < kKindCount && f[s] >= 1 && f[s + 1] >= 1 && f[s + 2] >= 1;
}

bool RunAcceptable(int s, int cls) {
    return s >= 0 && s < 28 && kRunStartMasks[s] != 0 && (kRunStartMasks[s] & RunBit(cls)) != 0 && RunFree(s);
}

// The first choice in ascending order that accept takes, or -1.
template <class Accept>
int FirstAscending(int count, Accept accept) {
    for (int k = 0; k < count; ++k)
        if (accept(k)) return k;
    return -1;
}

bool Room(int n) {
    // A full hand gives s equal to kHandSlots, so the test fails and the writers return false with
    // nothing changed.
    int s = FirstEmptySlot();
    return s + n <= kHandSlots;
}

}  // namespace

const std::array<int, kKindCount> kPairClassMasks = MakeMasks(64, 97);
const std::array<int, kKindCount> kTripletClassMasks = MakeMasks(128, 161);
const std::array<int, 8> kPairSelectors = {1, 2, 4, 8, 16, 32, 64, 128};
// The 0 at index 7 matches no mask, so TripletAcceptable rejects every kind for that class.
const std::array<int, 9> kTripletSelectors = {1, 2, 4, 8, 16, 32, 64, 0, 128};
const std::array<int, 7> kRunSelectors = {1, 2, 4, 8, 16, 32, 64};
const std::array<int, 28> kRunStartMasks = MakeRunMasks();

int PatternAlways(int id) {
    // Out-of-range ids take the nearest end: 200 becomes 159 and gives 1, while -5 becomes 0,
    // which is not in the list, and gives 0.
    id = std::clamp(id, 0, 159);
    if (id >= 97) return 1;
    constexpr int kAlways[] = {35, 39, 48, 49, 50, 51, 53, 55, 56, 57, 58, 59, 61, 62, 63, 66, 67, 69, 70, 71, 72,
                               73, 74, 75, 76, 77, 78, 79, 80, 82, 85, 86, 87, 88, 89, 91, 92, 93};
    return std::find(std::begin(kAlways), std::end(kAlways), id) != std::end(kAlways) ? 1 : 0;
}

std::array<int, kKindCount> DealCountTable(int players) {
    std::array<int, kKindCount> t{};
    for (int k = 0; k < kKindCount; ++k)
        if (IsValidKind(k) && !(players == 3 && k >= 2 && k <= 8)) t[k] = 4;
    return t;
}

TDealScratch& GetDealScratch() {
    // One instance is shared by all builders, so only one hand can be under construction at a
    // time.
    static TDealScratch scratch;
    return scratch;
}

// Has to run before a hand is built: the builders append at the first -1 and judge kinds by free,
// so leftovers from an earlier hand would block or skew the new one.
void ResetDealScratch(int players, int seat_wind) {
    TDealScratch& d = GetDealScratch();
    d.free = DealCountTable(players);
    d.marks.fill(0);
    d.kinds.fill(-1);
    d.do_reach = 0;
    d.do_naki = 0;
    d.players = players;
    d.seat_wind = seat_wind;
}

int FirstEmptySlot() {
    const auto& k = GetDealScratch().kinds;
    for (int s = 0; s < kHandSlots; ++s)
        if (k[s] == -1) return s;
    return kHandSlots;
}

bool WritePair(int kind) {
    if (!Room(2) || kind < 0 || kind >= kKindCount) return false;
    TDealScratch& d = GetDealScratch();
    int s = FirstEmptySlot();
    d.kinds[s] = d.kinds[s + 1] = kind;
    // The writers check room and range but not the count, so keeping free from going below zero is
    // up to the caller.
    d.free[kind] -= 2;
    return true;
}

bool WriteTriplet(int kind) {
    if (!Room(3) || kind < 0 || kind >= kKindCount) return false;
    TDealScratch& d = GetDealScratch();
    int s = FirstEmptySlot();
    for (int j = 0; j < 3; ++j) {
        d.kinds[s + j] = kind;
        // Mark 4 tells a triplet from a run, whose tiles carry 1, 2 and 3 by position; a pair
        // leaves its marks untouched.
        d.marks[s + j] = 4;
    }
    d.free[kind] -= 3;
    return true;
}

bool WriteRun(int start) {
    if (!Room(3) || start < 0 || start + 2 >= kKindCount) return false;
    TDealScratch& d = GetDealScratch();
    int s = FirstEmptySlot();
    for (int j = 0; j < 3; ++j) {
        d.kinds[s + j] = start + j;
        d.marks[s + j] = j + 1;
        --d.free[start + j];
    }
    return true;
}

bool PairAcceptable(int kind, int cls) {
    return Has(kPairClassMasks, kind, PairBit(cls)) && GetDealScratch().free[kind] >= 2 && !ThreePlayerNorth(kind);
}

void DealAddPair(int cls) {
    cls = Widen(cls);
    // Random draws come first, then the lowest fitting kind of the class, then the lowest of any
    // class. If even that fails, the hand stays two slots short. The number of draws used depends
    // on the hits, so a changed test shifts every later draw of a seeded game.
    for (int n = 0; n < kDrawBound; ++n) {
        int k = Draw(40);
        if (PairAcceptable(k, cls)) {
            WritePair(k);
            return;
        }
    }
    int k = FirstAscending(kKindCount, [&](int x) { return PairAcceptable(x, cls); });
    if (k < 0) k = FirstAscending(kKindCount, [&](int x) { return PairAcceptable(x, kAny); });
    if (k >= 0) WritePair(k);
}

int DealAddTriplet(int cls) {
    cls = Widen(cls);
    TDealScratch& d = GetDealScratch();
    if (cls == kTripletSeatWind) {
        bool wind = d.seat_wind >= 0 && d.seat_wind <= 3;
        // Seat winds 0 to 3 map to kinds 31 to 34, so seat wind 2 asks for kind 33. This path uses
        // no draw. If the triplet cannot be had, the request goes on as an honour triplet.
        int k = wind ? 31 + d.seat_wind : -1;
        if (wind && d.free[k] >= 3 && !ThreePlayerNorth(k)) {
            int s = FirstEmptySlot();
            return WriteTriplet(k) ? s : -1;
        }
        cls = kHonour;
    }
    int found = -1;
    for (int n = 1; n <= kDrawBound && found < 0; ++n) {
        int k = Draw(40);
        // The class holds for the first 99 draws; from draw 100 on, any kind with three free tiles
        // will do.
        if (TripletAcceptable(k, n >= 100 ? kAny : cls)) found = k;
    }
    if (found < 0) found = FirstAscending(kKindCount, [&](int x) { return TripletAcceptable(x, kAny); });
    if (found < 0) return -1;
    // The slot is read before the write, since writing moves the first empty slot. Callers get the
    // index of the set's first tile, or -1.
    int s = FirstEmptySlot();
    return WriteTriplet(found) ? s : -1;
}

int DealAddRun(int cls) {
    cls = Widen(cls);
    int found = -1;
    int draws = 0;
    for (int tries = 1; found < 0 && draws < kDrawBound; ++tries) {
        int s = Draw(27);
        ++draws;
        // Values that start no run, such as 0, 8 or 10, are drawn again without counting as a try,
        // but they do count towards the bound. If the bound ends this loop on such a value,
        // RunAcceptable still rejects it.
        while (kRunStartMasks[s] == 0 && draws < kDrawBound) {
            s = Draw(27);
            ++draws;
        }
        if (RunAcceptable(s, tries >= 100 ? kAny : cls)) found = s;
    }
    if (found < 0) found = FirstAscending(27, [&](int x) { return RunAcceptable(x, kAny); });
    if (found < 0) return -1;
    int t = FirstEmptySlot();
    return WriteRun(found) ? t : -1;
}

void DealAddPairFrom(const std::array<unsigned char, kKindCount>& list) {
    auto ok = [&](int k) { return list[k] != 0 && !ThreePlayerNorth(k); };
    for (int n = 0; n < kDrawBound; ++n) {
        int k = Draw(40);
        if (ok(k)) {
            WritePair(k);
            return;
        }
    }
    // Without a usable kind in the list no pair is written; the triplet and run versions fall back
    // to any class instead.
    int k = FirstAscending(kKindCount, ok);
    if (k >= 0) WritePair(k);
}

void DealAddTripletFrom(const std::array<unsigned char, kKindCount>& list) {
    auto ok = [&](int k) { return list[k] != 0 && GetDealScratch().free[k] >= 3 && !ThreePlayerNorth(k); };
    for (int n = 0; n < kDrawBound; ++n) {
        int k = Draw(40);
        if (ok(k)) {
            WriteTriplet(k);
            return;
        }
    }
    int k = FirstAscending(kKindCount, ok);
    if (k < 0) k = FirstAscending(kKindCount, [&](int x) { return TripletAcceptable(x, kAny); });
    if (k >= 0) WriteTriplet(k);
}

void DealAddRunFrom(const std::array<unsigned char, kKindCount>& list) {
    auto ok = [&](int s) { return list[s] != 0 && RunFree(s); };
    for (int n = 0; n < kDrawBound; ++n) {
        int s = Draw(27);
        if (ok(s)) {
            WriteRun(s);
            return;
        }
    }
    int s = FirstAscending(27, ok);
    if (s < 0) s = FirstAscending(27, [&](int x) { return RunAcceptable(x, kAny); });
    if (s >= 0) WriteRun(s);
}

void DealFlagDraw() {
    TDealScratch& d = GetDealScratch();
    d.do_naki = 0;
    d.do_reach = engine::NextRandom() & 1;
    // The second number is drawn only when do_reach is 0, so the flags are never both 1. With even
    // draws, reach comes up in 1/2 of the hands, naki in 1/2 * 1/3 = 1/6, and neither in 1/3.
    if (d.do_reach == 0 && engine::NextRandom() % 3 == 0) d.do_naki = 1;
}

}  // namespace mahjong
