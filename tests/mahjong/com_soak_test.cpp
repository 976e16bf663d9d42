// Many short hands for 2, 3 and 4 players: the computers' and the own
// player's commands in the order a game's script calls them, with targets
// from a table of complete hands. Nothing may break the wall's invariants.
#include <random>

#include "tests/mahjong/com_fixture.h"

namespace {

using namespace mahjong;

constexpr uint32_t kNewWall = 0xfaf17b1c, kDealMyHand = 0xf5e5be93, kCanReach = 0x2c18d5a9, kCanKan = 0xb758ac4e,
                   kCheckMyWin = 0x5c9761c5, kMyDraw = 0xd583668c, kComDraw = 0xf0fd9886,
                   kComDiscardSlot = 0x45e32ea6, kComDiscard = 0xbef4edfa, kComCompleteHand = 0x0d36e2a7,
                   kComShowHand = 0xbb9d7a7f, kCheckComWin = 0xaefc64da, kComTryPon = 0xca5c98f2,
                   kComTryChi = 0xfb7fb744, kBuildComHands = 0x269bda78;

// The two vectors run in parallel, one entry for each of the fourteen hand slots, so SetTarget can
// store them side by side.
struct Target {
    std::vector<int> kinds, marks;
};

// The marks follow the shape of the slots: 1, 2, 3 on three consecutive kinds, 4 on each tile of a
// triplet and 0 on a pair. In the first row 11 12 13 carry 1 2 3, the three 37s carry 4 4 4 and
// the two 5s carry 0 0. Seven pairs and the thirteen single kinds have no sets, so their marks are
// all 0.
const Target kTargets[] = {
    {{11, 12, 13, 37, 37, 37, 21, 22, 23, 24, 25, 26, 5, 5}, {1, 2, 3, 4, 4, 4, 1, 2, 3, 1, 2, 3, 0, 0}},
    {{1, 1, 11, 11, 19, 19, 21, 21, 31, 31, 35, 35, 37, 37}, std::vector<int>(14, 0)},
    {{1, 9, 11, 19, 21, 29, 31, 32, 33, 34, 35, 36, 37, 37}, std::vector<int>(14, 0)},
    {{31, 31, 31, 32, 32, 32, 33, 33, 33, 9, 9, 9, 19, 19}, {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 0, 0}},
    {{12, 13, 14, 15, 16, 17, 22, 23, 24, 26, 27, 28, 25, 25}, {1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 0, 0}},
    {{1, 2, 3, 7, 8, 9, 11, 11, 11, 29, 29, 29, 36, 36}, {1, 2, 3, 1, 2, 3, 4, 4, 4, 4, 4, 4, 0, 0}},
};

class ComSoak : public mjtest::ComTest {
protected:
    void SetUp() override {
        ComTest::SetUp();
        RegisterMahjongDealCommands();
    }
    // built: the targets come from mj_build_com_hands with random pattern
    // ids, else from the table of complete hands.
    void PlayHands(bool built);
};

void ComSoak::PlayHands(bool built) {
    // The test's own choices come from this generator and not from the engine's, which is seeded
    // apart with the number of players. Both seeds are fixed, so a failing hand comes back on the
    // next run.
    std::mt19937 rng(4711);
    auto below = [&](int n) { return static_cast<int>(rng() % n); };
    int calls = 0;
    // Commands go through this wrapper so that the wall is checked straight after each one. A
    // broken invariant is then reported with the id of the command that caused it, in hex as in
    // the constants above.
    auto call = [&](uint32_t id, std::vector<int> args) {
        int r = Call(id, args);
        ++calls;
        EXPECT_TRUE(mjtest::WallInvariantsHold()) << std::hex << id;
        return r;
    };
    for (int players = 2; players <= 4; ++players) {
        engine::SeedRandom(players);
        // A failed expectation does not end the current hand; the loop condition stops before the
        // next one, which keeps the output short.
        for (int hand = 0; hand < 1000 && !HasFailure(); ++hand) {
            int n = players - 1;
            Int("@M_maj_mode@GLOBAL") = players;
            call(kNewWall, {});
            Int("@M_com_yuusen@GLOBAL") = below(n);
            // All three computers are reset even when fewer play, so nothing from an earlier hand
            // stays in the rows of a seat that is empty now.
            for (int c = 0; c < 3; ++c) {
                const Target& t = kTargets[below(std::size(kTargets))];
                if (!built) SetTarget(c, t.kinds, t.marks);
                for (const char* row : {"@M_com_naki_flag#@GLOBAL", "@M_com_naki_flag2#@GLOBAL", "@M_com_endnaki2#@GLOBAL"})
                    for (int& m : ComRow(row, c)) m = 0;
                for (int& d : Sute(c)) d = -1;
                Array("@M_com_is_tenpai#@GLOBAL")[c] = 0;
                Array("@M_com_do_naki#@GLOBAL")[c] = below(3);
                Array("@com_luck#@GLOBAL")[c] = below(120);
                Array("@com_unluck#@GLOBAL")[c] = below(120);
                Array("@com_lvl#@GLOBAL")[c] = built ? below(141) : std::array{0, 6, 62, 5}[below(4)];
                Array("@com_tuyosa#@GLOBAL")[c] = below(3);
            }
            // The favoured computer's target is reserved in the wall.
            if (built) call(kBuildComHands, {});
            else
                for (int kind : ComRow("@M_com_end#@GLOBAL", Int("@M_com_yuusen@GLOBAL"))) ReserveWallTile(kind);
            // ReserveWallTile does not go through the wrapper, so the wall is checked here once
            // more before the deal.
            EXPECT_TRUE(mjtest::WallInvariantsHold());
            for (int& m : Array("@M_my_naki_flag#@GLOBAL")) m = 0;
            for (int& d : Array("@M_my_sute#@GLOBAL")) d = -1;
            Int("@M_my_is_reach@GLOBAL") = 0;
            Int("@M_my_luck@GLOBAL") = below(120);
            Int("@M_my_unluck@GLOBAL") = below(120);
            call(kDealMyHand, {});
            for (int c = 0; c < n; ++c) call(kComShowHand, {c});
            // Counts the discards of each seat and serves as the next index into its discard row.
            // Seat 3 is the own player at every table size, also when only one computer plays.
            int discards[4] = {};
            for (int round = 0; round < 2; ++round) {
                for (int c = 0; c < n; ++c) {
                    auto hand = ComRow("@M_com_pre_te#@GLOBAL", c);
                    int tile = call(kComDraw, {c});
                    hand[13] = tile < 0 ? kEmptySlot : tile;
                    call(kCheckComWin, {c});
                    // About one turn in six takes the other discard command, and only while the
                    // computer is not tenpai. A result of 1 sets the tenpai flag, and the rest of
                    // the turn, with the offers to the other computers, is skipped.
                    if (below(6) == 0 && !Array("@M_com_is_tenpai#@GLOBAL")[c]) {
                        if (call(kComDiscard, {c, tile}) == 1) Array("@M_com_is_tenpai#@GLOBAL")[c] = 1;
                        continue;
                    }
                    if (below(20) == 0) call(kComCompleteHand, {c});
                    int slot = call(kComDiscardSlot, {c});
                    EXPECT_TRUE(slot >= 0 && slot <= 13);
                    // The thrown tile is read before the drawn one from slot 13 moves into its
                    // place. With slot 4 the draw ends up in slot 4; with slot 13 the draw itself
                    // is thrown and the copy changes nothing.
                    int thrown = hand[slot];
                    if (discards[c] < 40) Sute(c)[discards[c]++] = thrown;
                    hand[slot] = hand[13];
                    hand[13] = kEmptySlot;
                    Int("@M_last_sute@GLOBAL") = thrown;
                    Int("@M_last_sute_pl@GLOBAL") = c;
                    // Each other computer is asked for a pon first and for a chi only when the pon
                    // returned 0. The loop goes on after a success, so several computers may
                    // answer the same discard.
                    for (int o = 0; o < n; ++o) {
                        if (o == c) continue;
                        if (!call(kComTryPon, {o})) call(kComTryChi, {o});
                    }
                }
                auto mine = Array("@M_my_pre_te#@GLOBAL");
                int tile = call(kMyDraw, {});
                mine[13] = tile < 0 ? kEmptySlot : tile;
                call(kCheckMyWin, {});
                call(kCanReach, {});
                call(kCanKan, {0});
                if (discards[3] < 40) Array("@M_my_sute#@GLOBAL")[discards[3]++] = mine[13];
                Int("@M_last_sute@GLOBAL") = mine[13];
                Int("@M_last_sute_pl@GLOBAL") = 3;
                mine[13] = kEmptySlot;
                for (int o = 0; o < n; ++o)
                    if (!call(kComTryPon, {o})) call(kComTryChi, {o});
            }
        }
    }
    // The message is evaluated only when the expectation fails, and then the list has a first
    // entry.
    EXPECT_TRUE(Errors().empty()) << Errors()[0];
    // A two-player hand makes at least 19 calls, 3 before the rounds and 8 in each of the two, so
    // complete runs pass this bound easily. It fails when the loops end early.
    EXPECT_GT(calls, 40000);
}

TEST_F(ComSoak, ThousandHandsForEachTableWithTargetsFromATable) { PlayHands(false); }
TEST_F(ComSoak, ThousandHandsForEachTableWithStackedTargets) { PlayHands(true); }

}  // namespace
