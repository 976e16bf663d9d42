// Whole hands through EvaluateHand: yaku, fu, han and points. Unless a row
// says otherwise the winner is a child (seat south) in an east round and
// wins on a claimed tile, without riichi or dora.
#include <gtest/gtest.h>

#include "mahjong/hand.h"
#include "tests/mahjong/hand_notation.h"

namespace {

using namespace mahjong;
using mjtest::LoadHand;

// Checks hand scoring by feeding a table of hands in short notation to EvaluateHand and comparing
// the yaku text, fu, han, points and payment shares with fixed values. A row's Flags describe how
// the hand was won; MakeHand joins them with the tiles in a new TMahjongHand, which EvaluateHand
// then fills with results. The later tests start from the first row because its 13 points are
// known, so that row must stay first. They cover what is left in the result fields after a failed
// evaluation, and tile codes that no tile has.
struct Flags {
    int tumo = 0;
    int seat = 1;
    int round = 0;
    int riichi = 0;
    int ippatsu = 0;
    int tenho = 0;
    int haitei = 0;
    int after_kan = 0;
    const char* dora = "";
    TMahjongRules rules{};
};

// A preset changes one field and keeps the other defaults, so a Tumo() winner still sits south and
// pays out as a child unless the row also sets seat to 0.
Flags Tumo() { Flags f; f.tumo = 1; return f; }
Flags Riichi() { Flags f; f.riichi = 1; return f; }
Flags Dealer() { Flags f; f.seat = 0; return f; }

struct Row {
    const char* name;
    const char* hand;
    Flags flags;
    const char* yaku;  // "name han, ..." in table order
    // Points count in hundreds. For a child winner the shares are a half and a quarter of the
    // score, rounded up: 13 gives 7 and 4. A dealer has no dealer to collect from, so both fields
    // hold a third: 120 gives 40 and 40.
    int fu, han, score, dealer_share, child_share;
};

TMahjongHand MakeHand(const Row& row) {
    TMahjongHand hand;
    LoadHand(hand, row.hand);
    const Flags& f = row.flags;
    hand.is_tumo = f.tumo;
    hand.seat_wind = f.seat;
    hand.round_wind = f.round;
    hand.riichi = f.riichi;
    hand.ippatsu = f.ippatsu;
    hand.tenho = f.tenho;
    hand.haitei = f.haitei;
    hand.after_kan = f.after_kan;
    // The rows that set tumopin or akau also set con_en to 1. Setting con_en alone is already
    // enough to refuse all simples on an open hand.
    hand.rules = f.rules;
    // The text names the indicators, and the dora is the kind after each one. In "five dora", 1m
    // and 8s make 2m and 9s the dora, and 222m with 99s counts 3 + 2 = 5.
    hand.dora = mjtest::DoraList(f.dora);
    return hand;
}

// The preset arrives by value, so the change touches only this copy and several fields can be
// altered inside one table initialiser.
Flags With(Flags f, auto change) { change(f); return f; }

// Limit hands count 100 han per level, and a child's points stop at the third: 100 han gives 320,
// 200 gives 640, 300 and 500 both give 960. In the two-pair wait row, 20 base fu, 10 for a closed
// claim, 8 for 111m and 2 for the claimed 555p make 40; the wait's 2 lift that to 42, rounded up
// to 50. In the nine yaku row the last entry's 3 han are the self-draw and two dora, since 1m
// points to 2m and the hand holds two.
const Row kRows[] = {
    {"pinfu by self-draw keeps 20 fu", "23m 456789p 234s 55s +1m", Tumo(), "平和 1, 自摸 1", 20, 2, 13, 7, 4},
    {"pinfu on a claimed tile is 30 fu", "23m 456789p 234s 55s +1m", {}, "平和 1", 30, 1, 10, 5, 3},
    {"double riichi and ippatsu", "23m 456789p 234s 55s +1m", With(Flags{}, [](Flags& f) { f.riichi = 2; f.ippatsu = 1; }),
     "ダブル立直 2, 一発 1, 平和 1", 30, 4, 77, 39, 20},
    {"self-drawn pinfu refused by the rule switch", "23m 456789p 234s 55s +1m",
     With(Tumo(), [](Flags& f) { f.rules.con_en = 1; f.rules.tumopin = 0; }), "自摸 1", 30, 1, 10, 5, 3},
    {"seven pairs keep 25 fu", "11m99m22p33p44s55s7z +7z", {}, "七対子 2", 25, 2, 16, 8, 4},
    {"five han reach the cap", "34m 234p 234s 678s 55p +2m", Riichi(), "立直 1, 平和 1, 三色同順 2, タンヤオ 1", 30, 5, 80, 40, 20},
    {"five han for the dealer", "34m 234p 234s 678s 55p +2m", With(Riichi(), [](Flags& f) { f.seat = 0; }),
     "立直 1, 平和 1, 三色同順 2, タンヤオ 1", 30, 5, 120, 40, 40},
    {"open hand with one han and 20 fu gets 30", "c:234m 567p 678s 34s 88p +5s", {}, "タンヤオ 1", 30, 1, 10, 5, 3},
    {"open hand with two han keeps 20 fu", "c:234m 234p 678s 34s 88p +2s", {}, "三色同順 1, タンヤオ 1", 20, 2, 13, 7, 4},
    {"open tanyao refused by the rule switch", "c:234m 567p 678s 34s 88p +5s",
     With(Flags{}, [](Flags& f) { f.rules.con_en = 1; }), "", 0, 0, 0, 0, 0},
    {"a two-pair wait adds 2 fu", "111m 55p 99s 234s 678s +5p", Riichi(), "立直 1", 50, 1, 16, 8, 4},
    {"a claimed tile makes its triplet count as called", "111m222p333s99s55z +5z", {},
     "三暗刻 2, 対々和 2, 白 1", 60, 5, 80, 40, 20},
    {"a called run of the claimed kind does not keep the triplet concealed", "444m88p88s222z +8p c:678p", {},
     "南 1", 40, 1, 13, 7, 4},
    {"four concealed triplets by self-draw", "111m222p333s99s55z +5z", Tumo(), "四暗刻 100", 50, 100, 320, 160, 80},
    {"four concealed triplets on a single wait", "111m222p333s555z9s +9s", {}, "四暗刻単騎 200", 60, 200, 640, 320, 160},
    {"the greedy reading and the best decomposition", "111222333444m5m +5m", {}, "四暗刻単騎 200, 四連刻 100", 60, 300, 960, 480, 240},
    {"big three dragons stops riichi and dora", "555z666z777z 234m 9p +9p",
     With(Riichi(), [](Flags& f) { f.dora = "8p"; }), "大三元 100", 60, 100, 320, 160, 80},
    {"double wind triplet is one entry", "111z234m567p789s9s +9s", Dealer(), "ダブ東 2", 40, 2, 39, 13, 13},
    {"seat and round winds each count", "111z222z 234m 567p 9s +9s", {}, "東 1, 南 1", 50, 2, 32, 16, 8},
    {"nine yaku fold into the eighth entry", "234m234m234p 34s 88p +2s",
     With(Tumo(), [](Flags& f) { f.riichi = 1; f.ippatsu = 1; f.haitei = 1; f.dora = "1m"; }),
     "立直 1, 一発 1, 平和 1, 三色同順 2, 一盃口 1, タンヤオ 1, ハイテイ 1, その他 3", 20, 11, 240, 120, 60},
    {"terminals and honours replace chanta", "111m999p111s33z44z +3z", {}, "三暗刻 2, 対々和 2, 混老頭 2", 60, 6, 120, 60, 30},
    {"chanta", "123m789p111s55z78s +9s", {}, "チャンタ 2", 40, 2, 26, 13, 7},
    {"junchan", "123m789p111s99m78s +9s", {}, "ジュンチャン 3", 40, 3, 52, 26, 13},
    {"fifteen dora are capped at 13", "222m34m345p678s99s +5m", With(Riichi(), [](Flags& f) { f.dora = "1m1m1m8s8s8s"; }),
     "立直 1, ドラ爆 13", 40, 14, 320, 160, 80},
    {"five dora", "222m34m345p678s99s +5m", With(Riichi(), [](Flags& f) { f.dora = "1m8s"; }),
     "立直 1, ドラ爆 5", 40, 6, 120, 60, 30},
    {"a kan's fourth tile is a dora too", "a:2222m 345p 678s 99s 34m +5m", With(Riichi(), [](Flags& f) { f.dora = "1m"; }),
     "立直 1, ドラ４ 4", 50, 5, 80, 40, 20},
    {"red five with two players", "34m 406p 678s 99s 222p +5m",
     With(Riichi(), [](Flags& f) { f.rules.maj_mode = 2; }), "立直 1, ドラ 1", 40, 2, 26, 13, 7},
    {"red five needs its switch with four players", "34m 406p 678s 99s 222p +5m", Riichi(), "立直 1", 40, 1, 13, 7, 4},
    {"red five by the switch", "34m 406p 678s 99s 222p +5m",
     With(Riichi(), [](Flags& f) { f.rules.con_en = 1; f.rules.akau = 1; }), "立直 1, ドラ 1", 40, 2, 26, 13, 7},
    {"dealer's first draw", "23m 456789p 234s 55s +1m", With(Tumo(), [](Flags& f) { f.seat = 0; f.tenho = 1; }),
     "天和 100", 30, 100, 480, 160, 160},
    {"child's first draw", "23m 456789p 234s 55s +1m", With(Tumo(), [](Flags& f) { f.tenho = 1; }), "地和 100", 30, 100, 320, 160, 80},
    {"child's first-turn claim", "23m 456789p 234s 55s +1m", With(Flags{}, [](Flags& f) { f.tenho = 1; }),
     "人和 100", 30, 100, 320, 160, 80},
    {"first draw of seven pairs", "11m99m22p33p44s55s7z +7z", With(Tumo(), [](Flags& f) { f.seat = 0; f.tenho = 1; }),
     "天和 100", 25, 100, 480, 160, 160},
    {"thirteen orphans", "19m19p19s1234567z +1m", {}, "国士無双 100", 30, 100, 320, 160, 80},
    {"thirteen orphans on the first draw", "19m19p19s1234567z +1m", With(Tumo(), [](Flags& f) { f.seat = 0; f.tenho = 1; }),
     "天和 100, 国士無双 100", 30, 200, 960, 320, 320},
    {"dora alone do not win", "123m456p789s333z5s +5s", With(Flags{}, [](Flags& f) { f.dora = "4s"; }), "", 0, 0, 0, 0, 0},
    {"half flush and straight", "123m456m78m333z44z +9m", {}, "混一色 3, 一気通貫 2", 40, 5, 80, 40, 20},
    {"open full flush", "c:123m 456m789m 11m 55m +5m", {}, "清一色 5, 一気通貫 1", 30, 6, 120, 60, 30},
    {"two double runs beat seven pairs", "223344m 667788p 5s +5s", {}, "二盃口 3, タンヤオ 1", 40, 4, 80, 40, 20},
    {"big wheel", "2233445566778p +8p", {}, "大車輪 100", 30, 100, 320, 160, 80},
    {"nine gates", "1112345678999m +5m", {}, "九連宝燈 100", 50, 100, 320, 160, 80},
    {"all green", "223344666888s6z +6z", {}, "緑一色 100", 50, 100, 320, 160, 80},
    {"a million stones", "a:9999m 888777m 456m 5m +5m", {}, "百万石 100", 80, 100, 320, 160, 80},
    {"four consecutive triplets", "p:111p p:222p 333444p 5s +5s", {}, "四連刻 100", 40, 100, 320, 160, 80},
    {"four kans", "k:1111m a:2222p k:3333s a:4444z 5z +5z", {}, "四槓子 100", 100, 100, 320, 160, 80},
    {"little four winds", "111z222z333z44z 56m +7m", {}, "小四喜 100", 60, 100, 320, 160, 80},
    {"big four winds", "p:111z 222z333z444z 5m +5m", {}, "大四喜 200", 50, 200, 640, 320, 160},
    {"the triple yakuman limit", "111z222z333z444z 5z +5z", {}, "字一色 100, 四暗刻単騎 200, 大四喜 200", 70, 500, 960, 480, 240},
    {"all terminals", "p:111m 999m111p999s1s +1s", {}, "清老頭 100", 50, 100, 320, 160, 80},
    {"three colour triplets", "p:222m 222p222s 456m 8p +8p", {}, "三色同刻 2, タンヤオ 1", 40, 3, 52, 26, 13},
    {"three consecutive triplets", "p:222m 333m444m 678p 9s +9s", {}, "三連刻 2", 40, 2, 26, 13, 7},
    {"three kans", "k:2222m a:3333p k:4444s 567m 8p +8p", {}, "三槓子 2, タンヤオ 1", 60, 3, 77, 39, 20},
    {"little three dragons", "555z666z77z234m56p +7p", {}, "小三元 2, 白 1, 発 1", 50, 4, 80, 40, 20},
    {"after a kan", "a:2222m 345p 678s 99s 34m +5m", With(Tumo(), [](Flags& f) { f.after_kan = 1; }),
     "嶺上開花 1, 自摸 1", 40, 2, 26, 13, 7},
};

TEST(EvaluateHand, Table) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        TMahjongHand hand = MakeHand(row);
        int score = EvaluateHand(hand);
        EXPECT_EQ(mjtest::PrintYaku(hand.yaku), row.yaku);
        EXPECT_EQ(hand.fu, row.fu);
        EXPECT_EQ(hand.han, row.han);
        // The returned score and the stored one are compared separately because they can differ:
        // an incomplete hand returns 0 while hand.score keeps its older value.
        EXPECT_EQ(score, row.score);
        EXPECT_EQ(hand.score, row.score);
        EXPECT_EQ(hand.dealer_share, row.dealer_share);
        EXPECT_EQ(hand.child_share, row.child_share);
    }
}

