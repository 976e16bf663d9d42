// The hand shapes the stacked targets are made of. Each fills the work area
// with fourteen kinds (or leaves slots at -1 where a bounded loop found
// nothing) and most set the policy flags.
#include "engine/library/random.h"
#include "mahjong/deal.h"

namespace mahjong {

namespace {

int Rand() { return engine::NextRandom(); }
int Draw(int n) { return engine::NextRandom() % n; }
TDealScratch& D() { return GetDealScratch(); }

void Flags(int reach, int naki) {
    D().do_reach = reach;
    D().do_naki = naki;
}

// The range test lets callers pass any computed kind; one outside the table counts as having no
// tiles.
bool FreeAtLeast(int kind, int n) { return kind >= 0 && kind < kKindCount && D().free[kind] >= n; }

// Runs written by the shapes themselves: starts in order, marks 1, 2, 3.
void WriteRuns(std::initializer_list<int> starts) {
    // No counts are checked here, so callers that care must test them before the call.
    for (int s : starts) WriteRun(s);
}

// The nine-kind sets of the shapes that look at the counts first.
bool NineFree(int a, int b, int c) {
    // One tile of each kind is enough because the three runs passed in share no kind.
    for (int start : {a, b, c})
        for (int j = 0; j < 3; ++j)
            if (!FreeAtLeast(start + j, 1)) return false;
    return true;
}

constexpr int kOrphanKinds[13] = {1, 9, 11, 19, 21, 29, 31, 32, 33, 34, 35, 36, 37};

}  // namespace

// A pair and four sets make 2 + 4 * 3 = 14 tiles. The classes are wishes: a builder that finds no
// match in its class falls back to any kind.
void DealReachHand() {
    Flags(1, 0);
    DealAddPair(kAny);
    DealAddRun(kAny);
    DealAddRun(kRunTerminal);
    for (int i = 0; i < 2; ++i) {
        if (Rand() & 1) DealAddRun(kAny);
        else DealAddTriplet(kAny);
    }
}

void DealSimplesHand() {
    int d = Draw(3);
    // Naki is set in one of three hands, when d is 0; reach stays off.
    Flags(0, d == 0 ? 1 : 0);
    DealAddPair(kSimple);
    DealAddRun(kSimple);
    DealAddRun(kSimple);
    for (int i = 0; i < 2; ++i) {
        if (Rand() & 1) DealAddRun(kSimple);
        else DealAddTriplet(kSimple);
    }
}

void DealAllRunsHand() {
    Flags(1, 0);
    DealAddPair(kAny);
    for (int i = 0; i < 4; ++i) DealAddRun(kAny);
}

// Sets no flags, so those already in the work area stay in force.
void DealSimpleRunsHand() {
    DealAddPair(kSimple);
    for (int i = 0; i < 4; ++i) DealAddRun(kSimple);
}

void DealTripletsHand() {
    Flags(0, 1);
    DealAddPair(kAny);
    for (int i = 0; i < 4; ++i) DealAddTriplet(kAny);
}

void DealYakuhaiHand() {
    Flags(0, 1);
    DealAddPair(kAny);
    DealAddTriplet(kTripletDragon);
    // May give a wind or a second dragon, but not the same dragon again: its triplet leaves 4 - 3
    // = 1 tile, below the three needed.
    DealAddTriplet(kHonour);
    DealAddRun(kAny);
    DealAddRun(kAny);
}

void DealHalfFlushSets(int suit) {
    // Drawn before the pair although used after it; moving it would change the hands of a seeded
    // game. One time in three the first triplet comes from the suit instead of the honours.
    int r = Draw(3);
    DealAddPair(kHonour);
    DealAddTriplet(r == 1 ? suit : kHonour);
    DealAddRun(suit);
    for (int i = 0; i < 2; ++i) {
        if (Rand() % 3 != 0) DealAddRun(suit);
        else DealAddTriplet(suit);
    }
}

void DealHalfFlushHand() {
    DealFlagDraw();
    // Classes 2, 3 and 4 select mask bits 4, 8 and 16, one for each suit. The flags are drawn
    // first and use one or two numbers.
    DealHalfFlushSets(Draw(3) + 2);
}

void DealFullFlushSets(int suit) {
    DealAddPair(D().players == 3 && suit == kFirstSuit ? kAny : suit);
    DealAddTriplet(suit);
    DealAddRun(suit);
    for (int i = 0; i < 2; ++i) {
        // Two times in three this is a run, otherwise a triplet of the same suit.
        if (Rand() % 3 != 0) DealAddRun(suit);
        else DealAddTriplet(suit);
    }
}

void DealFullFlushHand() {
    DealFlagDraw();
    DealFullFlushSets(Draw(3) + 2);
}

void DealDoubleRunHand() {
    Flags(1, 0);
    DealAddPair(kAny);
    // The same run is written twice, so each of its kinds needs two free tiles.
    auto ok = [](int start) { return FreeAtLeast(start, 2) && FreeAtLeast(start + 1, 2) && FreeAtLeast(start + 2, 2); };
    int start = -1;
    // Each try uses two draws, so half the bound keeps the total within kDrawBound. Suit 1 and
    // number draw 4 give start 15, the run 15, 16, 17.
    for (int n = 0; n < kDrawBound / 2 && start < 0; ++n) {
        int s = Draw(3);
        int k = 10 * s + Draw(7) + 1;
        if (ok(k)) start = k;
    }
    for (int s = 0; s < 3 && start < 0; ++s)
        for (int n = 0; n < 7 && start < 0; ++n)
            if (ok(10 * s + n + 1)) start = 10 * s + n + 1;
    if (start >= 0) {
        WriteRuns({start, start});
    } else {
        // No run can be doubled, so two separate runs keep the tile count right.
        DealAddRun(kAny);
        DealAddRun(kAny);
    }
    DealAddRun(kAny);
    DealAddTriplet(kAny);
}

void DealSevenPairsHand() {
    Flags(1, 0);
    // Asking for three free tiles keeps the pairs distinct: a fresh kind has 4, and after its pair
    // only 2, so it fails here.
    auto ok = [](int k) { return FreeAtLeast(k, 3) && IsValidKind(k) && !(D().players == 3 && k == 34); };
    for (int pair = 0; pair < 7; ++pair) {
        int kind = -1;
        for (int n = 0; n < kDrawBound && kind < 0; ++n) {
            int k;
            // Three tries in four go to the honours, 31 to 37, so these hands lean towards them.
            if (Rand() % 4 == 0) {
                int s = Draw(3);
                k = 10 * s + Draw(9) + 1;
            } else {
                k = 31 + Draw(7);
            }
            if (ok(k)) kind = k;
        }
        for (int k = 0; k < kKindCount && kind < 0; ++k)
            if (ok(k)) kind = k;
        // DealAddPair asks for only two free tiles, so this last resort can repeat a kind.
        if (kind >= 0) WritePair(kind);
        else DealAddPair(kAny);
    }
}

void DealOrphansHand() {
    Flags(1, 0);
    TDealScratch& d = D();
    for (int s = 0; s < 13; ++s) {
        d.marks[s] = 0;
        // Slots 0 to 12 are written directly, not appended, so the hand must be empty beforehand.
        // All thirteen kinds also exist with three players, where only 2 to 8 are taken out.
        d.kinds[s] = kOrphanKinds[s];
        --d.free[kOrphanKinds[s]];
    }
    d.kinds[13] = kOrphanKinds[Draw(13)];
    d.marks[13] = 0;
}

void DealThreeSuitRunHand() {
    Flags(0, 1);
    // A draw of 2 gives starts 3, 13 and 23, the same numbers in all three suits.
    int n = Draw(7);
    // Written without a look at the counts (in a three-player game the first
    // suit's run has no tiles; the counts go below zero).
    WriteRuns({n + 1, n + 11, n + 21});
    DealAddTriplet(kAny);
    DealAddPair(kAny);
}

void DealCheckedThreeSuitRunHand() {
    Flags(0, 1);
    // Written before the runs are chosen, so NineFree sees the counts the pair has lowered. In a
    // fresh four-player area the pair's kind still has 2 tiles, and the first draw passes.
    DealAddPair(kAny);
    if (D().players == 3) {
        // The first suit has no 2 to 8: three runs of any class instead.
        for (int i = 0; i < 3; ++i) DealAddRun(kAny);
        DealAddTriplet(kAny);
        return;
    }
    int found = -1;
    for (int i = 0; i < kDrawBound && found < 0; ++i) {
        int n = Draw(7);
        if (NineFree(n + 1, n + 11, n + 21)) found = n;
    }
    for (int n = 0; n < 7 && found < 0; ++n)
        if (NineFree(n + 1, n + 11, n + 21)) found = n;
    if (found >= 0) WriteRuns({found + 1, found + 11, found + 21});
    else for (int i = 0; i < 3; ++i) DealAddRun(kAny);
    DealAddTriplet(kAny);
}

void DealStraightSets() {
    // Suit 1 gives starts 11, 14 and 17, which cover 11 to 19. With three players suit 0 fails
    // because its 2 to 8 have no tiles.
    auto ok = [](int s) { return NineFree(10 * s + 1, 10 * s + 4, 10 * s + 7); };
    int found = -1;
    for (int i = 0; i < kDrawBound && found < 0; ++i) {
        int s = Draw(3);
        if (ok(s)) found = s;
    }
    for (int s = 0; s < 3 && found < 0; ++s)
        if (ok(s)) found = s;
    if (found >= 0) WriteRuns({10 * found + 1, 10 * found + 4, 10 * found + 7});
    else for (int i = 0; i < 3; ++i) DealAddRun(kAny);
}

void DealStraightHand() {
    Flags(0, 1);
    DealAddPair(kAny);
    DealStraightSets();
    DealAddTriplet(kAny);
}

void DealDragonTriplet() {
    int found = -1;
    for (int i = 0; i < kDrawBound && found < 0; ++i) {
        int d = Draw(3);
        if (FreeAtLeast(35 + d, 3)) found = d;
    }
    for (int d = 0; d < 3 && found < 0; ++d)
        if (FreeAtLeast(35 + d, 3)) found = d;
    if (found >= 0) WriteTriplet(35 + found);
    else DealAddTriplet(kAny);
}

void DealDragonHand() {
    Flags(1, 1);
    // Comes before the pair, since a dragon pair would leave only 2 of that kind and rule out its
    // triplet.
    DealDragonTriplet();
    DealAddPair(kAny);
    DealAddRun(kAny);
    DealAddRun(kAny);
    DealAddTriplet(kAny);
}

void DealChantaHand() {
    D().do_naki = 1;
    // Naki is always on here and reach is an even coin toss, so both can be 1, unlike after
    // DealFlagDraw.
    D().do_reach = Rand() & 1;
    DealAddPair(kPairTerminalOrHonour);
    DealAddRun(kRunTerminal);
    for (int i = 0; i < 3; ++i) {
        if (Rand() & 1) DealAddTriplet(kTripletTerminalOrHonour);
        else DealAddRun(kRunTerminal);
    }
}

namespace {

void SmallDragons() {
    Flags(0, 1);
    int r = Draw(3);
    int pair = r == 2 ? 37 : r == 1 ? 36 : 35;
    // With r at 1 this writes a triplet of 35, a pair of 36 and a triplet of 37. Each fallback has
    // the size of the set it replaces, so eight slots are used either way and two sets remain for
    // the caller.
    for (int dragon = 35; dragon <= 37; ++dragon) {
        if (dragon == pair) {
            if (FreeAtLeast(dragon, 2)) WritePair(dragon);
            else DealAddPair(kAny);
        } else {
            if (FreeAtLeast(dragon, 3)) WriteTriplet(dragon);
            else DealAddTriplet(kAny);
        }
    }
}

}  // namespace

void DealSmallDragonsSuitHand() {
    // The suit is drawn ahead of the dragons' own draw; swapping the two would change seeded
    // hands.
    int s = Draw(3);
    SmallDragons();
    DealAddTriplet(s + 2);
    DealAddRun(s + 2);
}

void DealSmallDragonsHand() {
    SmallDragons();
    DealAddTriplet(kAny);
    DealAddRun(kAny);
}

}  // namespace mahjong
