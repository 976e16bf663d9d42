// The pattern table: one builder per pattern id 1-135, several ids sharing
// one. Most pick a shape at random and then fix the policy flags; the draws
// of each row are made in the order written.
#include "engine/library/random.h"
#include "mahjong/deal.h"

namespace mahjong {

namespace {

// Fills the shared scratch area with one target hand, chosen by pattern id. BuildPatternHand maps
// an id to its row, and the row draws a shape, adds sets through the deal builders and settles the
// two policy flags. The set builders lower the free counts as they go, so sets added early limit
// what later ones can find. Flags set after a builder override its choice, while flags set before
// it can still be changed. The caller must reset the scratch area first.
int Rand() { return engine::NextRandom(); }
int Draw(int n) { return engine::NextRandom() % n; }
bool Odd() { return (Rand() & 1) != 0; }
int Bit() { return Rand() & 1; }
TDealScratch& D() { return GetDealScratch(); }
// Sets both flags at once; a row calls it last when its values must win over the builder's.
void Flags(int reach, int naki) {
    D().do_reach = reach;
    D().do_naki = naki;
}
void SetNaki(int n) { D().do_naki = n; }
void SetReach(int r) { D().do_reach = r; }
// Numbers outside the table count as not free, so callers may probe a kind without checking its
// range.
bool FreeAtLeast(int kind, int n) { return kind >= 0 && kind < kKindCount && D().free[kind] >= n; }
bool ThreePlayers() { return D().players == 3; }

void P(int c) { DealAddPair(c); }
void T(int c) { DealAddTriplet(c); }
void R(int c) { DealAddRun(c); }
void Runs(int c, int n) { for (int i = 0; i < n; ++i) R(c); }
void Triplets(int c, int n) { for (int i = 0; i < n; ++i) T(c); }

constexpr int kSecondSuit = 3, kThirdSuit = 4;

// The basic choices many rows share.
void ThreeWay(void (*a)(), void (*b)(), void (*c)()) {
    // The choice costs one draw, made before any draw of the chosen builder.
    switch (Draw(3)) {
    case 0: a(); break;
    case 1: b(); break;
    default: c(); break;
    }
}

// Two cases in three give the reach hand. The naki flag is cleared first, so whatever follows may
// set it again.
void Pattern5() {
    int r = Draw(3);
    SetNaki(0);
    if (r != 0) {
        DealReachHand();  // R 1 and the reach hand's sets
    } else {
        DealFlagDraw();
        DealHalfFlushSets(kSecondSuit);
    }
}

// Pair, three terminal runs and an honour triplet fill 2 + 9 + 3 = 14 slots, the size the rows
// here aim for.
void Pattern10() {
    Flags(0, 1);
    P(kPairTerminalOrHonour);
    Runs(kRunTerminal, 3);
    T(kHonour);
}

// Three terminal runs, one in each suit, the second one perhaps shifted.
void Pattern14() {
    Flags(0, 1);
    P(kAny);
    if (ThreePlayers()) {
        // The first suit has no 2, 3, 7 or 8: the runs can never be found.
        Runs(kRunTerminal, 3);
        T(kHonour);
        return;
    }
    // The three runs lie in different suits and share no kind, so one free tile of each is enough.
    auto ok = [](int e, int second) {
        for (int start : {e, second, e + 20})
            for (int j = 0; j < 3; ++j)
                if (!FreeAtLeast(start + j, 1)) return false;
        return true;
    };
    int e = -1, second = -1;
    // Each pass makes three draws, so a third of the bound keeps the total under 10000.
    for (int n = 0; n < kDrawBound / 3 && e < 0; ++n) {
        int start = Odd() ? 7 : 1;
        // The shift moves toward the middle: start 7 with shift -1 can give 7-8-9, 16-17-18 and
        // 27-28-29. The next draw decides whether it is used, so both are made in every pass.
        int shift = Odd() ? (start == 1 ? 1 : -1) : 0;
        int s2 = Odd() ? start + shift + 10 : start + 10;
        if (ok(start, s2)) e = start, second = s2;
    }
    // When the draws fail, the four possible layouts are tried in fixed order and the first that
    // fits is taken.
    for (auto [a, b] : {std::pair{1, 11}, std::pair{1, 12}, std::pair{7, 16}, std::pair{7, 17}})
        if (e < 0 && ok(a, b)) e = a, second = b;
    if (e >= 0) {
        WriteRun(e);
        WriteRun(second);
        WriteRun(e + 20);
    } else {
        // No layout fits, so three runs of any kind take their place.
        Runs(kAny, 3);
    }
    T(kHonour);
}

// Clearing the flag after the choice overrides what the shape's builder set.
void Pattern15() {
    ThreeWay(DealSimplesHand, DealReachHand, DealDoubleRunHand);
    SetNaki(0);
}

// s and t, two different suits.
std::pair<int, int> TwoSuits() {
    // Two draws a pass, hence half the bound. The fixed pair afterwards keeps the promise that the
    // suits differ.
    for (int n = 0; n < kDrawBound / 2; ++n) {
        int s = Draw(3) + 2;
        int t = Draw(3) + 2;
        if (s != t) return {s, t};
    }
    return {2, 3};
}

// Suit s gets the three runs, suit t the pair and the triplet.
void Pattern19() {
    Flags(1, 0);
    auto [s, t] = TwoSuits();
    P(t);
    Runs(s, 3);
    T(t);
}

// Sets no flags of its own; Pattern35 and Pattern38 reuse the choice and then fix them.
void Pattern20() { ThreeWay(DealHalfFlushHand, DealReachHand, DealSimplesHand); }

void Pattern21() {
    Flags(0, 1);
    // The dragon triplet is written first, before the other sets can use up the dragons.
    DealDragonTriplet();
    P(kAny);
    Triplets(kAny, 2);
    switch (Draw(3)) {
    case 0: T(kAny); break;
    case 1: R(kAny); break;
    default: T(kHonour); break;
    }
}

void Pattern23() {
    // The shape is drawn before the flag draw but applied after it; swapping the two would change
    // seeded deals.
    bool odd = Odd();
    DealFlagDraw();
    if (odd) DealHalfFlushSets(kFirstSuit);
    else DealFullFlushSets(kFirstSuit);
}

void Pattern25() {
    if (Odd()) DealSimplesHand();
    else DealReachHand();
}

// Naki is fixed and reach is a coin toss, drawn after the hand is built.
void Pattern26() {
    if (Odd()) DealHalfFlushHand();
    else DealSimplesHand();
    SetNaki(1);
    SetReach(Bit());
}

// The kinds are used as indexes unchecked, so they must lie below kKindCount.
std::array<unsigned char, kKindCount> ListOf(std::initializer_list<int> kinds) {
    std::array<unsigned char, kKindCount> list{};
    for (int k : kinds) list[k] = 1;
    return list;
}

// Pair and triplets come from the wider list, runs from the narrower one. The flags are not
// touched.
void Pattern29() {
    const auto a = ListOf({11, 12, 13, 14, 16, 17, 18, 21, 22, 23, 24, 26, 28, 31, 32, 33, 34, 35, 36});
    const auto b = ListOf({11, 12, 13, 14, 16, 21, 22, 23, 24, 25, 26});
    DealAddPairFrom(a);
    DealAddTripletFrom(a);
    DealAddTripletFrom(a);
    DealAddRunFrom(b);
    DealAddRunFrom(b);
}

void Pattern30() {
    auto [s, t] = TwoSuits();
    // With three players the first suit lacks several numbers, so the pair may then be of any
    // class.
    P(ThreePlayers() && s == kFirstSuit ? kAny : s);
    Triplets(kHonour, 2);
    Runs(t, 2);
}

void Pattern31() {
    DealHalfFlushHand();
    Flags(0, 1);
}

// Clearing both flags at the end makes the three shapes alike in policy.
void Pattern34() {
    ThreeWay(DealHalfFlushHand, DealFullFlushHand, DealSimplesHand);
    Flags(0, 0);
}

void Pattern35() {
    Pattern20();
    Flags(0, 0);
}

// The pair and three triplets are fixed; only the last set is left to a coin toss.
void Pattern36() {
    Flags(1, 0);
    P(kAny);
    Triplets(kAny, 3);
    if (Odd()) T(kAny);
    else R(kAny);
}

// Makes the same draws and sets the same flags as Pattern26, but as a separate row, so a change to
// one leaves the other alone.
void Pattern37() {
    if (Odd()) DealHalfFlushHand();
    else DealSimplesHand();
    SetNaki(1);
    SetReach(Bit());
}

void Pattern38() {
    Pattern20();
    Flags(1, 0);
}

void EachDragonTripletOrAny() {
    for (int dragon = 35; dragon <= 37; ++dragon) {
        // Three free tiles are tested for each dragon in turn. If an earlier pair took two of
        // four, only two are left and a triplet of any class is added instead.
        if (FreeAtLeast(dragon, 3)) WriteTriplet(dragon);
        else T(kAny);
    }
}

void Pattern39() {
    switch (Draw(3)) {
    case 0:
        Flags(0, 0);
        P(kAny);
        Triplets(kAny, 4);
        break;
    case 1: DealOrphansHand(); break;
    default:
        Flags(0, 1);
        P(kAny);
        // The pair is drawn first, so it can cost this row one of its dragon triplets.
        EachDragonTripletOrAny();
        T(kAny);
        break;
    }
}

void Pattern40() { ThreeWay(DealDoubleRunHand, DealSimpleRunsHand, DealThreeSuitRunHand); }

void Pattern42() {
    if (Odd()) DealTripletsHand();
    else DealSevenPairsHand();
}

void Pattern43() {
    Flags(0, 1);
    P(kSimple);
    Triplets(kSimple, 4);
}

// Full flush and half flush come up once in six each, reach and simples twice each.
void Pattern44() {
    switch (Draw(6)) {
    case 0: DealFullFlushHand(); break;
    case 1: case 2: DealReachHand(); break;
    case 3: case 4: DealSimplesHand(); break;
    default: DealHalfFlushHand(); break;
    }
}

// Reach and simples have two chances in seven each, the others one. The passed builder is the only
// difference between patterns 45 and 46.
void SevenWay(void (*last)()) {
    switch (Draw(7)) {
    case 0: DealDragonHand(); break;
    case 1: case 2: DealReachHand(); break;
    case 3: case 4: DealSimplesHand(); break;
    case 5: DealHalfFlushHand(); break;
    default: last(); break;
    }
}

void Pattern45() { SevenWay(DealThreeSuitRunHand); }
void Pattern46() { SevenWay(DealDoubleRunHand); }

void Pattern47() {
    // The straight's sets go in first, while the kinds they need are least likely to be used up.
    // No flags are set here.
    DealStraightSets();
    P(kAny);
    T(kHonour);
}

// The second-suit twin of Pattern23, with the same order of draws.
void Pattern48() {
    bool odd = Odd();
    DealFlagDraw();
    if (odd) DealHalfFlushSets(kSecondSuit);
    else DealFullFlushSets(kSecondSuit);
}

void Pattern49() {
    DealReachHand();
    Flags(0, 1);
}

void Pattern50() {
    Flags(0, 1);
    DealHalfFlushSets(kThirdSuit);
}

void Pattern51() {
    Flags(0, 1);
    P(kAny);
    Runs(kAny, 2);
    Triplets(kTripletDragon, 2);
}

// A seven of a suit with at least 3 free.
int PickSeven() {
    // After the bounded draws the sevens are tried in ascending order; -1 tells the caller to fall
    // back to any class.
    for (int n = 0; n < kDrawBound; ++n) {
        int k = 10 * Draw(3) + 7;
        if (FreeAtLeast(k, 3)) return k;
    }
    for (int k : {7, 17, 27})
        if (FreeAtLeast(k, 3)) return k;
    return -1;
}

// The sevens form either the pair or a triplet. Three must be free in both cases, since PickSeven
// does not know which is wanted.
void Pattern53() {
    Flags(1, 1);
    if (Odd()) {
        int k = PickSeven();
        if (k >= 0) WritePair(k);
        else P(kAny);
        T(kAny);
    } else {
        P(kAny);
        int k = PickSeven();
        if (k >= 0) WriteTriplet(k);
        else T(kAny);
    }
    Runs(kAny, 2);
    T(kAny);
}

// The same four shapes in the same order as OtherIdChoice.
void FourWay() {
    switch (Draw(4)) {
    case 0: DealYakuhaiHand(); break;
    case 1: DealAllRunsHand(); break;
    case 2: DealReachHand(); break;
    default: DealDoubleRunHand(); break;
    }
}

// A fixed-first kind: tries 1-9 take the fixed kind (pattern 93 draws it),
// later tries any kind; north refused with three players.
int FixedFirstKind(int fixed, bool drawn_fixed, int need) {
    // Draw(40) can also give a number that names no tile, so validity is tested along with the
    // free count.
    auto ok = [&](int k) { return FreeAtLeast(k, need) && IsValidKind(k) && !(ThreePlayers() && k == 34); };
    for (int tries = 1; tries <= kDrawBound; ++tries) {
        int k;
        // A plain fixed kind costs no draw, so when it is short, tries 1-9 all fail silently and
        // drawing starts at try 10. With drawn_fixed each try costs a draw.
        if (tries <= 9) k = drawn_fixed ? (Odd() ? 32 : 34) : fixed;
        else k = Draw(40);
        if (ok(k)) return k;
    }
    // The last resort is the lowest acceptable kind; -1 means there is none.
    for (int k = 0; k < kKindCount; ++k)
        if (ok(k)) return k;
    return -1;
}

// Needs two free tiles, and falls back to the ordinary pair builder when no kind qualifies.
void FixedFirstPair(int fixed, bool drawn) {
    int k = FixedFirstKind(fixed, drawn, 2);
    if (k >= 0) WritePair(k);
    else P(kAny);
}

// Needs three free tiles. A pair of the fixed kind written earlier can leave too few and push this
// to another kind.
void FixedFirstTriplet(int fixed, bool drawn) {
    int k = FixedFirstKind(fixed, drawn, 3);
    if (k >= 0) WriteTriplet(k);
    else T(kAny);
}

// Kind 35 is tried first, as the pair or as a triplet by coin toss; the other sets are the same
// either way.
void Pattern55() {
    Flags(1, 1);
    if (Odd()) {
        FixedFirstPair(35, false);
        T(kAny);
    } else {
        P(kAny);
        FixedFirstTriplet(35, false);
    }
    Runs(kAny, 2);
    T(kAny);
}

// Five shapes with equal chances, and no flags set here; Pattern62 reuses it and fixes them.
void Pattern56() {
    switch (Draw(5)) {
    case 0: DealYakuhaiHand(); break;
    case 1: DealAllRunsHand(); break;
    case 2: DealReachHand(); break;
    case 3: DealDoubleRunHand(); break;
    default: DealCheckedThreeSuitRunHand(); break;
    }
}

// Only naki is set, so reach keeps whatever value it had.
void Pattern57() {
    SetNaki(1);
    DealHalfFlushSets(kThirdSuit);
}

void Pattern58() {
    if (Odd()) {
        DealCheckedThreeSuitRunHand();
    } else {
        // The flags go in before the builder, which may still change them.
        Flags(1, 0);
        DealSimpleRunsHand();
    }
}

constexpr int kOrphanKinds[13] = {1, 9, 11, 19, 21, 29, 31, 32, 33, 34, 35, 36, 37};

void Pattern59() {
    TDealScratch& d = D();
    for (int s = 0; s < 13; ++s) d.kinds[s] = kOrphanKinds[s];
    // One of the thirteen kinds is doubled. A draw of 8 copies kind 33 into slot 13.
    d.kinds[13] = d.kinds[Draw(13)];
    for (int s = 0; s < kHandSlots; ++s) {
        d.marks[s] = 0;
        // The slots are written directly, not through the set writers, so the free counts are
        // lowered here; the doubled kind drops by two.
        --d.free[d.kinds[s]];
    }
}

// Built around kind 11, as the pair or as a triplet. Both branches add a pair and a triplet, then
// share the rest.
void Pattern61() {
    Flags(1, 1);
    if (Odd()) {
        if (FreeAtLeast(11, 2)) WritePair(11);
        else P(kAny);
        T(kAny);
    } else {
        P(kAny);
        if (FreeAtLeast(11, 3)) {
            WriteTriplet(11);
        } else {
            auto ok = [](int k) { return FreeAtLeast(k, 3) && IsValidKind(k) && !(ThreePlayers() && k == 34); };
            // Kind 11 is short, so another kind with three free is drawn, and failing that the
            // lowest one is taken.
            int found = -1;
            for (int n = 0; n < kDrawBound && found < 0; ++n) {
                int k = Draw(40);
                if (ok(k)) found = k;
            }
            for (int k = 0; k < kKindCount && found < 0; ++k)
                if (ok(k)) found = k;
            if (found >= 0) WriteTriplet(found);
        }
    }
    Runs(kAny, 2);
    T(kAny);
}

void Pattern62() {
    Pattern56();
    // Overrides whichever of the five shapes came up, so the policy is the same for all.
    Flags(1, 0);
}

void Pattern63() {
    Flags(1, 1);
    const auto list = ListOf({1, 8, 11, 18, 21, 28, 35});
    auto pick = [&](int need) {
        // Both tests must hold: the kind is on the list and enough of it is free.
        auto ok = [&](int k) { return list[k] != 0 && FreeAtLeast(k, need); };
        for (int n = 0; n < kDrawBound; ++n) {
            int k = Draw(40);
            if (ok(k)) return k;
        }
        for (int k = 0; k < kKindCount; ++k)
            if (ok(k)) return k;
        return -1;
    };
    int pair = pick(2);
    if (pair >= 0) WritePair(pair);
    else P(kAny);
    // The pair has already lowered its count. If it took two of four tiles, the triplet must use
    // another kind.
    int triplet = pick(3);
    if (triplet >= 0) WriteTriplet(triplet);
    else T(kAny);
    Runs(kAny, 2);
    T(kAny);
}

void Pattern66() {
    DealStraightHand();
    Flags(1, 1);
}

void Pattern67() {
    Flags(1, 1);
    int k = Odd() ? 15 : 37;
    if (FreeAtLeast(k, 2)) WritePair(k);
    else P(kAny);
    // A second, separate toss: choosing the pair's kind again needs three more free, otherwise a
    // triplet of any class is added.
    k = Odd() ? 15 : 37;
    if (FreeAtLeast(k, 3)) WriteTriplet(k);
    else T(kAny);
    Runs(kAny, 2);
    T(kAny);
}

// Half flush has two chances in five, the others one each.
void Pattern68() {
    switch (Draw(5)) {
    case 0: case 2: DealHalfFlushHand(); break;
    case 1: DealAllRunsHand(); break;
    case 3: DealDoubleRunHand(); break;
    default: DealCheckedThreeSuitRunHand(); break;
    }
}

void Pattern69() {
    Flags(0, 1);
    // The pair comes first and may take 35, in which case the triplet can fall to another kind.
    P(kAny);
    FixedFirstTriplet(35, false);
    Runs(kAny, 3);
}

void Pattern71() {
    // Three cases in four give seven pairs.
    if (Draw(4) != 0) DealSevenPairsHand();
    else DealDoubleRunHand();
    Flags(1, 0);
}

void Pattern72() {
    switch (Draw(4)) {
    case 0: DealAllRunsHand(); break;
    case 1: DealDoubleRunHand(); break;
    case 2: DealThreeSuitRunHand(); break;
    default: DealSimplesHand(); break;
    }
    Flags(1, 0);
}

// Shared by patterns 73 and 83, which differ only in the flags they set afterwards.
void FourWay73() {
    switch (Draw(4)) {
    case 0: DealAllRunsHand(); break;
    case 1: DealDoubleRunHand(); break;
    case 2: DealTripletsHand(); break;
    default: DealSimplesHand(); break;
    }
}

void Pattern73() {
    FourWay73();
    Flags(1, 0);
}

void Pattern74() {
    switch (Draw(4)) {
    case 0: DealAllRunsHand(); break;
    case 1: DealDoubleRunHand(); break;
    case 2: DealDragonHand(); break;
    default: DealSimplesHand(); break;
    }
    Flags(0, 0);
}

// The same sets in the same order as Pattern69, with the two flags swapped.
void Pattern76() {
    Flags(1, 0);
    P(kAny);
    FixedFirstTriplet(35, false);
    Runs(kAny, 3);
}

void Pattern77() {
    // Three cases in four give triplets.
    if (Draw(4) != 0) DealTripletsHand();
    else DealSevenPairsHand();
    Flags(0, 1);
}

void Pattern78() {
    if (Odd()) {
        Pattern5();
        // Replaces the flags Pattern5 left; the other branch keeps those of its builder.
        Flags(1, 0);
    } else {
        DealYakuhaiHand();
    }
}

void RunsOrSimples() {
    if (Odd()) DealSimplesHand();
    else DealAllRunsHand();
}

void Pattern80() {
    RunsOrSimples();
    Flags(1, 0);
}

void Pattern81() {
    DealSimplesHand();
    Flags(0, 1);
}

void Pattern82() {
    RunsOrSimples();
    // The toss comes after the hand is built, so it follows the builder's draws in the sequence.
    SetNaki(Bit());
    SetReach(0);
}

void Pattern83() {
    FourWay73();
    Flags(0, 1);
}

void Pattern84() {
    if (Odd()) DealTripletsHand();
    else DealHalfFlushHand();
    Flags(1, 0);
}

void Pattern85() {
    ThreeWay(DealYakuhaiHand, DealAllRunsHand, DealSimplesHand);
    Flags(0, 1);
}

// All-runs has two chances in six, the rest one each.
void Pattern86() {
    switch (Draw(6)) {
    case 0: case 2: DealAllRunsHand(); break;
    case 1: DealSimplesHand(); break;
    case 3: DealCheckedThreeSuitRunHand(); break;
    case 4: DealReachHand(); break;
    default: DealDoubleRunHand(); break;
    }
    // Naki is set in one case of three, reach in one of two; the two draws must stay in this
    // order.
    SetNaki(Draw(3) == 0 ? 1 : 0);
    SetReach(Bit());
}

void Pattern87() {
    switch (Draw(4)) {
    case 0: DealAllRunsHand(); break;
    case 1: DealSimplesHand(); break;
    case 2: DealReachHand(); break;
    default: DealDragonHand(); break;
    }
    Flags(1, 0);
}

void Pattern88() {
    ThreeWay(DealDragonHand, DealSimplesHand, DealAllRunsHand);
    Flags(0, 1);
}

// The only row that depends on the visiting order: place 0, whose tiles get reserved, receives a
// rarer and bigger hand, and the others get runs or simples.
void Pattern89(int place) {
    if (place == 0) {
        if (Odd()) {
            DealSmallDragonsSuitHand();
            Flags(0, 1);
        } else {
            DealFullFlushHand();
            Flags(0, 0);
        }
        return;
    }
    RunsOrSimples();
    SetReach(0);
    SetNaki(Bit());
}

// The same three shapes as Pattern88, but the flags stay as the builder left them.
void Pattern90() { ThreeWay(DealDragonHand, DealSimplesHand, DealAllRunsHand); }

void Pattern91() {
    ThreeWay(DealYakuhaiHand, DealHalfFlushHand, DealTripletsHand);
    Flags(0, 1);
}

void Pattern92() {
    switch (Draw(3)) {
    case 0: DealChantaHand(); break;
    case 1: DealYakuhaiHand(); break;
    default: {
        // These flags are replaced by the two tosses after the switch, but this draw still moves
        // the sequence on.
        int r = Bit();
        Flags(r, 1 - r);
        P(kHonour);
        Triplets(kHonour, 2);
        Runs(kAny, 2);
        break;
    }
    }
    SetNaki(Bit());
    SetReach(Bit());
}

void Pattern93() {
    SetNaki(1);
    SetReach(Bit());
    // Tries 32 or 34 for the pair and again for the triplet. With three players 34 is refused, so
    // only 32 can pass the early tries.
    FixedFirstPair(0, true);
    FixedFirstTriplet(0, true);
    // Three open sets complete 2 + 3 + 9 = 14 slots.
    for (int i = 0; i < 3; ++i) {
        if (Odd()) T(kAny);
        else R(kAny);
    }
}

void Pattern95() {
    ThreeWay(DealReachHand, DealHalfFlushHand, DealTripletsHand);
    SetNaki(Bit());
    SetReach(Bit());
}

void Pattern96() {
    if (Odd()) DealTripletsHand();
    else DealSevenPairsHand();
    SetNaki(Bit());
    SetReach(1);
}

void Pattern97() {
    SetReach(0);
    SetNaki(Bit());
    bool all = true;
    // All nine numbers of the first suit must be free, because the three runs are written without
    // drawing.
    for (int k = 1; k <= 9; ++k) all = all && FreeAtLeast(k, 1);
    if (all) {
        WriteRun(1);
        WriteRun(4);
        WriteRun(7);
        if (Odd()) T(kAny);
        else R(kAny);
        P(kAny);
        return;
    }
    // No straight is possible here, as with three players, where that suit lacks numbers. One of
    // three shapes is built and both flags are drawn again.
    ThreeWay(DealReachHand, DealHalfFlushHand, DealTripletsHand);
    SetNaki(Bit());
    SetReach(Bit());
}

void Pattern98() {
    DealAllRunsHand();
    SetReach(Bit());
    SetNaki(0);
    // Naki is tossed only when reach came out 0, so the two flags are never both set, and the
    // number of draws varies.
    if (D().do_reach == 0) SetNaki(Bit());
}

// Two rows build around dragon sets and share the flag tosses below.
void Pattern100() {
    switch (Draw(3)) {
    case 0:
        P(kPairDragon);
        T(kTripletDragon);
        Runs(kAny, 2);
        if (Odd()) R(kAny);
        else T(kAny);
        break;
    case 1:
        P(kAny);
        Triplets(kTripletDragon, 2);
        R(kAny);
        if (Odd()) R(kAny);
        else T(kAny);
        break;
    // Returns at once, so this hand keeps its builder's flags and the two tosses are not drawn.
    default: DealSmallDragonsHand(); return;
    }
    SetNaki(Bit());
    SetReach(Bit());
}

void Pattern101() {
    if (Odd()) DealFullFlushHand();
    else DealHalfFlushHand();
    SetNaki(Bit());
    SetReach(Bit());
}

// Kind 35 in a single slot is enough.
bool HoldsWhiteDragon() {
    for (int k : D().kinds)
        if (k == 35) return true;
    return false;
}

void Pattern102() {
    Pattern91();
    // Redraws the hand until it has no 35. After 100 repeats the last hand stands, even with one.
    for (int repeat = 0; repeat < 100 && HoldsWhiteDragon(); ++repeat) {
        TDealScratch& d = D();
        for (int s = 0; s < kHandSlots; ++s) {
            // A slot a bounded loop left at -1 gives no count back.
            if (d.kinds[s] >= 0 && d.kinds[s] < kKindCount) ++d.free[d.kinds[s]];
            d.kinds[s] = -1;
            // The marks are cleared along with the kinds, so the next build starts from empty
            // slots.
            d.marks[s] = 0;
        }
        Pattern91();
    }
}

// Terminal runs of one suit: 1-2-3 twice and 7-8-9, or 1-2-3 and 7-8-9
// twice; after 100 failed tries the target keeps what it has.
void TerminalRunsOfOneSuit() {
    for (int tries = 0; tries < 100; ++tries) {
        int base = 10 * Draw(3);
        bool even = (Rand() & 1) == 0;
        int low = even ? 2 : 1, high = even ? 1 : 2;
        bool ok = true;
        // Everything is tested before anything is written, so a failed try leaves the target
        // alone. With base 10 and an even draw, 11-13 need two free tiles each and 17-19 one.
        for (int j = 1; j <= 3; ++j) ok = ok && FreeAtLeast(base + j, low);
        for (int j = 7; j <= 9; ++j) ok = ok && FreeAtLeast(base + j, high);
        if (!ok) continue;
        WriteRun(base + 1);
        WriteRun(even ? base + 1 : base + 7);
        WriteRun(base + 7);
        return;
    }
}

// The honour hand with runs of one suit has two chances in four. It sets no flags, unlike the
// other two.
void Pattern104() {
    switch (Draw(4)) {
    case 0: Pattern10(); break;
    case 1:
        Flags(1, 1);
        T(kTripletDragon);
        P(kPairTerminalOrHonour);
        Runs(kRunTerminal, 2);
        T(kHonour);
        break;
    default:
        // The honours go in first; the runs use number tiles only, so the two cannot compete.
        P(kHonour);
        T(kHonour);
        TerminalRunsOfOneSuit();
        break;
    }
}

// Leaves the flags to its callers: ids 107 and 108 share the shapes and differ in naki.
void Pattern107() {
    switch (Draw(3)) {
    case 0: DealSimpleRunsHand(); break;
    default: DealSimplesHand(); break;
    }
}

// The caller passes the class of the closing triplet, so seat wind and dragon hands share one
// layout of 2 + 6 + 3 + 3 slots.
void SeatWindOrDragonHand(int last) {
    P(kAny);
    Runs(kAny, 2);
    R(kSimple);
    T(last);
}

void Pattern110() {
    switch (Draw(4)) {
    case 0: DealSimplesHand(); break;
    case 1: SeatWindOrDragonHand(kTripletSeatWind); break;
    case 2: SeatWindOrDragonHand(kTripletDragon); break;
    default: DealChantaHand(); break;
    }
    // The sets added by SeatWindOrDragonHand carry no flags, so they are fixed here for all four
    // shapes.
    Flags(0, 1);
}

void Pattern111() {
    switch (Draw(4)) {
    case 0: DealSimplesHand(); break;
    case 1: DealHalfFlushHand(); break;
    case 2: SeatWindOrDragonHand(kTripletSeatWind); break;
    default: SeatWindOrDragonHand(kTripletDragon); break;
    }
    Flags(0, 1);
}

// The triplet goes in before the pair, which may also be an honour and could otherwise use up its
// tiles.
void TerminalRunsWith(int triplet) {
    Runs(kRunTerminal, 3);
    T(triplet);
    P(kPairTerminalOrHonour);
}

void Pattern112() {
    switch (Draw(4)) {
    // Chanta comes up in half the cases here, in three of five in Pattern113.
    case 0: case 1: DealChantaHand(); break;
    case 2: TerminalRunsWith(kTripletDragon); break;
    default: TerminalRunsWith(kTripletSeatWind); break;
    }
    Flags(1, 0);
}

void Pattern113() {
    switch (Draw(5)) {
    case 0: case 1: case 2: DealChantaHand(); break;
    case 3: TerminalRunsWith(kTripletDragon); break;
    default: TerminalRunsWith(kTripletSeatWind); break;
    }
    Flags(1, 1);
}

void Pattern114() {
    switch (Draw(3)) {
    case 0: DealSimplesHand(); break;
    case 1: DealChantaHand(); break;
    default:
        Runs(kAny, 3);
        T(kTripletTerminalOrHonour);
        P(kAny);
        break;
    }
    Flags(1, 0);
}

void Pattern115() {
    switch (Draw(4)) {
    case 0: DealHalfFlushHand(); break;
    case 1: DealSimplesHand(); break;
    case 2:
        Runs(kAny, 3);
        // The toss falls between the draws of the runs and those of the triplet.
        T(Odd() ? kTripletSeatWind : kTripletDragon);
        P(kAny);
        break;
    default: DealThreeSuitRunHand(); break;
    }
    Flags(0, 0);
}

void Pattern116() {
    // Full flush comes up in one case of four.
    if (Draw(4) == 3) DealFullFlushHand();
    else DealHalfFlushHand();
    Flags(0, 1);
}

void Pattern117() {
    if (Odd()) DealThreeSuitRunHand();
    else DealSimplesHand();
    Flags(0, 1);
}

void Pattern118() {
    ThreeWay(DealAllRunsHand, DealSimplesHand, DealSimpleRunsHand);
    SetNaki(0);
    SetReach(Bit());
}

void Pattern119() {
    switch (Draw(4)) {
    // Two of the four values lead to simple runs, doubling their chance.
    case 0: case 2: DealSimpleRunsHand(); break;
    case 1: DealThreeSuitRunHand(); break;
    default: DealDoubleRunHand(); break;
    }
    Flags(1, 0);
}

// Out of eight: one orphans hand, three triplet hands, two dragon hands and two seven pairs, each
// with its own flags.
void Pattern120() {
    switch (Draw(8)) {
    case 0:
        DealOrphansHand();
        Flags(0, 0);
        break;
    case 1: case 4: case 5:
        Flags(0, 1);
        P(kAny);
        Triplets(kAny, 4);
        break;
    case 2: case 3:
        DealDragonHand();
        Flags(1, 0);
        break;
    default:
        DealSevenPairsHand();
        Flags(0, 0);
        break;
    }
}

void Pattern121() {
    ThreeWay(DealAllRunsHand, DealSimplesHand, DealDragonHand);
    Flags(1, 1);
}

void Pattern122() {
    switch (Draw(5)) {
    case 0: DealAllRunsHand(); Flags(1, 0); break;
    // The one case that keeps its builder's flags.
    case 1: DealSimplesHand(); break;
    case 2: DealDragonHand(); Flags(1, 1); break;
    case 3: DealDoubleRunHand(); Flags(0, 0); break;
    default: DealReachHand(); Flags(1, 0); break;
    }
}

// A run of simples written twice.
void DoubleRunOfSimples() {
    auto ok = [](int start) { return FreeAtLeast(start, 2) && FreeAtLeast(start + 1, 2) && FreeAtLeast(start + 2, 2); };
    for (int n = 0; n < kDrawBound / 2; ++n) {
        int s = Draw(3);
        // Starts are 2 to 6 within a suit, so the run ends at 8 at the latest and holds no
        // terminal.
        int start = 10 * s + Draw(5) + 2;
        if (ok(start)) {
            WriteRun(start);
            WriteRun(start);
            return;
        }
    }
    // The draws found nothing, so starts are tried in ascending order, again needing two free
    // tiles of each kind.
    for (int s = 0; s < 3; ++s) {
        for (int n = 0; n < 5; ++n) {
            if (ok(10 * s + n + 2)) {
                WriteRun(10 * s + n + 2);
                WriteRun(10 * s + n + 2);
                return;
            }
        }
    }
    // No run is free twice, so two separate simple runs are added.
    Runs(kSimple, 2);
}

void Pattern123() {
    // Two cases in three use the ready-made builder; the third writes its own doubled run.
    if (Draw(3) != 2) {
        DealSimpleRunsHand();
    } else {
        Flags(1, 0);
        P(kSimple);
        DoubleRunOfSimples();
        Runs(kSimple, 2);
    }
    // Applies to both branches and replaces the flags set above.
    SetNaki(0);
    SetReach(Bit());
}

void Pattern124() {
    if (Odd()) DealSimpleRunsHand();
    else DealSimplesHand();
    Flags(0, 1);
}

void Pattern125() {
    Rand();  // drawn, not used
    P(kPairTerminalOrHonour);
    // Two runs and two triplets with the pair fill 2 + 6 + 6 = 14 slots.
    Runs(kRunTerminal, 2);
    Triplets(kTripletTerminalOrHonour, 2);
    Flags(0, 1);
}

// Simples have two chances in four and are the only ones here with both flags set.
void Pattern126() {
    switch (Draw(4)) {
    case 0: case 1: DealSimplesHand(); Flags(1, 1); break;
    case 2: DealSimpleRunsHand(); Flags(0, 1); break;
    default: SeatWindOrDragonHand(kTripletSeatWind); Flags(0, 1); break;
    }
}

void Pattern127() {
    // One case in three gives a half flush, with both flags off.
    if (Draw(3) == 2) {
        DealHalfFlushHand();
        Flags(0, 0);
    } else {
        DealSimpleRunsHand();
        Flags(1, 0);
    }
}

// The full flush is the only shape here that gets naki instead of reach.
void Pattern129() {
    switch (Draw(4)) {
    case 0: DealSimpleRunsHand(); Flags(1, 0); break;
    case 1: DealThreeSuitRunHand(); Flags(1, 0); break;
    case 2: DealFullFlushHand(); Flags(0, 1); break;
    default: DealDoubleRunHand(); Flags(1, 0); break;
    }
}

void Pattern130() {
    switch (Draw(4)) {
    case 0: DealSimpleRunsHand(); Flags(1, 0); break;
    case 1: DealSimplesHand(); Flags(1, 0); break;
    case 2: DealDragonHand(); Flags(1, 0); break;
    default: DealChantaHand(); Flags(0, 0); break;
    }
}

}  // namespace

// Only the building is shared. The computer's own id stays in com_lvl, so id 64 builds like 62 but
// does not take the 62 branch in MjComDiscard.
int PatternBuilderOf(int id) {
    switch (id) {
    case 4: return 1;
    case 24: case 33: case 41: return 20;
    case 28: return 26;
    case 32: return 25;
    case 52: return 45;
    case 60: return 56;
    case 64: case 65: return 62;
    case 70: return 58;
    case 75: return 71;
    case 79: return 31;
    case 94: return 91;
    case 99: return 81;
    case 103: case 105: case 106: return 86;
    case 128: case 132: return 124;
    case 131: return 123;
    case 133: return 125;
    case 134: return 126;
    case 135: return 127;
    default: return id;
    }
}

// When it returns false nothing has been drawn or written, so the caller can build another hand in
// the same scratch area.
bool BuildPatternHand(int id, int place) {
    switch (PatternBuilderOf(id)) {
    case 1: DealReachHand(); break;
    case 2: DealYakuhaiHand(); break;
    case 3: DealCheckedThreeSuitRunHand(); break;
    case 5: Pattern5(); break;
    case 6: DealSevenPairsHand(); break;
    case 7: DealTripletsHand(); break;
    // A pair and four runs of any class, 2 + 12 = 14 slots, with both flags off.
    case 8: Flags(0, 0); P(kAny); Runs(kAny, 4); break;
    case 9: DealSimpleRunsHand(); Flags(0, 1); break;
    case 10: Pattern10(); break;
    case 11: DealSimpleRunsHand(); Flags(1, 0); break;
    case 12:
        if (Odd()) {
            DealTripletsHand();
        } else {
            Flags(0, 1);
            P(kAny);
            Triplets(kAny, 3);
            R(kAny);
        }
        break;
    case 13: DealHalfFlushHand(); break;
    case 14: Pattern14(); break;
    case 15: Pattern15(); break;
    case 16: DealStraightHand(); break;
    case 17:
        if (Odd()) DealThreeSuitRunHand();
        else DealDoubleRunHand();
        break;
    case 18:
        // One case in three gives the full flush, the others four terminal runs.
        if (Draw(3) == 0) {
            DealFullFlushHand();
        } else {
            Flags(0, 1);
            P(kPairTerminalOrHonour);
            Runs(kRunTerminal, 4);
        }
        break;
    case 19: Pattern19(); break;
    case 20: Pattern20(); break;
    case 21: Pattern21(); break;
    case 22: DealThreeSuitRunHand(); break;
    case 23: Pattern23(); break;
    case 25: Pattern25(); break;
    case 26: Pattern26(); break;
    case 27: DealOrphansHand(); break;
    case 29: Pattern29(); break;
    case 30: Pattern30(); break;
    case 31: Pattern31(); break;
    case 34: Pattern34(); break;
    case 35: Pattern35(); break;
    case 36: Pattern36(); break;
    case 37: Pattern37(); break;
    case 38: Pattern38(); break;
    case 39: Pattern39(); break;
    case 40: Pattern40(); break;
    case 42: Pattern42(); break;
    case 43: Pattern43(); break;
    case 44: Pattern44(); break;
    case 45: Pattern45(); break;
    case 46: Pattern46(); break;
    case 47: Pattern47(); break;
    case 48: Pattern48(); break;
    case 49: Pattern49(); break;
    case 50: Pattern50(); break;
    case 51: Pattern51(); break;
    case 53: Pattern53(); break;
    case 54: FourWay(); break;
    case 55: Pattern55(); break;
    case 56: Pattern56(); break;
    case 57: Pattern57(); break;
    case 58: Pattern58(); break;
    case 59: Pattern59(); break;
    case 61: Pattern61(); break;
    case 62: Pattern62(); break;
    case 63: Pattern63(); break;
    case 66: Pattern66(); break;
    case 67: Pattern67(); break;
    case 68: Pattern68(); break;
    case 69: Pattern69(); break;
    case 71: Pattern71(); break;
    case 72: Pattern72(); break;
    case 73: Pattern73(); break;
    case 74: Pattern74(); break;
    case 76: Pattern76(); break;
    case 77: Pattern77(); break;
    case 78: Pattern78(); break;
    case 80: Pattern80(); break;
    case 81: Pattern81(); break;
    case 82: Pattern82(); break;
    case 83: Pattern83(); break;
    case 84: Pattern84(); break;
    case 85: Pattern85(); break;
    case 86: Pattern86(); break;
    case 87: Pattern87(); break;
    case 88: Pattern88(); break;
    case 89: Pattern89(place); break;
    case 90: Pattern90(); break;
    case 91: Pattern91(); break;
    case 92: Pattern92(); break;
    case 93: Pattern93(); break;
    case 95: Pattern95(); break;
    case 96: Pattern96(); break;
    case 97: Pattern97(); break;
    case 98: Pattern98(); break;
    case 100: Pattern100(); break;
    case 101: Pattern101(); break;
    case 102: Pattern102(); break;
    case 104: Pattern104(); break;
    // The naki value is the only difference from the next row; reach is tossed after the hand is
    // built.
    case 107: Pattern107(); SetNaki(0); SetReach(Bit()); break;
    case 108: Pattern107(); SetNaki(1); SetReach(Bit()); break;
    case 109:
        if (Odd()) DealHalfFlushHand();
        else DealReachHand();
        Flags(0, 0);
        break;
    case 110: Pattern110(); break;
    case 111: Pattern111(); break;
    case 112: Pattern112(); break;
    case 113: Pattern113(); break;
    case 114: Pattern114(); break;
    case 115: Pattern115(); break;
    case 116: Pattern116(); break;
    case 117: Pattern117(); break;
    case 118: Pattern118(); break;
    case 119: Pattern119(); break;
    case 120: Pattern120(); break;
    case 121: Pattern121(); break;
    case 122: Pattern122(); break;
    case 123: Pattern123(); break;
    case 124: Pattern124(); break;
    case 125: Pattern125(); break;
    case 126: Pattern126(); break;
    case 127: Pattern127(); break;
    case 129: Pattern129(); break;
    case 130: Pattern130(); break;
    default: return false;
    }
    return true;
}

}  // namespace mahjong
