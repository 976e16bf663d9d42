// Winning shapes, waits and decompositions.
#include <gtest/gtest.h>

#include "mahjong/hand.h"
#include "tests/mahjong/hand_notation.h"

namespace {

using namespace mahjong;
using mjtest::LoadHand;

// Covers the tile logic that comes before scoring: recognising a complete hand, splitting it into
// a pair and four sets, and finding the tiles that would complete it. Hands are written in a short
// notation that LoadHand turns into slots, with "+" giving the tile for slot 13. Classification
// yields a single shape, while decomposition records the alternative readings in a THandWork. The
// wait search writes its result to the hand and also to a list kept outside it.
TEST(ClassifyWinShape, Shapes) {
    // Shape 0 is incomplete, 1 a pair with sets, 2 seven pairs and 3 thirteen orphans.
    // 11223344556699m fits both 1 and 2 and is reported as 2, although EnumerateDecompositions
    // records both readings for it.
    struct Row { const char* name; const char* hand; int shape; };
    const Row rows[] = {
        {"pair and sets", "123m456p789s111z9s +9s", 1},
        {"seven pairs", "11m99m22p33p44s55s7z +7z", 2},
        {"seven pairs that also read as runs", "1122334455669m +9m", 2},
        {"thirteen orphans", "19m19p19s1234567z +1m", 3},
        {"thirteen orphans need every orphan", "19m19p19s1234566z +1m", 0},
        {"four of a kind is one pair candidate", "1111m22p33p44s55s6z +6z", 0},
        {"runs do not cross suits", "89m1p 234p 567s 111z 9s +9s", 0},
        {"honours do not run", "123z 234p 567s 111m 9s +9s", 0},
        {"melds are not counted", "p:555z 123m456p789s 9s +9s", 1},
        {"one tile short", "123m456p789s111z +9s", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TMahjongHand hand;
        LoadHand(hand, row.hand);
        EXPECT_EQ(ClassifyWinShape(hand), row.shape);
    }
}

TEST(ClassifyWinShape, EmptySlotEndsTheTiles) {
    TMahjongHand hand;
    LoadHand(hand, "123m456p789s111z9s +9s");
    // Proves the hand complete first, so the 0 below can only come from the emptied slot.
    ASSERT_EQ(ClassifyWinShape(hand), 1);
    // Tiles behind an empty slot are not counted.
    hand.tiles[12] = kEmptySlot;
    EXPECT_EQ(ClassifyWinShape(hand), 0);
}

// Kinds are the tile number plus 0 for m, 10 for p, 20 for s and 30 for z, so 9s is 29 and 1z is
// 31. A run is named by its lowest tile: 789p prints as run17. The two special shapes return early
// because they are not described by a pair and sets.
std::string Describe(const TDecomposition& d) {
    if (d.shape == kShapeSevenPairs) return "seven pairs";
    if (d.shape == kShapeThirteenOrphans) return "thirteen orphans";
    std::string out = "pair " + std::to_string(d.pair_kind) + ":";
    for (const auto& s : d.sets) out += " " + std::string(s.type == 1 ? "run" : "set") + std::to_string(s.kind);
    return out;
}

TEST(EnumerateDecompositions, Records) {
    struct Row { const char* name; const char* hand; std::vector<std::string> records; };
    // Readings come in rising order of the pair, and triplets are taken before runs: with 5m as
    // the pair, 111222333444m gives four sets and not three runs of 1m with a set of 4m. In the
    // third row the pairs 2m, 5m and 8m use up the three readings, so seven pairs is left out
    // although the tiles form it. Called groups keep their place ahead of the concealed ones,
    // whatever their kind.
    const Row rows[] = {
        {"triplets read greedily", "1112223334445m +5m",
         {"pair 2: set1 run2 run3 run3", "pair 5: set1 set2 set3 set4"}},
        {"runs and seven pairs", "1122334455669m +9m", {"pair 9: run1 run1 run4 run4", "seven pairs"}},
        {"at most three pair readings, then no seven pairs", "2233445566778m +8m",
         {"pair 2: run3 run3 run6 run6", "pair 5: run2 run2 run6 run6", "pair 8: run2 run2 run5 run5"}},
        {"called groups come first", "c:789p p:111z 123m 456s 9s +9s", {"pair 29: run17 set31 run1 run24"}},
        {"thirteen orphans", "19m19p19s1234567z +1m", {"thirteen orphans"}},
        {"not complete", "123m456p789s111z1s +9s", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TMahjongHand hand;
        LoadHand(hand, row.hand);
        THandWork work;
        EnumerateDecompositions(hand, work);
        std::vector<std::string> got;
        for (int i = 0; i < work.decomposition_count; ++i) got.push_back(Describe(work.decompositions[i]));
        EXPECT_EQ(got, row.records);
        // The end marker follows the last record, so with no reading at all it sits in entry 0.
        EXPECT_EQ(work.decompositions[work.decomposition_count].shape, kShapeEnd);
    }
}

TEST(EnumerateDecompositions, OriginsAndSetFu) {
    TMahjongHand hand;
    LoadHand(hand, "c:789p p:111z k:2222m a:9999s 5z +5z");
    THandWork work;
    EnumerateDecompositions(hand, work);
    ASSERT_EQ(work.decomposition_count, 1);
    const auto& sets = work.decompositions[0].sets;
    struct Expect { int kind, type, origin, fu; };
    // Origin is 1 for a called run, 2 for a called triplet, 3 for an open kan and -2 for a
    // concealed kan. Fu starts at 2 for an open triplet of simples and doubles for terminals or
    // honours, doubles again when concealed, and is four times as much for a kan: 111z is 2 * 2 =
    // 4, 2222m is 2 * 4 = 8, 9999s is 2 * 2 * 2 * 4 = 32.
    const Expect expect[] = {{17, 1, 1, 0}, {31, 0, 2, 4}, {2, 0, 3, 8}, {29, 0, -2, 32}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sets[i].kind, expect[i].kind);
        EXPECT_EQ(sets[i].type, expect[i].type);
        EXPECT_EQ(sets[i].origin, expect[i].origin);
        EXPECT_EQ(sets[i].fu, expect[i].fu);
    }
    EXPECT_EQ(IsConcealedDecomposition(work.decompositions[0]), 0);
    EXPECT_EQ(CountSets(work.decompositions[0], 29, false), 1);  // a concealed kan stays concealed
    // The last argument decides whether called sets count, so the called 1z triplet shows up only
    // with true.
    EXPECT_EQ(CountSets(work.decompositions[0], 31, false), 0);
    EXPECT_EQ(CountSets(work.decompositions[0], 31, true), 1);
}

TEST(FindWaits, TenpaiHands) {
    struct Row { const char* name; const char* hand; const char* waits; };
    // A kind is refused when the concealed tiles already hold all four copies, as with 1111m.
    // Tiles in a called group do not count towards that limit, so a called 111m with one more 1m
    // in hand still waits on 1m.
    const Row rows[] = {
        {"two-sided", "23m 456789p 234s 55s", "1m4m"},
        {"nine gates waits on all nine", "1112345678999m", "1m2m3m4m5m6m7m8m9m"},
        {"thirteen orphans waits on all thirteen", "19m19p19s1234567z", "1m9m1p9p1s9s1z2z3z4z5z6z7z"},
        {"thirteen orphans with a pair", "19m19p19s1234566z", "7z"},
        {"four held cannot be waited on", "1111m345p678p999s", ""},
        {"a kind in a called triplet can be waited on", "p:111m 1m 234p 567p 789s", "1m"},
        {"seven pairs single wait", "1199m2233p4455s7z", "7z"},
        {"not ready", "13579m2468p135s7z", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TMahjongHand hand;
        LoadHand(hand, row.hand);
        int n = FindWaits(hand);
        EXPECT_EQ(mjtest::PrintKinds(hand.waits), row.waits);
        // Each wait prints as two characters, so the returned count is half the length of the
        // text.
        EXPECT_EQ(n * 2, static_cast<int>(std::string(row.waits).size()));
        EXPECT_EQ(mjtest::PrintKinds(GetWaitList()), row.waits);
    }
}

TEST(FindWaits, LeavesSlot13Out) {
    TMahjongHand hand;
    // The extra 7z fits nothing. The hand still waits on 1m and 4m because the search uses slot 13
    // for its trial tiles and must put the original back afterwards.
    LoadHand(hand, "23m 456789p 234s 55s +7z");
    EXPECT_EQ(FindWaits(hand), 2);
    EXPECT_EQ(hand.tiles[13], 373);  // restored
}

}  // namespace