// 23m is closed by 1m or 4m, so the 9m leaves the hand incomplete and evaluation stops before it
// touches the result fields. Callers therefore have to go by the returned 0; the fields still
// describe the previous win.
TEST(EvaluateHand, IncompleteHandKeepsEarlierResults) {
    TMahjongHand hand = MakeHand(kRows[0]);
    ASSERT_EQ(EvaluateHand(hand), 13);
    LoadHand(hand, "23m 456789p 234s 55s +9m");
    EXPECT_EQ(EvaluateHand(hand), 0);
    EXPECT_EQ(hand.score, 13);
    EXPECT_EQ(hand.fu, 20);
    EXPECT_EQ(mjtest::PrintYaku(hand.yaku), "平和 1, 自摸 1");
}

TEST(EvaluateHand, CompleteHandWithoutYakuClearsResults) {
    TMahjongHand hand = MakeHand(kRows[0]);
    ASSERT_EQ(EvaluateHand(hand), 13);
    // Self-draw on a closed hand is a yaku in itself, so it has to be off here. The 333z triplet
    // is west, neither the winner's seat wind nor the round wind, and adds none either.
    hand.is_tumo = 0;
    LoadHand(hand, "123m456p789s333z5s +5s");
    EXPECT_EQ(EvaluateHand(hand), 0);
    EXPECT_EQ(mjtest::PrintYaku(hand.yaku), "");
    EXPECT_EQ(hand.fu, 0);
    EXPECT_EQ(hand.han, 0);
    EXPECT_EQ(hand.score, 0);
}

