// Stacked starting hands: the set builders and shapes with scripted random
// values (kinds, marks, flags and the number of draws, derived by hand), the
// dispatcher's order, levels and reservation, and properties over seeds.
#include <climits>
#include <numeric>

#include "engine/config/settings_globals.h"
#include "mahjong/deal.h"
#include "tests/mahjong/com_fixture.h"

namespace {

using namespace mahjong;

constexpr uint32_t kBuildComHands = 0x269bda78, kNewWall = 0xfaf17b1c;

std::vector<int> Kinds() { auto& k = GetDealScratch().kinds; return {k.begin(), k.end()}; }
std::vector<int> Marks() { auto& m = GetDealScratch().marks; return {m.begin(), m.end()}; }

class Deal : public mjtest::ComTest {
protected:
    void SetUp() override {
        ComTest::SetUp();
        RegisterMahjongDealCommands();
        engine::SetNanido(0);
    }
    // Runs body with the scripted values; all of them must be used.
    int Scripted(int players, std::vector<int> values, auto body, int seat_wind = 0) {
        ResetDealScratch(players, seat_wind);
        Script(values);
        uint64_t before = engine::RandomDrawCount();
        body();
        EXPECT_EQ(engine::ScriptedRandomLeft(), 0u);
        return static_cast<int>(engine::RandomDrawCount() - before);
    }
};

TEST_F(Deal, Tables) {
    EXPECT_EQ(kPairClassMasks[1], 69);
    EXPECT_EQ(kPairClassMasks[19], 73);
    EXPECT_EQ(kPairClassMasks[25], 19);
    EXPECT_EQ(kPairClassMasks[34], 97);
    EXPECT_EQ(kPairClassMasks[36], 225);
    EXPECT_EQ(kTripletClassMasks[9], 133);
    EXPECT_EQ(kTripletClassMasks[21], 145);
    EXPECT_EQ(kTripletClassMasks[31], 161);
    EXPECT_EQ(kTripletClassMasks[30], 0);
    EXPECT_EQ(kRunStartMasks[1], 197);
    EXPECT_EQ(kRunStartMasks[17], 201);
    EXPECT_EQ(kRunStartMasks[26], 19);
    EXPECT_EQ(kRunStartMasks[8], 0);
    int always = 0;
    for (int id = 0; id < 160; ++id) always += PatternAlways(id);
    EXPECT_EQ(always, 38 + 63);
    EXPECT_EQ(PatternAlways(35), 1);
    EXPECT_EQ(PatternAlways(36), 0);
    EXPECT_EQ(PatternAlways(-5), 0);
    EXPECT_EQ(PatternAlways(1000), 1);
    EXPECT_EQ(DealCountTable(3)[5], 0);
    EXPECT_EQ(DealCountTable(3)[9], 4);
    EXPECT_EQ(DealCountTable(2)[5], 4);
}

TEST_F(Deal, SetBuilders) {
    // A simple pair: kinds 0 and 1 refused, 5 taken.
    EXPECT_EQ(Scripted(4, {0, 1, 5}, [] { DealAddPair(kSimple); }), 3);
    EXPECT_EQ(Kinds()[0], 5);
    EXPECT_EQ(Kinds()[1], 5);
    EXPECT_EQ(GetDealScratch().free[5], 2);
    // A seat-wind triplet from computer 0's wind, no draw.
    EXPECT_EQ(Scripted(4, {}, [] { EXPECT_EQ(DealAddTriplet(kTripletSeatWind), 0); }, 1), 0);
    EXPECT_EQ(Kinds()[0], 32);
    EXPECT_EQ(Marks()[2], 4);
    // Too few of the wind: on as any honour (32 refused, 33 taken).
    EXPECT_EQ(Scripted(4, {32, 33}, [] {
                  GetDealScratch().free[32] = 2;
                  DealAddTriplet(kTripletSeatWind);
              }, 1), 2);
    EXPECT_EQ(Kinds()[0], 33);
    // A wind outside 0-3 is no kind at all.
    EXPECT_EQ(Scripted(4, {35}, [] { DealAddTriplet(kTripletSeatWind); }, 9), 1);
    EXPECT_EQ(Kinds()[0], 35);
    // From the 100th draw a triplet takes any kind.
    std::vector<int> v(98, 31);
    v.push_back(1);  // the 99th: still honours only
    v.push_back(1);  // the 100th: any kind
    EXPECT_EQ(Scripted(4, v, [] {
                  for (int k = 31; k <= 37; ++k) GetDealScratch().free[k] = 0;
                  DealAddTriplet(kHonour);
              }), 100);
    EXPECT_EQ(Kinds()[0], 1);
    // Runs: starts without a mask are drawn again uncounted.
    EXPECT_EQ(Scripted(4, {8, 9, 1, 11}, [] { EXPECT_EQ(DealAddRun(3), 0); }), 4);
    EXPECT_EQ(Kinds(), (std::vector<int>{11, 12, 13, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}));
    EXPECT_EQ(Marks()[2], 3);
    std::vector<int> runs(99, 21);
    runs.insert(runs.end() - 1, 9);  // an uncounted redraw before the 99th try
    runs.push_back(1);               // the 100th try: any run
    EXPECT_EQ(Scripted(4, runs, [] {
                  for (int k = 21; k <= 29; ++k) GetDealScratch().free[k] = 0;
                  DealAddRun(4);
              }), 101);
    EXPECT_EQ(Kinds()[0], 1);
    // Three players: a first-suit request is any class, north never.
    EXPECT_EQ(Scripted(3, {34, 11}, [] { DealAddPair(kFirstSuit); }), 2);
    EXPECT_EQ(Kinds()[0], 11);
    EXPECT_EQ(Scripted(3, {34, 33}, [] { DealAddTriplet(kHonour); }), 2);
    EXPECT_EQ(Kinds()[0], 33);
    // No room: nothing written, no count lowered.
    EXPECT_EQ(Scripted(4, {31}, [] {
                  for (int s = 0; s < 12; ++s) GetDealScratch().kinds[s] = 1;
                  EXPECT_EQ(DealAddTriplet(kAny), -1);
              }), 1);
    EXPECT_EQ(GetDealScratch().free[31], 4);
    // The list builders.
    std::array<unsigned char, kKindCount> list{};
    list[12] = list[13] = 1;
    EXPECT_EQ(Scripted(4, {5, 12, 13}, [&] {
                  DealAddPairFrom(list);
                  DealAddTripletFrom(list);
              }), 3);
    EXPECT_EQ(Kinds()[0], 12);
    EXPECT_EQ(Kinds()[2], 13);
    EXPECT_EQ(Scripted(4, {5, 13}, [&] { DealAddRunFrom(list); }), 2);
    EXPECT_EQ(Kinds()[2], 15);
}

TEST_F(Deal, EndlessDrawsAreBounded) {
    // No kind is acceptable: the loop stops at the bound and writes nothing.
    EXPECT_EQ(Scripted(4, {}, [] {
                  GetDealScratch().free.fill(0);
                  DealAddPair(kAny);
              }), kDrawBound);
    EXPECT_EQ(Kinds()[0], -1);
    // Only one kind left: after the bound the first acceptable in ascending
    // order is taken without drawing.
    int draws = Scripted(4, {}, [] {
        GetDealScratch().free.fill(0);
        GetDealScratch().free[23] = 3;
        engine::ScriptRandom(std::vector<int>(kDrawBound, 0));
        DealAddTriplet(kAny);
    });
    EXPECT_EQ(draws, kDrawBound);
    EXPECT_EQ(Kinds()[0], 23);
}

TEST_F(Deal, ShapesDerivedByHand) {
    EXPECT_EQ(Scripted(4, {5, 1, 2, 7, 1, 11, 0, 31}, [] { DealReachHand(); }), 8);
    EXPECT_EQ(Kinds(), (std::vector<int>{5, 5, 1, 2, 3, 7, 8, 9, 11, 12, 13, 31, 31, 31}));
    EXPECT_EQ(Marks(), (std::vector<int>{0, 0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 4, 4, 4}));
    EXPECT_EQ(GetDealScratch().do_reach, 1);
    EXPECT_EQ(GetDealScratch().do_naki, 0);

    // The double run: 1m cannot be had twice, so both draws are made again.
    EXPECT_EQ(Scripted(4, {31, 0, 0, 1, 2, 21, 32}, [] {
                  GetDealScratch().free[1] = 1;
                  DealDoubleRunHand();
              }), 7);
    EXPECT_EQ(Kinds(), (std::vector<int>{31, 31, 13, 14, 15, 13, 14, 15, 21, 22, 23, 32, 32, 32}));

    // F with R 1 makes no second draw; the half flush in the second suit.
    EXPECT_EQ(Scripted(4, {1, 1, 0, 31, 32, 11, 1, 14, 3, 15}, [] { DealHalfFlushHand(); }), 10);
    EXPECT_EQ(Kinds(), (std::vector<int>{31, 31, 32, 32, 32, 11, 12, 13, 14, 15, 16, 15, 15, 15}));
    EXPECT_EQ(GetDealScratch().do_reach, 1);
    EXPECT_EQ(GetDealScratch().do_naki, 0);
    // R 0: the second draw decides N.
    EXPECT_EQ(Scripted(4, {0, 3}, [] { DealFlagDraw(); }), 2);
    EXPECT_EQ(GetDealScratch().do_naki, 1);
    EXPECT_EQ(Scripted(4, {0, 4}, [] { DealFlagDraw(); }), 2);
    EXPECT_EQ(GetDealScratch().do_naki, 0);

    EXPECT_EQ(Scripted(4, {12}, [] { DealOrphansHand(); }), 1);
    EXPECT_EQ(Kinds(), (std::vector<int>{1, 9, 11, 19, 21, 29, 31, 32, 33, 34, 35, 36, 37, 37}));

    EXPECT_EQ(Scripted(4, {0, 1, 2, 1, 0, 4, 0, 0, 3, 6, 2, 0, 5, 1, 8, 2, 8, 1, 2}, [] { DealSevenPairsHand(); }), 19);
    EXPECT_EQ(Kinds(), (std::vector<int>{13, 13, 31, 31, 1, 1, 37, 37, 32, 32, 29, 29, 33, 33}));
    EXPECT_EQ(Marks(), std::vector<int>(14, 0));

    // Three players: the unchecked three-colour run still writes 4-6 of the
    // first suit; the checked one builds three runs of any class instead.
    EXPECT_EQ(Scripted(3, {3, 31, 32}, [] { DealThreeSuitRunHand(); }), 3);
    EXPECT_EQ(Kinds(), (std::vector<int>{4, 5, 6, 14, 15, 16, 24, 25, 26, 31, 31, 31, 32, 32}));
    EXPECT_EQ(GetDealScratch().free[4], -1);
    EXPECT_EQ(Scripted(3, {31, 11, 14, 17, 32}, [] { DealCheckedThreeSuitRunHand(); }), 5);
    EXPECT_EQ(Kinds(), (std::vector<int>{31, 31, 11, 12, 13, 14, 15, 16, 17, 18, 19, 32, 32, 32}));
    EXPECT_EQ(GetDealScratch().do_naki, 1);

    // Small three dragons with a suit: green is the pair (r = 1).
    EXPECT_EQ(Scripted(4, {2, 1, 26, 24}, [] { DealSmallDragonsSuitHand(); }), 4);
    EXPECT_EQ(Kinds(), (std::vector<int>{35, 35, 35, 36, 36, 37, 37, 37, 26, 26, 26, 24, 25, 26}));

    EXPECT_EQ(Scripted(4, {0, 5, 1, 31}, [] { DealStraightHand(); }), 4);
    EXPECT_EQ(Kinds(), (std::vector<int>{5, 5, 11, 12, 13, 14, 15, 16, 17, 18, 19, 31, 31, 31}));
    EXPECT_EQ(Marks(), (std::vector<int>{0, 0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 4, 4, 4}));
}

// Properties of every shape over many seeds.
TEST_F(Deal, ShapesOverSeeds) {
    using Shape = void (*)();
    const std::pair<const char*, Shape> shapes[] = {
        {"reach", DealReachHand}, {"simples", DealSimplesHand}, {"half flush", DealHalfFlushHand},
        {"full flush", DealFullFlushHand}, {"all runs", DealAllRunsHand}, {"simple runs", DealSimpleRunsHand},
        {"triplets", DealTripletsHand}, {"yakuhai", DealYakuhaiHand}, {"double run", DealDoubleRunHand},
        {"seven pairs", DealSevenPairsHand}, {"orphans", DealOrphansHand}, {"three suit", DealThreeSuitRunHand},
        {"checked three suit", DealCheckedThreeSuitRunHand}, {"straight", DealStraightHand},
        {"dragon", DealDragonHand}, {"chanta", DealChantaHand}, {"small dragons suit", DealSmallDragonsSuitHand},
        {"small dragons", DealSmallDragonsHand},
    };
    for (int players = 2; players <= 4; ++players) {
        for (auto [name, shape] : shapes) {
            for (uint32_t seed = 0; seed < 300; ++seed) {
                engine::SeedRandom(seed * 7919 + players);
                ResetDealScratch(players, seed % 4);
                uint64_t before = engine::RandomDrawCount();
                shape();
                EXPECT_LT(engine::RandomDrawCount() - before, 3000u) << name;
                auto kinds = Kinds();
                auto marks = Marks();
                std::array<int, kKindCount> n{};
                for (int s = 0; s < 14; ++s) {
                    ASSERT_TRUE(IsValidKind(kinds[s])) << name << " " << players << " " << seed << " slot " << s;
                    ++n[kinds[s]];
                }
                // Marks match the sets: runs 1-2-3 of consecutive kinds,
                // triplet tiles beside one of their kind.
                for (int s = 0; s < 14; ++s) {
                    if (marks[s] == 1) {
                        ASSERT_LE(s + 2, 13);
                        EXPECT_EQ(marks[s + 1], 2);
                        EXPECT_EQ(marks[s + 2], 3);
                        EXPECT_EQ(kinds[s + 1], kinds[s] + 1);
                        EXPECT_EQ(kinds[s + 2], kinds[s] + 2);
                    }
                    if (marks[s] == 4) {
                        EXPECT_TRUE((s > 0 && kinds[s - 1] == kinds[s]) || (s < 13 && kinds[s + 1] == kinds[s]));
                    }
                }
                bool orphans = std::string(name) == "orphans";
                bool unchecked = std::string(name) == "three suit";
                for (int k = 0; k < kKindCount; ++k) {
                    if (players != 3) {
                        EXPECT_LE(n[k], 4) << name << " kind " << k;
                    }
                    if (players == 3 && !unchecked) {
                        EXPECT_FALSE(k >= 2 && k <= 8 && n[k] > 0) << name << " kind " << k;
                    }
                    if (players == 3 && !orphans) {
                        EXPECT_LT(n[34], 2) << name;
                    }
                }
                if (HasFailure()) return;
            }
        }
    }
}

TEST_F(Deal, DispatcherOrderLevelsAndReservation) {
    auto build = [&](std::vector<int> script) {
        Script(script);
        Call(kBuildComHands, {});
        engine::ClearScriptedRandom();
    };
    // Strengths 0, 1, 0: keys 5 mod 4, 6 mod 8, 7 mod 4 = 1, 6, 3: computer 1 first.
    NewWall(4);
    Array("@com_tuyosa#@GLOBAL")[1] = 1;
    build({5, 6, 7});
    EXPECT_EQ(Int("@M_com_yuusen@GLOBAL"), 1);
    // Equal keys keep the numeric order.
    NewWall(4);
    Array("@com_tuyosa#@GLOBAL")[1] = 0;
    build({1, 1, 1});
    EXPECT_EQ(Int("@M_com_yuusen@GLOBAL"), 0);
    build({0, 2, 2});
    EXPECT_EQ(Int("@M_com_yuusen@GLOBAL"), 1);
    // A negative strength counts as 0 (keys 0-3).
    Array("@com_tuyosa#@GLOBAL")[0] = -5;
    build({3, 2, 2});
    EXPECT_EQ(Int("@M_com_yuusen@GLOBAL"), 0);
    // Two players: one key, the one computer favoured.
    NewWall(2);
    build({9});
    EXPECT_EQ(Int("@M_com_yuusen@GLOBAL"), 0);

    // Levels: keys first, then the level draws of the first computer.
    struct Row {
        int players, in_suv, nanido, id;
        std::vector<int> script;
        int level;
    } rows[] = {
        {2, 0, 4, 1, {0, 2}, 6},      {4, 0, 0, 1, {0, 0, 0, 0}, 4},   {4, 0, 1, 1, {0, 0, 0, 2}, 7},
        {4, 0, 2, 1, {0, 0, 0, 0}, 6}, {4, 0, 3, 1, {0, 0, 0, 1}, 8},   {4, 0, 4, 1, {0, 0, 0, 2}, 11},
        {4, 1, 4, 1, {0, 0, 0, 0, 2}, 7}, {4, 1, 0, 1, {0, 0, 0, 1, 0}, 4}, {3, 1, 0, 59, {0, 0, 0, 0}, 12},
        {4, 0, 4, 59, {0, 0, 0, 2}, 12},
    };
    for (const Row& r : rows) {
        NewWall(r.players);
        Int("@InSuv@GLOBAL") = r.in_suv;
        engine::SetNanido(r.nanido);
        for (int& id : Array("@com_lvl#@GLOBAL")) id = r.id;
        for (int& t : Array("@com_tuyosa#@GLOBAL")) t = 0;
        build(r.script);
        EXPECT_EQ(Array("@M_com_te_susunda#@GLOBAL")[0], r.level) << r.players << " " << r.in_suv << " " << r.nanido;
    }
    engine::SetNanido(0);
    Int("@InSuv@GLOBAL") = 0;

    // Only the favoured computer reserves: table A falls by its 14 tiles,
    // table B stays.
    for (int& id : Array("@com_lvl#@GLOBAL")) id = 0;
    NewWall(4, {}, 77);
    auto a0 = GetMahjongWall().free_counts, b0 = GetMahjongWall().undrawn_counts;
    engine::SeedRandom(5);
    Call(kBuildComHands, {});
    auto a1 = GetMahjongWall().free_counts, b1 = GetMahjongWall().undrawn_counts;
    EXPECT_EQ(b1, b0);
    int favoured = Int("@M_com_yuusen@GLOBAL");
    std::array<int, kKindCount> want = a0;
    for (int kind : ComRow("@M_com_end#@GLOBAL", favoured)) --want[kind];
    EXPECT_EQ(a1, want);
    EXPECT_TRUE(mjtest::WallInvariantsHold());
    for (int c = 0; c < 3; ++c) EXPECT_EQ(Array("@M_com_is_tenpai#@GLOBAL")[c], 0);
}

TEST_F(Deal, BadVariables) {
    NewWall(4);
    for (int players : {-1, 0, 1, 5, INT_MAX, INT_MIN}) {
        Int("@M_maj_mode@GLOBAL") = players;
        auto before = Snapshot();
        uint64_t draws = engine::RandomDrawCount();
        EXPECT_EQ(Call(kBuildComHands, {}), 0);
        EXPECT_EQ(Snapshot(), before) << players;  // no table: nothing built
        EXPECT_EQ(engine::RandomDrawCount(), draws);
    }
    for (int players = 2; players <= 4; ++players) {
        NewWall(players);
        Array("@M_com_kaze#@GLOBAL")[0] = players == 3 ? INT_MAX : INT_MIN;
        for (int c = 0; c < 3; ++c) {
            Array("@com_tuyosa#@GLOBAL")[c] = c == 0 ? INT_MAX : INT_MIN;
            Array("@com_lvl#@GLOBAL")[c] = c == 0 ? INT_MIN : 110;  // 110 asks for seat-wind triplets
        }
        Int("@InSuv@GLOBAL") = -3;
        engine::SetNanido(4);
        for (uint32_t seed = 0; seed < 50; ++seed) {
            engine::SeedRandom(seed);
            EXPECT_EQ(Call(kBuildComHands, {}), 0);
            for (int c = 0; c < players - 1; ++c)
                for (int kind : ComRow("@M_com_end#@GLOBAL", c)) ASSERT_TRUE(IsValidKind(kind));
            EXPECT_TRUE(mjtest::WallInvariantsHold());
            NewWall(players, {}, seed);
        }
        engine::SetNanido(0);
    }
    Int("@InSuv@GLOBAL") = 0;
    EXPECT_TRUE(Errors().empty());
}

TEST_F(Deal, SweepOfBasicShapes) {
    for (int players = 2; players <= 4; ++players) {
        for (int id : {0, 136}) {
            for (uint32_t seed = 0; seed < 150; ++seed) {
                NewWall(players, {}, seed);
                for (int& l : Array("@com_lvl#@GLOBAL")) l = id;
                Array("@M_com_kaze#@GLOBAL")[0] = seed % 4;
                for (int c = 0; c < 3; ++c) Array("@com_tuyosa#@GLOBAL")[c] = (seed + c) % 3;
                auto a0 = GetMahjongWall().free_counts;
                uint64_t before = engine::RandomDrawCount();
                EXPECT_EQ(Call(kBuildComHands, {}), 0);
                EXPECT_LT(engine::RandomDrawCount() - before, 20000u);
                int favoured = Int("@M_com_yuusen@GLOBAL");
                ASSERT_TRUE(favoured >= 0 && favoured < players - 1);
                for (int c = 0; c < players - 1; ++c)
                    for (int kind : ComRow("@M_com_end#@GLOBAL", c)) ASSERT_TRUE(IsValidKind(kind)) << players << " " << seed;
                int reserved = 0;
                auto a1 = GetMahjongWall().free_counts;
                for (int k = 0; k < kKindCount; ++k) reserved += a0[k] - a1[k];
                int wanted = 0;
                for (int kind : ComRow("@M_com_end#@GLOBAL", favoured)) wanted += players != 3 || !(kind >= 2 && kind <= 8);
                EXPECT_EQ(reserved, wanted) << players << " " << seed;
                EXPECT_TRUE(mjtest::WallInvariantsHold());
                if (HasFailure()) return;
            }
        }
    }
    EXPECT_TRUE(Errors().empty());
}

}  // namespace
