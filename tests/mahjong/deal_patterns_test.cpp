// The pattern table: rows that name another row, rows derived by hand with
// scripted random values, properties over seeds and a sweep of every id
// through mj_build_com_hands.
#include <climits>
#include <functional>

#include "engine/config/settings_globals.h"
#include "mahjong/deal.h"
#include "tests/mahjong/com_fixture.h"

namespace {

using namespace mahjong;

constexpr uint32_t kBuildComHands = 0x269bda78;

// Returns a copy, so that the hand can still be compared after the next ResetDealScratch.
std::vector<int> Kinds() { auto& k = GetDealScratch().kinds; return {k.begin(), k.end()}; }
std::vector<int> Marks() { auto& m = GetDealScratch().marks; return {m.begin(), m.end()}; }
std::pair<int, int> Flags() { return {GetDealScratch().do_reach, GetDealScratch().do_naki}; }

class Patterns : public mjtest::ComTest {
protected:
    void SetUp() override {
        ComTest::SetUp();
        RegisterMahjongDealCommands();
        // Keeps the setting equal for the tests with scripted values; the sweep varies it by
        // itself.
        engine::SetNanido(0);
    }
    // Builds one hand from scripted random values and returns the number of draws. The order
    // matters: the hook changes the free counts after the reset, which would otherwise overwrite
    // them, and before the build reads them. No value may be left over, and the callers compare
    // the returned count with the length of their list, so together the two checks show that
    // exactly the listed values were drawn.
    int Build(int players, int id, std::vector<int> values, int place = 0, std::function<void()> before = {}) {
        ResetDealScratch(players, 0);
        if (before) before();
        Script(values);
        uint64_t start = engine::RandomDrawCount();
        EXPECT_TRUE(BuildPatternHand(id, place));
        EXPECT_EQ(engine::ScriptedRandomLeft(), 0u) << "pattern " << id;
        return static_cast<int>(engine::RandomDrawCount() - start);
    }
};

TEST_F(Patterns, RowsThatNameAnotherRowBuildTheSame) {
    int named = 0;
    for (int id = 1; id <= 135; ++id) {
        // A row with a builder of its own gives back its own id and is skipped; the others are
        // compared with the row they name.
        int n = PatternBuilderOf(id);
        if (n == id) continue;
        ++named;
        for (int players = 2; players <= 4; ++players) {
            for (uint32_t seed = 0; seed < 40; ++seed) {
                // Each run starts from the same seed and a fresh scratch. The number of draws is
                // part of the result, because a row that drew more or fewer values would shift
                // every random choice after it.
                auto run = [&](int which) {
                    engine::SeedRandom(seed);
                    ResetDealScratch(players, seed % 4);
                    uint64_t start = engine::RandomDrawCount();
                    BuildPatternHand(which, seed % 2);
                    return std::tuple{Kinds(), Marks(), Flags(), engine::RandomDrawCount() - start};
                };
                ASSERT_EQ(run(id), run(n)) << id << " as " << n;
            }
        }
    }
    // Shows that the comparison above really ran, and fails when a row starts or stops naming
    // another one.
    EXPECT_EQ(named, 24);
}

TEST_F(Patterns, Row5) {
    // The drawn kinds reappear in the hand in their order: 31 as the pair, 11 as a triplet, 14 and
    // 17 as the lowest kinds of two runs and 12 as the last triplet.
    EXPECT_EQ(Build(4, 5, {0, 0, 3, 1, 31, 11, 14, 1, 17, 0, 12}), 11);
    EXPECT_EQ(Kinds(), (std::vector<int>{31, 31, 11, 11, 11, 14, 15, 16, 17, 18, 19, 12, 12, 12}));
    EXPECT_EQ(Flags(), (std::pair{0, 1}));
    EXPECT_EQ(Build(4, 5, {1, 5, 1, 2, 7, 1, 11, 0, 31}), 9);
    EXPECT_EQ(Kinds(), (std::vector<int>{5, 5, 1, 2, 3, 7, 8, 9, 11, 12, 13, 31, 31, 31}));
    EXPECT_EQ(Flags(), (std::pair{1, 0}));
}

TEST_F(Patterns, Row14) {
    EXPECT_EQ(Build(4, 14, {5, 0, 1, 1, 33}), 5);
    EXPECT_EQ(Kinds(), (std::vector<int>{5, 5, 1, 2, 3, 12, 13, 14, 21, 22, 23, 33, 33, 33}));
    EXPECT_EQ(Marks(), (std::vector<int>{0, 0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 4, 4, 4}));
    EXPECT_EQ(Flags(), (std::pair{0, 1}));
    // 2m missing: all three draws are made again (7-8-9, shifted down).
    EXPECT_EQ(Build(4, 14, {5, 0, 1, 1, 1, 1, 1, 33}, 0, [] { GetDealScratch().free[2] = 0; }), 8);
    EXPECT_EQ(Kinds(), (std::vector<int>{5, 5, 7, 8, 9, 16, 17, 18, 27, 28, 29, 33, 33, 33}));
    // Three players: terminal runs of any suit, then an honour triplet.
    EXPECT_EQ(Build(3, 14, {31, 1, 11, 17, 21, 32}), 6);
    EXPECT_EQ(Kinds(), (std::vector<int>{31, 31, 11, 12, 13, 17, 18, 19, 21, 22, 23, 32, 32, 32}));
}

// Row 29 is checked by properties over many seeds, with the table size going round 2, 3 and 4.
// Rows 59 and 61 are checked slot by slot with scripted values.
TEST_F(Patterns, Rows29And59And61) {
    for (uint32_t seed = 0; seed < 400; ++seed) {
        engine::SeedRandom(seed);
        ResetDealScratch(2 + seed % 3, 0);
        BuildPatternHand(29, 0);
        auto k = Kinds();
        for (int s = 0; s < 8; ++s) {
            EXPECT_FALSE(k[s] < 10 || k[s] == 15 || k[s] == 19 || k[s] == 25 || k[s] == 27 || k[s] == 29 || k[s] == 37)
                << k[s];
        }
        // Slots 8 and 11 begin the last two groups of three, and only these kinds may stand there.
        for (int s : {8, 11}) EXPECT_TRUE(k[s] == 11 || k[s] == 12 || k[s] == 13 || k[s] == 14 || k[s] == 16 ||
                                          (k[s] >= 21 && k[s] <= 26)) << k[s];
        EXPECT_EQ(Flags(), (std::pair{0, 0}));
    }
    // The only draw is an index into the thirteen kinds and names the one that is doubled.
    // Counting from 0, index 12 is 37, so two of its four tiles are taken and two stay free.
    EXPECT_EQ(Build(4, 59, {12}), 1);
    EXPECT_EQ(Kinds(), (std::vector<int>{1, 9, 11, 19, 21, 29, 31, 32, 33, 34, 35, 36, 37, 37}));
    EXPECT_EQ(Marks(), std::vector<int>(14, 0));
    EXPECT_EQ(Flags(), (std::pair{0, 0}));
    EXPECT_EQ(GetDealScratch().free[37], 2);
    // 61, even: the pair drawn as 11 leaves too few for its triplet.
    EXPECT_EQ(Build(4, 61, {0, 11, 11, 31, 1, 4, 32}), 7);
    EXPECT_EQ(Kinds(), (std::vector<int>{11, 11, 31, 31, 31, 1, 2, 3, 4, 5, 6, 32, 32, 32}));
    EXPECT_EQ(Flags(), (std::pair{1, 1}));
    // With an odd first value the pair of 11 costs no draw and the triplet is drawn, so five
    // values lead to the same hand.
    EXPECT_EQ(Build(4, 61, {1, 31, 1, 4, 32}), 5);
    EXPECT_EQ(Kinds(), (std::vector<int>{11, 11, 31, 31, 31, 1, 2, 3, 4, 5, 6, 32, 32, 32}));
    // With three 11s still free the triplet is placed without a draw, and only the pair, here 5,
    // is drawn.
    EXPECT_EQ(Build(4, 61, {0, 5, 1, 4, 32}), 5);
    EXPECT_EQ(Kinds(), (std::vector<int>{5, 5, 11, 11, 11, 1, 2, 3, 4, 5, 6, 32, 32, 32}));
}

TEST_F(Patterns, Rows53And55) {
    // 53 odd: a seven with 3 free as the pair (7m refused when short).
    EXPECT_EQ(Build(4, 53, {1, 0, 1, 31, 1, 4, 32}, 0, [] { GetDealScratch().free[7] = 2; }), 7);
    EXPECT_EQ(Kinds(), (std::vector<int>{17, 17, 31, 31, 31, 1, 2, 3, 4, 5, 6, 32, 32, 32}));
    // The drawn 2 picks the third of 7, 17 and 27, this time for the triplet. In the build above 0
    // and 1 picked 7 and 17 for the pair.
    EXPECT_EQ(Build(4, 53, {0, 5, 2, 1, 11, 32}), 6);
    EXPECT_EQ(Kinds(), (std::vector<int>{5, 5, 27, 27, 27, 1, 2, 3, 11, 12, 13, 32, 32, 32}));
    // 55 odd: the white dragon pair on the first try, no draw.
    EXPECT_EQ(Build(4, 55, {1, 31, 1, 4, 32}), 5);
    EXPECT_EQ(Kinds(), (std::vector<int>{35, 35, 31, 31, 31, 1, 2, 3, 4, 5, 6, 32, 32, 32}));
    // 55 even: the pair took two whites, tries 1-9 fail without drawing,
    // then any kind.
    EXPECT_EQ(Build(4, 55, {0, 35, 35, 36, 1, 4, 32}), 7);
    EXPECT_EQ(Kinds(), (std::vector<int>{35, 35, 36, 36, 36, 1, 2, 3, 4, 5, 6, 32, 32, 32}));
}

// The same id builds another hand for another place. Place 0 gives sets of 35, 36 and 37 and draws
// only the rest; place 1 draws the pair 5 and the runs from 1, 11, 21 and 14.
TEST_F(Patterns, Row89ByPlace) {
    EXPECT_EQ(Build(4, 89, {1, 0, 0, 5, 1}, 0), 5);
    EXPECT_EQ(Kinds(), (std::vector<int>{35, 35, 36, 36, 36, 37, 37, 37, 5, 5, 5, 1, 2, 3}));
    EXPECT_EQ(Flags(), (std::pair{0, 1}));
    EXPECT_EQ(Build(4, 89, {0, 5, 1, 11, 21, 14, 1}, 1), 7);
    EXPECT_EQ(Kinds(), (std::vector<int>{5, 5, 1, 2, 3, 11, 12, 13, 21, 22, 23, 14, 15, 16}));
    EXPECT_EQ(Flags(), (std::pair{0, 1}));
}

TEST_F(Patterns, Rows92And97And123And125) {
    EXPECT_EQ(Build(4, 92, {2, 1, 31, 32, 33, 1, 4, 0, 1}), 9);
    EXPECT_EQ(Kinds(), (std::vector<int>{31, 31, 32, 32, 32, 33, 33, 33, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(Flags(), (std::pair{1, 0}));
    // Here the pair sits in the last two slots, after the sets, while the other hands of this test
    // begin with it. A check by slot number must not expect the pair in front.
    EXPECT_EQ(Build(4, 97, {1, 0, 11, 31}), 4);
    EXPECT_EQ(Kinds(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 31, 31}));
    EXPECT_EQ(Flags(), (std::pair{0, 1}));
    EXPECT_EQ(Build(3, 97, {0, 2, 31, 32, 33, 35, 36, 1, 0}), 9);
    EXPECT_EQ(Kinds(), (std::vector<int>{31, 31, 32, 32, 32, 33, 33, 33, 35, 35, 35, 36, 36, 36}));
    EXPECT_EQ(Flags(), (std::pair{0, 1}));
    EXPECT_EQ(Build(4, 123, {2, 5, 1, 3, 2, 22, 0}), 7);
    EXPECT_EQ(Kinds(), (std::vector<int>{5, 5, 15, 16, 17, 15, 16, 17, 2, 3, 4, 22, 23, 24}));
    EXPECT_EQ(Flags(), (std::pair{0, 0}));
    EXPECT_EQ(Build(4, 125, {999, 1, 7, 11, 9, 31}), 6);
    EXPECT_EQ(Kinds(), (std::vector<int>{1, 1, 7, 8, 9, 11, 12, 13, 9, 9, 9, 31, 31, 31}));
    EXPECT_EQ(Flags(), (std::pair{0, 1}));
}

TEST_F(Patterns, Row102NeverKeepsAWhiteDragon) {
    // The last five values, 31 32 33 34 36, make the hand that stays. The 35 and the 5 drawn
    // earlier belong to a target that was emptied again, so they are missing from the result.
    EXPECT_EQ(Build(4, 102, {1, 1, 0, 1, 35, 5, 1, 1, 4, 1, 6, 2, 31, 32, 33, 34, 36}), 17);
    EXPECT_EQ(Kinds(), (std::vector<int>{31, 31, 32, 32, 32, 33, 33, 33, 34, 34, 34, 36, 36, 36}));
    EXPECT_EQ(Flags(), (std::pair{0, 1}));
    EXPECT_EQ(GetDealScratch().free[35], 4);  // the emptied target gave its counts back
    EXPECT_EQ(GetDealScratch().free[5], 4);
    // The final pair took two of the four 31s.
    EXPECT_EQ(GetDealScratch().free[31], 2);
    // A target with an empty slot: only slots holding a kind give a count back.
    ResetDealScratch(4, 0);
    // The thirteen kinds are written into the target by hand without lowering the free counts.
    // Emptying that target therefore raises the counts above the table: three 35s go back although
    // none were taken, and as the final hand has no 35, its count ends at 4 + 3 = 7.
    std::array<int, kKindCount> preset{};
    const int kinds[13] = {35, 35, 35, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4};
    for (int s = 0; s < 13; ++s) {
        GetDealScratch().kinds[s] = kinds[s];
        ++preset[kinds[s]];
    }
    engine::SeedRandom(3);
    BuildPatternHand(102, 0);
    std::array<int, kKindCount> final_counts{};
    for (int k : Kinds()) {
        // Has to come before the count, since a slot still at -1 would index outside the array.
        ASSERT_TRUE(IsValidKind(k));
        ++final_counts[k];
    }
    for (int k = 0; k < kKindCount; ++k)
        EXPECT_EQ(GetDealScratch().free[k], DealCountTable(4)[k] + preset[k] - final_counts[k]) << k;
    for (uint32_t seed = 0; seed < 300; ++seed) {
        engine::SeedRandom(seed);
        ResetDealScratch(2 + seed % 3, 0);
        BuildPatternHand(102, 0);
        for (int k : Kinds()) EXPECT_NE(k, 35);
    }
}

TEST_F(Patterns, Row104) {
    EXPECT_EQ(Build(4, 104, {3, 31, 32, 1, 1}), 5);
    EXPECT_EQ(Kinds(), (std::vector<int>{31, 31, 32, 32, 32, 11, 12, 13, 17, 18, 19, 17, 18, 19}));
    EXPECT_EQ(Flags(), (std::pair{0, 0}));
    // With kind 1 used up the remaining sets cannot be placed. The builder gives up after 200
    // failed draws instead of looping forever: 3 + 200 = 203, with the pair and one triplet filled
    // and nine slots left at -1.
    std::vector<int> values = {2, 31, 32};
    values.insert(values.end(), 200, 0);
    EXPECT_EQ(Build(4, 104, values, 0, [] { GetDealScratch().free[1] = 0; }), 203);
    EXPECT_EQ(Kinds(), (std::vector<int>{31, 31, 32, 32, 32, -1, -1, -1, -1, -1, -1, -1, -1, -1}));
}

TEST_F(Patterns, FourteenKindsWhateverTheChoice) {
    // These ids must fill every slot at each table size; a hand given up halfway, as in Row104,
    // would fail here.
    for (int id : {61, 119, 120, 122}) {
        for (uint32_t seed = 0; seed < 500; ++seed) {
            engine::SeedRandom(seed);
            ResetDealScratch(2 + seed % 3, seed % 4);
            BuildPatternHand(id, 0);
            for (int k : Kinds()) ASSERT_TRUE(IsValidKind(k)) << id << " seed " << seed;
        }
    }
}

TEST_F(Patterns, SweepThroughTheCommand) {
    // The ids go well past 1 to 135 on both sides, down to the ends of int, because the command
    // takes whatever a script has stored as the level.
    std::vector<int> ids = {INT_MIN, INT_MAX};
    for (int id = -1; id <= 200; ++id) ids.push_back(id);
    int builds = 0;
    for (int players = 2; players <= 4; ++players) {
        for (int id : ids) {
            for (uint32_t seed = 0; seed < 3; ++seed) {
                // Mixes id, seed and table size into one number whose bits choose the other
                // settings, so every case can be repeated. The arithmetic is unsigned and wraps,
                // which keeps it defined for INT_MIN too.
                uint32_t mix = static_cast<uint32_t>(id) * 2654435761u + seed * 97 + players;
                NewWall(players, {}, mix);
                engine::SetNanido(static_cast<int>(mix % 5));
                Int("@InSuv@GLOBAL") = (mix >> 3) & 1;
                Array("@M_com_kaze#@GLOBAL")[0] = (mix >> 4) % 4;
                for (int c = 0; c < 3; ++c) {
                    Array("@com_lvl#@GLOBAL")[c] = id;
                    Array("@com_tuyosa#@GLOBAL")[c] = (mix >> (5 + c)) % 3;
                }
                // A copy from before the build; the drop from here to the counts taken afterwards
                // is the number of tiles reserved.
                auto a0 = GetMahjongWall().free_counts;
                engine::SeedRandom(mix);
                uint64_t before = engine::RandomDrawCount();
                EXPECT_EQ(Call(kBuildComHands, {}), 0);
                ++builds;
                // A generous limit that catches a builder whose retries run away.
                EXPECT_LT(engine::RandomDrawCount() - before, 200000u) << id;
                int favoured = Int("@M_com_yuusen@GLOBAL");
                for (int c = 0; c < players - 1; ++c) {
                    auto target = ComRow("@M_com_end#@GLOBAL", c);
                    int filled = 0;
                    std::array<int, kKindCount> n{};
                    for (int k : target) {
                        if (k == -1) continue;
                        ASSERT_TRUE(IsValidKind(k)) << id << " " << players;
                        ++filled;
                        ++n[k];
                    }
                    // A target is complete, or holds just the five tiles of a pair and a triplet
                    // when the builder gave up on the rest.
                    EXPECT_TRUE(filled == 14 || filled == 5) << id << " " << players << " " << filled;
                    if (players != 3) {
                        for (int k = 0; k < kKindCount; ++k) EXPECT_LE(n[k], 4) << id << " kind " << k;
                    }
                    // Tiles are reserved only for the favoured computer, so the counts are
                    // compared for that one alone.
                    if (c != favoured) continue;
                    int reserved = 0, wanted = 0;
                    auto a1 = GetMahjongWall().free_counts;
                    for (int k = 0; k < kKindCount; ++k) reserved += a0[k] - a1[k];
                    // A kind cannot be reserved more often than the table's tile set contains it.
                    // A target with three tiles of a kind that the set lacks adds 0, not 3.
                    for (int k = 0; k < kKindCount; ++k) wanted += std::min(n[k], TileSetFor(players)[k]);
                    EXPECT_EQ(reserved, wanted) << id << " " << players;
                    if (players != 3) {
                        // No kind occurs more than four times here, so every filled slot must have
                        // got its own tile.
                        EXPECT_EQ(reserved, filled) << id;
                    }
                }
                EXPECT_TRUE(mjtest::WallInvariantsHold());
                if (HasFailure()) return;
            }
        }
    }
    engine::SetNanido(0);
    // 204 ids, 3 seeds and 3 table sizes make 1836 builds.
    EXPECT_GT(builds, 1800);
    EXPECT_TRUE(Errors().empty());
}

}  // namespace