// A code is kind times 10 plus a copy digit. The kinds used here, 0, 20, 30 and 38, lie just
// before, between or after the suits and honours, where an unchecked table lookup would still find
// an index.
TEST(EvaluateHand, TileCodesThatNameNoTileNeverWin) {
    struct Case { const char* name; int slot; int code; };
    const Case cases[] = {
        {"kind 0 in a concealed slot", 0, 5},
        {"kind 38 in a concealed slot", 4, 385},
        {"kind 30 as the winning tile", 13, 300},
        {"kind 20 heading a meld", 0, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TMahjongHand hand;
        // The meld case needs a called triplet in slot 0, so it loads another hand. Both hands
        // must win before the slot is changed, otherwise the later 0 would prove nothing.
        LoadHand(hand, c.code == 200 ? "p:111z 456789p 234s 5s +5s" : "23m 456789p 234s 55s +1m");
        ASSERT_EQ(ClassifyWinShape(hand), 1);
        hand.tiles[c.slot] = c.code;
        EXPECT_EQ(ClassifyWinShape(hand), 0);
        EXPECT_EQ(EvaluateHand(hand), 0);
        // Waits are searched on thirteen tiles, so slot 13 is emptied first. When the bad code is
        // in slot 13 itself, that would remove it and leave a valid waiting hand.
        if (c.slot != 13) {
            hand.tiles[13] = kEmptySlot;
            EXPECT_EQ(FindWaits(hand), 0);
        }
    }
}

}  // namespace
