// The computer players' commands with scripted random values: every
// threshold at both sides, the candidates kept and returned, the discards,
// the calls and their layouts, and the refusals.
#include <climits>

#include "mahjong/com_players.h"
#include "mahjong/com_tables.h"
#include "tests/mahjong/com_fixture.h"

namespace {

using namespace mahjong;

// Runs the computer players' commands, and the own player's draw, by their ids against a wall with
// known top tiles and a script of random values. A test sets script variables, scripts the random
// values in the order the command asks for them, calls it, and checks the result, the values used,
// the rows written and the wall's counts. Computer c owns row c of 14 slots in the hand, target
// and flag arrays, so these rows are the state the commands share. A tile code is ten times its
// kind plus a copy number. NewWall comes before any reservation or scripting, because it rebuilds
// the wall.
constexpr uint32_t kMyDraw = 0xd583668c, kComDraw = 0xf0fd9886, kComDiscardSlot = 0x45e32ea6,
                   kComDiscard = 0xbef4edfa, kComCompleteHand = 0x0d36e2a7, kComShowHand = 0xbb9d7a7f,
                   kCheckComWin = 0xaefc64da, kComTryPon = 0xca5c98f2, kComTryChi = 0xfb7fb744;

class ComPlayers : public mjtest::ComTest {
protected:
    // A ready computer 0 whose tile target waits on 1m and 4m.
    void ReadyComputer() {
        // Thirteen tiles in slots 0 to 12: 2m 3m, two finished runs, a triplet of 1z and a pair of
        // 2z. Only 1m or 4m completes the open run, so codes 10, 40 and 41 win in the tests below.
        auto parsed = mjtest::ParseHand("23m456p789s11122z");
        std::copy(parsed.tiles.begin(), parsed.tiles.end(), ComRow("@M_com_end2#@GLOBAL", 0).begin());
        Array("@M_com_is_tenpai#@GLOBAL")[0] = 1;
        Array("@M_com_kaze#@GLOBAL")[0] = 1;
        Int("@O_is_tumo@GLOBAL") = 1;
    }
    // Takes the difference of a running counter, so values used earlier, such as those for
    // building the wall, do not count. It catches a command that asks for more or fewer values
    // even when its result is right.
    int Draws(auto body) {
        uint64_t before = engine::RandomDrawCount();
        body();
        return static_cast<int>(engine::RandomDrawCount() - before);
    }
};

// Three runs (1-2-3m, 4-5-6p, 7-8-9s), a triplet of 1z and a pair of 2z, as kinds rather than tile
// codes.
const std::vector<int> kTargetKinds = {1, 2, 3, 14, 15, 16, 27, 28, 29, 31, 31, 31, 32, 32};
// Parallel to the kinds: 1, 2 and 3 give the place in a run, 4 stands for a triplet and 0 for the
// pair. Kinds and marks have to be moved together.
const std::vector<int> kTargetMarks = {1, 2, 3, 1, 2, 3, 1, 2, 3, 4, 4, 4, 0, 0};

TEST_F(ComPlayers, NotReadyDrawKeepsTheLeastRelatedTile) {
    NewWall(4, {310, 50, 290, 370});
    SetTarget(0, kTargetKinds, kTargetMarks);
    // Scores 90, 6, 10, 1 (+ rand mod 4 = 0): the red dragon stays drawn, the
    // others go back in draw order, each to the top (rand 0).
    Script({0, 0, 0, 0, 0, 0, 0});
    // Seven values: one for the score of each of the four candidates, then one position for each
    // of the three tiles put back.
    int draws = Draws([&] { EXPECT_EQ(Call(kComDraw, {0}), 370); });
    EXPECT_EQ(draws, 7);
    EXPECT_TRUE(mjtest::WallInvariantsHold());
    // Four tiles taken and three returned leave the position at 4 - 3 = 1.
    EXPECT_EQ(GetMahjongWall().position, 1);
    // Each returned tile lands on top of the one before, so they come out in reverse: 1z, 5m, 9s
    // went back, and 9s, 5m, 1z are drawn.
    EXPECT_EQ(DrawWallTile(), 290);
    EXPECT_EQ(DrawWallTile(), 50);
    EXPECT_EQ(DrawWallTile(), 310);

    // The computer's last three discards count: three red dragons make it
    // related, and 5m is kept; the older discard does not count.
    NewWall(4, {310, 50, 290, 370});
    auto sute = Sute(0);
    // -1 marks the end of the discards, so the last three are 371, 372 and 373.
    sute[0] = 31; sute[1] = 371; sute[2] = 372; sute[3] = 373; sute[4] = -1;
    Script({0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(Call(kComDraw, {0}), 50);

    // Equal scores keep the first.
    sute[0] = -1;
    // Both dragons score alike and lie lowest. Only a strictly lower score replaces the tile held
    // so far, so 371 stays.
    NewWall(4, {371, 370, 310, 311});
    Script({0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(Call(kComDraw, {0}), 371);
}

TEST_F(ComPlayers, ThreePlayersScoreTheFirstSuitApart) {
    // The dragon lies before the 9m on purpose of the tie: an equal score returns 370, a lower one
    // 90, which tells the two player counts apart.
    NewWall(3, {370, 90, 310, 290});
    // The target holds no tile of the first suit, so the count in the three-player formula is 0
    // and the 9m scores -3.
    SetTarget(0, {31, 31, 31, 32, 32, 27, 28, 29, 14, 15, 16, 17, 18, 19}, std::vector<int>(14, 0));
    Script({0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(Call(kComDraw, {0}), 90);  // 15 x 0 - 3 beats the dragon's 1
    NewWall(4, {370, 90, 310, 290});
    Script({0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(Call(kComDraw, {0}), 370);  // four players: 1 and 1, the first kept
}

TEST_F(ComPlayers, ReadyDrawThresholds) {
    ReadyComputer();
    // The first value passes if 4 x unluck is below it, the second if 4 x luck is not below it,
    // both taken mod 400. With unluck 99, 397 passes (396 < 397) and 396 does not; with luck 99,
    // 396 passes and 397 does not. A failure at either step means a plain draw, which uses no
    // random value. Five values are the two tests and three tiles put back.
    struct Row {
        int unluck, luck;
        std::vector<int> script;
        int draws;
        bool evaluated;
    } rows[] = {
        {100, 0, {399}, 1, false},    // 400 is never below rand mod 400
        {99, 0, {397, 5}, 2, false},  // lucky, but 0 < 5: a plain draw
        {99, 0, {396}, 1, false},
        {99, 0, {397, 0, 0, 0, 0}, 5, true},  // luck 0 and rand mod 400 = 0: candidates
        {0, 100, {1, 399, 0, 0, 0}, 5, true},  // luck 100 always evaluates
        {0, 99, {1, 396, 0, 0, 0}, 5, true},
        {0, 99, {1, 397}, 2, false},
    };
    for (const Row& r : rows) {
        // 9p does not win, both 4m do, the dragon does not. A plain draw gives 190, and the
        // evaluated one 40 rather than the equally good 41.
        NewWall(4, {190, 40, 41, 370});
        Array("@com_unluck#@GLOBAL")[0] = r.unluck;
        Array("@com_luck#@GLOBAL")[0] = r.luck;
        Script(r.script);
        int tile = 0;
        int draws = Draws([&] { tile = Call(kComDraw, {0}); });
        EXPECT_EQ(draws, r.draws) << r.unluck << " " << r.luck;
        // The lucky draw takes the first winning candidate.
        EXPECT_EQ(tile, r.evaluated ? 40 : 190);
        EXPECT_TRUE(mjtest::WallInvariantsHold());
        if (r.evaluated) {
            // The three others went back as 190, 41, 370, so they are drawn in the opposite order.
            EXPECT_EQ(DrawWallTile(), 370);
            EXPECT_EQ(DrawWallTile(), 41);
            EXPECT_EQ(DrawWallTile(), 190);
            EXPECT_EQ(ComRow("@M_com_pre_te#@GLOBAL", 0)[13], kEmptySlot);
        }
    }
    // No candidate wins: all four go back and a plain draw follows.
    NewWall(4, {190, 370, 20, 210});
    Array("@com_unluck#@GLOBAL")[0] = 0;
    Array("@com_luck#@GLOBAL")[0] = 100;
    // 1 and 0 pass the two luck tests, and the remaining four values put the candidates back on
    // top. The last one returned, 210, is then what the plain draw finds.
    Script({1, 0, 0, 0, 0, 0});
    EXPECT_EQ(Call(kComDraw, {0}), 210);
    EXPECT_TRUE(mjtest::WallInvariantsHold());
}

TEST_F(ComPlayers, DiscardSlotBands) {
    struct Row {
        // The discard counts stand in pairs on both sides of each border: 3 and 4, 6 and 7, 13 and
        // 14, 17 and 18.
        int discards, band;
    } rows[] = {{0, 100}, {3, 100}, {4, 70}, {6, 70}, {7, 55}, {13, 55}, {14, 40}, {17, 40}, {18, 30}, {40, 30}};
    for (const Row& r : rows) {
        auto sute = Sute(2);
        for (int i = 0; i < 40; ++i) sute[i] = i < r.discards ? 11 : -1;
        // band - 1 is the highest first value that still picks a slot by chance; the second value
        // then chooses it, 20 mod 13 = 7.
        Script({r.band - 1, 20});
        EXPECT_EQ(Call(kComDiscardSlot, {2}), 7) << r.discards;
        // At the band itself the answer is slot 13, the tile just drawn. A band of 100 has no such
        // value to try.
        if (r.band < 100) {
            Script({r.band, 20});
            EXPECT_EQ(Call(kComDiscardSlot, {2}), 13) << r.discards;
        }
    }
}

TEST_F(ComPlayers, DiscardTriesTwoSlots) {
    NewWall(4, {}, 9);
    SetTarget(0, kTargetKinds, kTargetMarks);
    // Slot 12 (2z) leaves a single wait on the tile given: -9; slot 0 (1m)
    // leaves 1m and 4m: 2. The 1m goes back to the top of the wall.
    Script({12, 0, 0});
    EXPECT_EQ(Call(kComDiscard, {0, 320}), 1);
    EXPECT_EQ(engine::ScriptedRandomLeft(), 0u);
    auto hand = V(ComRow("@M_com_pre_te#@GLOBAL", 0));
    auto tiles = V(ComRow("@M_com_end2#@GLOBAL", 0));
    EXPECT_EQ(hand, tiles);
    // The 2z of target slot 13 moves into the slot that was given up, which leaves 13 empty. The
    // slots between keep their kinds.
    EXPECT_EQ(KindOf(hand[0]), 32);
    EXPECT_EQ(hand[13], kEmptySlot);
    for (int s = 1; s < 13; ++s) EXPECT_EQ(KindOf(hand[s]), kTargetKinds[s]);
    // The whole target of 14 tiles was taken from the wall and one went back.
    EXPECT_EQ(GetMahjongWall().position, 13);
    EXPECT_TRUE(mjtest::WallInvariantsHold());
    EXPECT_EQ(KindOf(DrawWallTile()), 1);

    // Pattern 6 gives up slot 13, pattern 62 the first concealed target
    // slot; neither draws nor puts a tile back.
    for (int pattern : {6, 62}) {
        NewWall(4, {}, 9);
        Array("@com_lvl#@GLOBAL")[0] = pattern;
        Script({});
        uint64_t before = engine::RandomDrawCount();
        EXPECT_EQ(Call(kComDiscard, {0, 320}), 1);
        // With nothing scripted, an unwanted request would get an ordinary random number and go
        // unnoticed, so the counter is compared.
        EXPECT_EQ(engine::RandomDrawCount(), before);
        hand = V(ComRow("@M_com_pre_te#@GLOBAL", 0));
        EXPECT_EQ(hand[13], kEmptySlot);
        EXPECT_EQ(KindOf(hand[12]), 32);
        // Nothing is returned here, so the position stays at 14 instead of 13.
        EXPECT_EQ(GetMahjongWall().position, 14);
        EXPECT_TRUE(mjtest::WallInvariantsHold());
    }
    // Pattern 62 with no concealed target slot below 13 gives up slot 13.
    NewWall(4, {}, 9);
    // Slot 12 now carries a mark, so only slot 13 is left unmarked.
    SetTarget(0, kTargetKinds, {1, 2, 3, 1, 2, 3, 1, 2, 3, 4, 4, 4, 4, 0});
    EXPECT_EQ(Call(kComDiscard, {0, 320}), 1);
    EXPECT_EQ(KindOf(ComRow("@M_com_pre_te#@GLOBAL", 0)[12]), 32);
    // A target the wall cannot complete.
    NewWall(4, {}, 9);
    // No tile of kind 38 exists. The command fails as a whole: the position of 0 below means that
    // no tile taken on the way stays drawn.
    ComRow("@M_com_end#@GLOBAL", 0)[5] = 38;
    EXPECT_EQ(Call(kComDiscard, {0, 320}), 0);
    EXPECT_EQ(GetMahjongWall().position, 0);
}

TEST_F(ComPlayers, ShowAndCompleteTheTarget) {
    NewWall(4, {}, 4);
    SetTarget(1, kTargetKinds, kTargetMarks);
    ComRow("@M_com_end#@GLOBAL", 1)[13] = -1;  // a target slot left empty
    // A nonzero flag makes slot 0 part of a meld. 777 is no tile code, so it can only survive if
    // the slot is skipped.
    ComRow("@M_com_naki_flag#@GLOBAL", 1)[0] = 1;
    ComRow("@M_com_pre_te#@GLOBAL", 1)[0] = 777;  // a melded slot keeps its tile
    EXPECT_EQ(Call(kComShowHand, {1}), 0);
    auto hand = V(ComRow("@M_com_pre_te#@GLOBAL", 1));
    EXPECT_EQ(hand[0], 777);
    // Showing writes kind x 10, the first copy of the kind, without drawing: 2 becomes 20 and 32
    // becomes 320.
    EXPECT_EQ(hand[1], 20);
    EXPECT_EQ(hand[12], 320);
    EXPECT_EQ(hand[13], kEmptySlot);
    EXPECT_EQ(Call(kComCompleteHand, {1}), 0);  // the empty slot can never be drawn
    ComRow("@M_com_end#@GLOBAL", 1)[13] = 32;
    EXPECT_EQ(Call(kComCompleteHand, {1}), 1);
    hand = V(ComRow("@M_com_pre_te#@GLOBAL", 1));
    for (int s = 1; s < 14; ++s) EXPECT_EQ(KindOf(hand[s]), ComRow("@M_com_end#@GLOBAL", 1)[s]);
    // Slot 0 is melded, so 13 tiles are needed. The count also shows that the failed attempt
    // before left no tile drawn.
    EXPECT_EQ(GetMahjongWall().position, 13);
    EXPECT_TRUE(mjtest::WallInvariantsHold());
}

// Computer c's target: a 5m pair, a 1-2-3p run, a red dragon triplet, two
// runs of the third suit.
const std::vector<int> kCallKinds = {5, 5, 11, 12, 13, 37, 37, 37, 21, 22, 23, 24, 25, 26};
// The unmarked pair comes first, so each set that can be called lies behind it and has to be moved
// to the front.
const std::vector<int> kCallMarks = {0, 0, 1, 2, 3, 4, 4, 4, 1, 2, 3, 1, 2, 3};

class ComCalls : public ComPlayers {
protected:
    // Sets up a complete starting point, since a successful call rewrites the target, the flags
    // and the wall. The progress counter starts at 5. The discards are not reset; a test that
    // fills them has to empty them itself.
    void Prepare(int players, int c, int policy, int favoured, int discard, int discarder) {
        NewWall(players, {}, 2);
        SetTarget(c, kCallKinds, kCallMarks);
        for (const char* name : {"@M_com_naki_flag#@GLOBAL", "@M_com_naki_flag2#@GLOBAL", "@M_com_endnaki2#@GLOBAL"})
            for (int& m : ComRow(name, c)) m = 0;
        Array("@M_com_te_susunda#@GLOBAL")[c] = 5;
        Array("@M_com_is_tenpai#@GLOBAL")[c] = 0;
        Array("@M_com_do_naki#@GLOBAL")[c] = policy;
        Int("@M_com_yuusen@GLOBAL") = favoured;
        Int("@M_last_sute@GLOBAL") = discard;
        Int("@M_last_sute_pl@GLOBAL") = discarder;
    }
    int Try(uint32_t id, int c, std::vector<int> script) {
        Script(script);
        uint64_t before = engine::RandomDrawCount();
        int result = Call(id, {c});
        // The script has to be used up exactly: a value left over or one too many means the
        // command took another branch.
        EXPECT_EQ(engine::RandomDrawCount() - before, script.size()) << "draws";
        EXPECT_TRUE(mjtest::WallInvariantsHold());
        return result;
    }
};

TEST_F(ComCalls, Pon) {
    // The one scripted value moves the counter: odd takes it from 5 to 6, even leaves it. Rows
    // with an empty script are refused before that. called_slot shows where the discard came from
    // as seen by computer 1: 0 for the left, 1 for the opposite, 2 for the right. Player 3, the
    // own player, sits opposite with four or two players but on the right with three.
    struct Row {
        const char* name;
        int players, discarder, policy, favoured, discard;
        std::vector<int> script;
        int want, progress, called_slot;
    } rows[] = {
        {"policy 0 leaves the counter", 4, 0, 0, 2, 370, {}, 0, 5, -1},
        {"odd draw advances, from the left", 4, 0, 1, 2, 370, {1}, 1, 6, 0},
        {"from the right", 4, 2, 1, 2, 370, {2}, 1, 5, 2},
        {"from the opposite, favoured", 4, 3, 2, 1, 370, {2}, 1, 5, 1},
        {"three players, from the own player", 3, 3, 1, 2, 370, {2}, 1, 5, 2},
        {"three players, from computer 0", 3, 0, 1, 2, 370, {2}, 1, 5, 0},
        {"two players", 2, 3, 1, 2, 370, {2}, 1, 5, 1},
        {"no such set in the target", 4, 0, 1, 2, 360, {}, 0, 5, -1},
        {"a run is no pon", 4, 0, 1, 2, 120, {}, 0, 5, -1},
        {"not a tile", 4, 0, 1, 2, 3000, {}, 0, 5, -1},
        {"discarder out of range: no mark", 4, 7, 1, 2, 370, {2}, 1, 5, -1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Prepare(r.players, 1, r.policy, r.favoured, r.discard, r.discarder);
        EXPECT_EQ(Try(kComTryPon, 1, r.script), r.want);
        EXPECT_EQ(Array("@M_com_te_susunda#@GLOBAL")[1], r.progress);
        if (r.want == 0) continue;
        auto hand = V(ComRow("@M_com_pre_te#@GLOBAL", 1));
        // The discard goes into slot 0 whoever threw it; the other two tiles come from the wall.
        // The origin is kept only in the called flags checked below.
        EXPECT_EQ(hand[0], 370);
        EXPECT_EQ(KindOf(hand[1]), 37);
        EXPECT_EQ(KindOf(hand[2]), 37);
        EXPECT_EQ(V(ComRow("@M_com_naki_flag#@GLOBAL", 1)), (std::vector<int>{4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
        // The triplet moves from slots 5 to 7 to the front, the five entries before it shift right
        // by three, and those from slot 8 on stay.
        EXPECT_EQ(V(ComRow("@M_com_end#@GLOBAL", 1)),
                  (std::vector<int>{37, 37, 37, 5, 5, 11, 12, 13, 21, 22, 23, 24, 25, 26}));
        EXPECT_EQ(V(ComRow("@M_com_endnaki#@GLOBAL", 1)),
                  (std::vector<int>{4, 4, 4, 0, 0, 1, 2, 3, 1, 2, 3, 1, 2, 3}));
        auto tiles = V(ComRow("@M_com_end2#@GLOBAL", 1));
        EXPECT_TRUE(std::equal(hand.begin(), hand.begin() + 3, tiles.begin()));
        EXPECT_EQ(V(ComRow("@M_com_endnaki2#@GLOBAL", 1)).at(2), 4);
        std::vector<int> called(14, 0);
        if (r.called_slot >= 0) called[r.called_slot] = 1;
        EXPECT_EQ(V(ComRow("@M_com_naki_flag2#@GLOBAL", 1)), called);
    }
}

TEST_F(ComCalls, PonRefusals) {
    Prepare(4, 1, 1, 2, 370, 0);
    // Slots 0 to 11 hold four sets of three, so a flag in slot 11 means there is no room for
    // another meld.
    ComRow("@M_com_naki_flag#@GLOBAL", 1)[11] = 1;  // four melds
    EXPECT_EQ(Try(kComTryPon, 1, {}), 0);
    Prepare(4, 1, 1, 2, 370, 0);
    Array("@M_com_is_tenpai#@GLOBAL")[1] = 1;
    EXPECT_EQ(Try(kComTryPon, 1, {}), 0);
    Prepare(4, 1, 1, 2, 370, 0);
    Sute(1)[0] = 373;  // it threw the kind away itself
    EXPECT_EQ(Try(kComTryPon, 1, {}), 0);
    // Prepare leaves the discards alone, so without this line the next calls would be refused for
    // the same reason.
    Sute(1)[0] = -1;
    // Too few free after the counter moved; the favoured one counts
    // reserved tiles as well.
    Prepare(4, 1, 1, 2, 370, 0);
    // One free dragon of four is left, and a pon needs two from the wall. The counter has already
    // moved by then, from 5 to 6.
    for (int i = 0; i < 3; ++i) ReserveWallTile(37);
    EXPECT_EQ(Try(kComTryPon, 1, {1}), 0);
    EXPECT_EQ(Array("@M_com_te_susunda#@GLOBAL")[1], 6);
    // Computer 1 is now the favoured one, so the three reserved dragons count too and the same
    // call succeeds.
    Int("@M_com_yuusen@GLOBAL") = 1;
    EXPECT_EQ(Try(kComTryPon, 1, {2}), 1);
    // A fourth meld ends the counter.
    Prepare(4, 1, 1, 2, 370, 0);
    // Three melded runs fill slots 0 to 8 and the triplet already stands at 9. The scripted 2 is
    // even, so the jump of the counter from 5 to 15 comes from the fourth meld alone.
    SetTarget(1, {11, 12, 13, 14, 15, 16, 17, 18, 19, 37, 37, 37, 5, 5}, {1, 2, 3, 1, 2, 3, 1, 2, 3, 4, 4, 4, 0, 0});
    for (int s = 0; s < 9; ++s) ComRow("@M_com_naki_flag#@GLOBAL", 1)[s] = 1 + s % 3;
    EXPECT_EQ(Try(kComTryPon, 1, {2}), 1);
    EXPECT_EQ(Array("@M_com_te_susunda#@GLOBAL")[1], 15);
}

TEST_F(ComCalls, Chi) {
    // The first value moves the counter as for a pon. The second decides the call: policy 2
    // accepts an even value, policy 1 one that is 0 mod 4, so 4 and 8 pass and 5 does not. Without
    // a matching run or with policy 0 neither value is asked for.
    struct Row {
        const char* name;
        int policy, discard;
        std::vector<int> script;
        int want, progress;
        std::vector<int> target;  // after
        int called_slot;
    } rows[] = {
        {"middle tile, eager, even draw", 2, 120, {1, 0}, 1, 6, {11, 12, 13, 5, 5, 37, 37, 37, 21, 22, 23, 24, 25, 26}, 1},
        {"eager, odd draw", 2, 120, {0, 1}, 0, 5, {}, -1},
        {"policy 1, rand mod 4 = 0", 1, 120, {0, 4}, 1, 5, {11, 12, 13, 5, 5, 37, 37, 37, 21, 22, 23, 24, 25, 26}, 1},
        {"policy 1, rand mod 4 = 1", 1, 120, {0, 5}, 0, 5, {}, -1},
        {"policy 7 acts as 1", 7, 120, {0, 8}, 1, 5, {11, 12, 13, 5, 5, 37, 37, 37, 21, 22, 23, 24, 25, 26}, 1},
        {"policy 0", 0, 120, {}, 0, 5, {}, -1},
        {"last tile of a run", 1, 230, {0, 0}, 1, 5, {21, 22, 23, 5, 5, 11, 12, 13, 37, 37, 37, 24, 25, 26}, 2},
        {"first tile of a run", 1, 240, {0, 0}, 1, 5, {24, 25, 26, 5, 5, 11, 12, 13, 37, 37, 37, 21, 22, 23}, 0},
        {"middle of the later run", 1, 250, {0, 0}, 1, 5, {24, 25, 26, 5, 5, 11, 12, 13, 37, 37, 37, 21, 22, 23}, 1},
        {"a triplet is no chi", 1, 370, {}, 0, 5, {}, -1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Prepare(4, 0, r.policy, 2, r.discard, 3);
        EXPECT_EQ(Try(kComTryChi, 0, r.script), r.want);
        EXPECT_EQ(Array("@M_com_te_susunda#@GLOBAL")[0], r.progress);
        if (r.want == 0) continue;
        EXPECT_EQ(V(ComRow("@M_com_end#@GLOBAL", 0)), r.target);
        auto hand = V(ComRow("@M_com_pre_te#@GLOBAL", 0));
        // Unlike a pon, the run is laid out in rising order and the discard takes its own place:
        // 230, the last of 1-2-3s, ends in slot 2.
        for (int s = 0; s < 3; ++s) EXPECT_EQ(KindOf(hand[s]), r.target[s]);
        EXPECT_EQ(hand[r.called_slot], r.discard);
        std::vector<int> called(14, 0);
        called[r.called_slot] = 1;
        EXPECT_EQ(V(ComRow("@M_com_naki_flag2#@GLOBAL", 0)), called);
        EXPECT_EQ(V(ComRow("@M_com_naki_flag#@GLOBAL", 0)), (std::vector<int>{1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
        auto tiles = V(ComRow("@M_com_end2#@GLOBAL", 0));
        EXPECT_TRUE(std::equal(hand.begin(), hand.begin() + 3, tiles.begin()));
        EXPECT_EQ(V(ComRow("@M_com_endnaki2#@GLOBAL", 0)).at(1), 2);
    }
}

TEST_F(ComCalls, ChiPrefersTheMiddleAndNeedsTheOtherTwo) {
    Prepare(4, 0, 1, 2, 220, 3);
    // 2s occurs twice: in slot 2 as the first of 2-3-4s and in slot 6 as the middle of 1-2-3s. The
    // later place wins because it is a middle one.
    SetTarget(0, {5, 5, 22, 23, 24, 21, 22, 23, 11, 12, 13, 37, 37, 37}, {0, 0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 4, 4, 4});
    EXPECT_EQ(Try(kComTryChi, 0, {0, 0}), 1);
    EXPECT_EQ(V(ComRow("@M_com_end#@GLOBAL", 0)), (std::vector<int>{21, 22, 23, 5, 5, 22, 23, 24, 11, 12, 13, 37, 37, 37}));
    Prepare(4, 0, 1, 2, 120, 3);
    // With every 1p reserved, none is free to complete 1-2-3p. The refusal comes after the first
    // value, so the second is not used.
    for (int i = 0; i < 4; ++i) ReserveWallTile(11);
    EXPECT_EQ(Try(kComTryChi, 0, {1}), 0);  // the counter moved, then 1p is missing
    EXPECT_EQ(Array("@M_com_te_susunda#@GLOBAL")[0], 6);
    Int("@M_com_yuusen@GLOBAL") = 0;  // the favoured one takes reserved tiles
    EXPECT_EQ(Try(kComTryChi, 0, {0, 0}), 1);
}

TEST_F(ComCalls, MoveMeldTilesFromEachPlace) {
    for (int from = 0; from <= 13; ++from) {
        for (int to = 0; to <= 13; ++to) {
            std::vector<int> kinds(14), marks(14);
            // Every slot holds its own index, so the result tells where each entry came from.
            for (int i = 0; i < 14; ++i) kinds[i] = marks[i] = i;
            SetTarget(2, kinds, marks);
            // MoveMeldTiles works on the loaded state, not on the variables; without the store
            // ComRow would still show the old rows.
            LoadMahjongState();
            MoveMeldTiles(GetMahjongState(), 2, to, from);
            StoreMahjongState();
            std::vector<int> want = kinds;
            // Three entries move, so 11 is the last valid start (11 + 2 = 13). With to = 0 and
            // from = 5 the row begins 5, 6, 7, 0, 1, 2, 3, 4. A move to a later slot or from 12 or
            // 13 changes nothing.
            if (to <= from && from <= 11) std::rotate(want.begin() + to, want.begin() + from, want.begin() + from + 3);
            EXPECT_EQ(V(ComRow("@M_com_end#@GLOBAL", 2)), want) << to << " " << from;
            EXPECT_EQ(V(ComRow("@M_com_endnaki#@GLOBAL", 2)), want) << to << " " << from;
        }
    }
}

TEST_F(ComPlayers, OwnDrawLuck) {
    auto setup = [&](std::vector<int> top, int luck, int unluck) {
        NewWall(4, top);
        auto parsed = mjtest::ParseHand("23m456p789s11122z");
        std::copy(parsed.tiles.begin(), parsed.tiles.end(), Array("@M_my_pre_te#@GLOBAL").begin());
        Int("@M_my_kaze@GLOBAL") = 1;
        Int("@O_is_tumo@GLOBAL") = 1;
        Int("@M_my_luck@GLOBAL") = luck;
        Int("@M_my_unluck@GLOBAL") = unluck;
    };
    const std::vector<int> top = {190, 10, 210, 40, 370};
    setup(top, 115, 0);
    // 459 is below 4 x 115 = 460, so the good-luck draw takes five candidates. The other four
    // values put back the tiles not chosen.
    Script({459, 0, 0, 0, 0});
    EXPECT_EQ(Call(kMyDraw, {}), 10);  // the first winning candidate
    EXPECT_EQ(engine::ScriptedRandomLeft(), 0u);
    EXPECT_TRUE(mjtest::WallInvariantsHold());
    // 190, 210, 40 and 370 went back in that order, each on top.
    for (int t : {370, 40, 210, 190}) EXPECT_EQ(DrawWallTile(), t);
    EXPECT_EQ(Array("@M_my_pre_te#@GLOBAL")[13], kEmptySlot);

    setup(top, 114, 0);
    // After good luck fails, the second value tests bad luck; with unluck 0 the limit is 0, and 0
    // is not below it.
    Script({456, 0});
    EXPECT_EQ(Call(kMyDraw, {}), 190);  // 456 is not below 456: a plain draw
    EXPECT_EQ(engine::ScriptedRandomLeft(), 0u);
    setup(top, 114, 0);
    Script({455, 0, 0, 0, 0});
    EXPECT_EQ(Call(kMyDraw, {}), 10);

    // Bad luck: the lowest score (1s, 2; before 9p, 2), first on a tie.
    setup({10, 210, 190, 40, 370}, 0, 115);
    // Good luck fails first (0 is not below 0), then 459 is below 460 for bad luck. 1m and 4m
    // would win and score above 1000, so the tie at 2 between 1s and 9p decides.
    Script({0, 459, 0, 0, 0, 0});
    EXPECT_EQ(Call(kMyDraw, {}), 210);
    EXPECT_EQ(engine::ScriptedRandomLeft(), 0u);
    setup({10, 210, 190, 40, 370}, 0, 114);
    Script({0, 456});
    EXPECT_EQ(Call(kMyDraw, {}), 10);

    // A tile held in own slot 13 stays there.
    setup(top, 115, 0);
    Array("@M_my_pre_te#@GLOBAL")[13] = 330;
    Script({459, 0, 0, 0, 0});
    Call(kMyDraw, {});
    EXPECT_EQ(Array("@M_my_pre_te#@GLOBAL")[13], 330);
}

TEST_F(ComPlayers, ScoresForTheOwnDraw) {
    LoadMahjongState();
    TMahjongState& s = GetMahjongState();
    auto parsed = mjtest::ParseHand("23m456p789s11122z");
    s.my_pre_te = parsed.tiles;
    // Counts by kind, passed along with the hand. Both have to describe the same tiles, so they
    // are rebuilt when the hand changes below. The limit of 380 keeps the empty slot out of the
    // array.
    std::array<int, kKindCount> c{};
    for (int code : s.my_pre_te)
        if (code < 380) ++c[code / 10];
    EXPECT_EQ(ScoreTileForMe(s, c, 190), 2);   // c[16] + the odd 5p
    EXPECT_EQ(ScoreTileForMe(s, c, 210), 2);   // the odd 7s and 9s
    EXPECT_EQ(ScoreTileForMe(s, c, 370), 3);   // 1z, 2z and 9s held
    EXPECT_EQ(ScoreTileForMe(s, c, 310), 18);  // 5 x 3 + 3
    // 5s: 2 c[4s] + 2 c[6s] + 2 c[7s] + c[8s] + the odd 7s and 9s = 5
    EXPECT_EQ(ScoreTileForMe(s, c, 250), 5);
    // 1m on 2m 3m: 2 + 2 + nothing odd but... it wins: 1000 + points
    s.is_tumo = 1;
    s.my_kaze = 1;
    EXPECT_GT(ScoreTileForMe(s, c, 10), 1000);
    // The gap bonus: 5p missing between 4p and 6p.
    s.my_pre_te = mjtest::ParseHand("23m46p789s11122z").tiles;
    c.fill(0);
    for (int code : s.my_pre_te)
        if (code < 380) ++c[code / 10];
    // 2 c[4p] + 2 c[6p] + c[7p]=0 ... + 5 (gap) + odd: none in p
    EXPECT_EQ(ScoreTileForMe(s, c, 150), 2 + 2 + 5);
}

TEST_F(ComPlayers, AWallNearlyEmpty) {
    ReadyComputer();
    SetTarget(1, kTargetKinds, kTargetMarks);
    Int("@M_my_luck@GLOBAL") = 115;
    for (int left = 0; left <= 3; ++left) {
        for (int which = 0; which < 3; ++which) {
            NewWall(4, {}, 5 + left);
            // Two reserved tiles stay behind the free ones and are never drawn.
            ReserveWallTile(31);
            ReserveWallTile(32);
            while (GetMahjongWall().size - GetMahjongWall().position > left + 2) DrawWallTile();
            // Favours the draws that compare several candidates, the ones that want more tiles
            // than the wall still has.
            Array("@com_luck#@GLOBAL")[0] = 100;
            Array("@com_unluck#@GLOBAL")[0] = 0;
            // 0 is the ready computer, 1 the one with a target not yet reached, 2 the own player.
            int tile = which == 0 ? Call(kComDraw, {0}) : which == 1 ? Call(kComDraw, {1}) : Call(kMyDraw, {});
            EXPECT_EQ(tile == -1, left == 0) << left << " " << which;
            EXPECT_TRUE(mjtest::WallInvariantsHold());
            int free_left = 0;
            for (int k = 0; k < kKindCount; ++k) free_left += GetMahjongWall().free_counts[k];
            // However many candidates were looked at, one free tile is gone afterwards, or none if
            // there was none. The two reserved ones are not counted.
            EXPECT_EQ(free_left, std::max(left - 1, 0)) << left << " " << which;
        }
    }
}

TEST_F(ComPlayers, BadComputersAndGarbage) {
    NewWall(4);
    // Valid computers are 0 to 2. The own draw is left out of the list because it takes no
    // computer number.
    for (int c : {-1, 3, INT_MIN}) {
        for (uint32_t id : {kComDraw, kComDiscardSlot, kComDiscard, kComCompleteHand, kComShowHand, kCheckComWin,
                            kComTryPon, kComTryChi}) {
            auto before = Snapshot();
            Errors().clear();
            EXPECT_EQ(Call(id, {c, 10}), id == kComDraw ? -1 : 0);
            EXPECT_EQ(Snapshot(), before);
            // An ASSERT, because the next line reads the first error and must not run on an empty
            // list.
            ASSERT_EQ(Errors().size(), 1u);
            EXPECT_NE(Errors()[0].find(platform::Utf8ToCp932(" : 引数が範囲外です")), std::string::npos);
        }
    }
    // Targets of -1, fourteen nonzero marks, a garbage discard, huge luck.
    Errors().clear();
    for (int c = 0; c < 3; ++c) {
        for (int& k : ComRow("@M_com_end#@GLOBAL", c)) k = -1;
        for (int& m : ComRow("@M_com_endnaki#@GLOBAL", c)) m = 4;
        for (int& m : ComRow("@M_com_naki_flag#@GLOBAL", c)) m = 9;
        // Four times either extreme does not fit an int, so the luck comparisons are tried at
        // their limits.
        Array("@com_luck#@GLOBAL")[c] = INT_MAX;
        Array("@com_unluck#@GLOBAL")[c] = INT_MIN;
        Array("@M_com_do_naki#@GLOBAL")[c] = 2;
        // Only computer 1 is ready, so both ways of drawing meet the garbage.
        Array("@M_com_is_tenpai#@GLOBAL")[c] = c == 1;
    }
    Int("@M_my_luck@GLOBAL") = INT_MAX;
    Int("@M_last_sute@GLOBAL") = -77;
    Int("@M_last_sute_pl@GLOBAL") = INT_MIN;
    // The second round starts from whatever the first left behind, with a real discard and no
    // melds, so that the call commands get further than before.
    for (int round = 0; round < 2; ++round) {
        for (int c = 0; c < 3; ++c) {
            for (uint32_t id : {kComDraw, kComDiscardSlot, kComDiscard, kComCompleteHand, kComShowHand, kCheckComWin,
                                kComTryPon, kComTryChi})
                Call(id, {c, -1});
            Call(kMyDraw, {});
            EXPECT_TRUE(mjtest::WallInvariantsHold());
        }
        Int("@M_last_sute@GLOBAL") = 375;
        for (int c = 0; c < 3; ++c) for (int& m : ComRow("@M_com_naki_flag#@GLOBAL", c)) m = 0;
    }
    // Bad contents in the variables are tolerated silently; only a bad computer number was
    // reported above. The message is built only on failure, so Errors()[0] is not read while the
    // list is empty.
    EXPECT_TRUE(Errors().empty()) << Errors()[0];
}

}  // namespace
