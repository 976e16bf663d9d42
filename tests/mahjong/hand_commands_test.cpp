// The table and hand commands through CallBuiltin over real script
// variables: winds, melds, the riichi and kan tests, results and payments.
#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <string>

#include "engine/library/random.h"
#include "mahjong/commands.h"
#include "mahjong/hand.h"
#include "mahjong/hand_ops.h"
#include "mahjong/wall.h"
#include "platform/sjis.h"
#include "tests/mahjong/command_fixture.h"
#include "tests/mahjong/hand_notation.h"

namespace {

using namespace mahjong;

// Runs the table and hand commands by numeric id: a test fills script variables, makes the call,
// then compares the variables, the returned value and the reported errors. Player 3 is the own
// player with separate arrays, while the computers share flat arrays with 14 slots each. The
// variables live on between the rows of a test, so loops set again what the next call depends on.
// Win checking and yaku reporting also share the hand behind GetMahjongHand: kCheckMyWin fills it
// and kGetYaku copies it into the @M_yaku_ variables, so they have to run in that order.
constexpr uint32_t kSetWinds = 0x1f5a14d4, kSortHand = 0xebb5886c, kDealMyHand = 0xf5e5be93, kCanReach = 0x2c18d5a9,
                   kCanKan = 0xb758ac4e, kCheckMyWin = 0x5c9761c5, kKan = 0x850eecf4, kPon = 0xd481e1a2,
                   kChi = 0xe5a2ce14, kIsFuriten = 0x6ddeb30e, kCountWaits = 0x23d5d11d, kGetYaku = 0xe316a8f2,
                   kSettle = 0x50cd2dca, kNewWall = 0xfaf17b1c;

// A negative mark prints as one "-", so with single-digit marks the text has one character per
// slot and can be read by position: a concealed kan in front gives "---00000000000".
std::string Marks(std::span<const int> marks) {
    std::string out;
    for (int m : marks) out += m < 0 ? "-" : std::to_string(m);
    return out;
}

class HandCommands : public mjtest::MahjongCommandTest {
protected:
    void SetUp() override {
        MahjongCommandTest::SetUp();
        RegisterMahjongWallCommands();
        RegisterMahjongHandCommands();
    }
    // A hand in the notation into a player's fields (3 the own player).
    void SetHand(int player, const std::string& text) {
        auto parsed = mjtest::ParseHand(text);
        auto tiles = player == 3 ? Array("@M_my_pre_te#@GLOBAL") : Array("@M_com_pre_te#@GLOBAL").subspan(14 * player, 14);
        auto marks = player == 3 ? Array("@M_my_naki_flag#@GLOBAL") : Array("@M_com_naki_flag#@GLOBAL").subspan(14 * player, 14);
        auto called = player == 3 ? Array("@M_my_naki_flag2#@GLOBAL") : Array("@M_com_naki_flag2#@GLOBAL").subspan(14 * player, 14);
        std::copy(parsed.tiles.begin(), parsed.tiles.end(), tiles.begin());
        std::copy(parsed.marks.begin(), parsed.marks.end(), marks.begin());
        // The notation gives tiles and meld marks but no called marks. Clearing them keeps marks
        // of an earlier row out of the comparison; a test that needs one sets it after SetHand.
        std::fill(called.begin(), called.end(), 0);
    }
    // The returned span looks into the live script variable. Values read after a call are the new
    // ones, and writing through it changes what the next command sees. Computer 1, for example,
    // owns slots 14 to 27.
    std::span<int> Row(const char* own, const char* com, int player) {
        return player == 3 ? Array(own) : Array(com).subspan(14 * player, 14);
    }
    std::span<int> Tiles(int p) { return Row("@M_my_pre_te#@GLOBAL", "@M_com_pre_te#@GLOBAL", p); }
    std::span<int> MeldMarks(int p) { return Row("@M_my_naki_flag#@GLOBAL", "@M_com_naki_flag#@GLOBAL", p); }
    std::span<int> CalledMarks(int p) { return Row("@M_my_naki_flag2#@GLOBAL", "@M_com_naki_flag2#@GLOBAL", p); }
};

// The % operator keeps the sign, so -1 % 4 is -1; adding n and reducing again gives 3. The wide
// type leaves room for subtracting INT_MAX twice.
int Mod(long long v, int n) { return static_cast<int>((v % n + n) % n); }

TEST_F(HandCommands, SeatWindsForEveryTableAndRotation) {
    for (int n = 2; n <= 5; ++n) {
        for (int t : {-1, 0, 1, 2, 3, 4, INT_MAX}) {
            for (int m : {-1, 0, 1, 2, 3, 4, INT_MAX}) {
                Int("@M_maj_mode@GLOBAL") = n;
                Int("@M_tatioya@GLOBAL") = t;
                Int("@M_ba_mawari@GLOBAL") = m;
                // 9 is no wind, so it shows which variables the command left alone: computer 2 at
                // a table of three, computers 1 and 2 at a table of two, and all of them for five
                // players.
                for (int& w : Array("@M_com_kaze#@GLOBAL")) w = 9;
                Int("@M_my_kaze@GLOBAL") = 9;
                ASSERT_EQ(Call(kSetWinds, {}), 0);
                // Each seat's wind counted back from the dealer's seat.
                std::array<int, 4> want = {9, 9, 9, 9};  // computers 0-2, own
                if (n == 4) {
                    for (int seat = 0; seat < 4; ++seat) want[seat] = Mod(seat - (long long)t - m, 4);
                } else if (n == 3) {
                    // The own player is number 3 but takes the third place in a three-player
                    // rotation, so a first dealer of 3 counts as 2. With t = 3 and m = 0 the own
                    // wind is 2 - 2 = 0, east.
                    long long first = t == 3 ? 2 : t;
                    want[0] = Mod(0 - first - m, 3);
                    want[1] = Mod(1 - first - m, 3);
                    want[3] = Mod(2 - first - m, 3);
                } else if (n == 2) {
                    // Two players sit opposite each other and only ever hold winds 0 and 2, so
                    // each turn moves both by two. With t = 1 and m = 0 the base is 2: computer 0
                    // gets -2 mod 4 = 2 and the own player 0.
                    long long base = 2LL * (t != 0) + 2LL * m;
                    want[0] = Mod(0 - base, 4);
                    want[3] = Mod(2 - base, 4);
                }
                auto com = Array("@M_com_kaze#@GLOBAL");
                std::array<int, 4> got = {com[0], com[1], com[2], Int("@M_my_kaze@GLOBAL")};
                EXPECT_EQ(got, want) << "players " << n << " t " << t << " m " << m;
            }
        }
    }
    // The own player as first dealer: east, then the computers in order.
    Int("@M_maj_mode@GLOBAL") = 4;
    Int("@M_tatioya@GLOBAL") = 3;
    Int("@M_ba_mawari@GLOBAL") = 0;
    Call(kSetWinds, {});
    EXPECT_EQ(Int("@M_my_kaze@GLOBAL"), 0);
    EXPECT_EQ(Copy("@M_com_kaze#@GLOBAL"), (std::vector<int>{1, 2, 3}));
}

// The tile field is a full code, while first is the kind that starts the run and is passed for a
// chi only. Tile 150 with first 14 claims 5p for 4p 5p 6p.
struct MeldRow {
    const char* name;
    int players, discarder, player;
    const char* hand;
    char command;  // p pon, c chi, k kan
    int tile, first;
    const char* tiles;   // after, as notation
    const char* marks;   // meld marks after ("-" for -1)
    const char* called;  // called marks after
    int result;
};

// Meld marks are 1, 2, 3 for a run, 4 for a pon, 5 for an open or added kan and -1 for a concealed
// one. A new meld goes behind the existing ones. In a pon the called mark depends on who discarded
// and how many play; in a chi it follows the claimed tile's place in the run. Behind a pon, a
// claimed 5p in 4p 5p 6p is therefore marked in slot 3 + 1 = 4.
const MeldRow kMeldRows[] = {
    {"pon from the right", 4, 1, 3, "1155m234p678s123z", 'p', 51, 0, "5m5m5m1m1m2p3p4p6s7s8s1z2z3z", "44400000000000", "01000000000000", 0},
    {"pon from the left", 4, 0, 3, "1155m234p678s123z", 'p', 51, 0, "5m5m5m1m1m2p3p4p6s7s8s1z2z3z", "44400000000000", "00100000000000", 0},
    {"pon from the opposite", 4, 2, 3, "1155m234p678s123z", 'p', 51, 0, "5m5m5m1m1m2p3p4p6s7s8s1z2z3z", "44400000000000", "10000000000000", 0},
    {"pon of an own discard marks nothing", 4, 3, 3, "1155m234p678s123z", 'p', 51, 0, "5m5m5m1m1m2p3p4p6s7s8s1z2z3z", "44400000000000", "00000000000000", 0},
    {"three players, from computer 0", 3, 0, 3, "1155m234p678s123z", 'p', 51, 0, "5m5m5m1m1m2p3p4p6s7s8s1z2z3z", "44400000000000", "00100000000000", 0},
    {"three players, from computer 1", 3, 1, 3, "1155m234p678s123z", 'p', 51, 0, "5m5m5m1m1m2p3p4p6s7s8s1z2z3z", "44400000000000", "10000000000000", 0},
    {"two players", 2, 0, 3, "1155m234p678s123z", 'p', 51, 0, "5m5m5m1m1m2p3p4p6s7s8s1z2z3z", "44400000000000", "01000000000000", 0},
    {"pon behind a chi", 4, 1, 3, "c:123m 55p 234s 678s 12z", 'p', 151, 0, "1m2m3m5p5p5p2s3s4s6s7s8s1z2z", "12344400000000", "00001000000000", 0},
    {"computer's pon", 4, 0, 1, "1155m234p678s123z", 'p', 51, 0, "5m5m5m1m1m2p3p4p6s7s8s1z2z3z", "44400000000000", "00100000000000", 0},
    {"chi, called tile first", 4, 2, 3, "23m456p789s11223z", 'c', 10, 1, "1m2m3m4p5p6p7s8s9s1z1z2z2z3z", "12300000000000", "10000000000000", 0},
    {"chi, called tile in the middle", 4, 2, 3, "13m456p789s11223z", 'c', 20, 1, "1m2m3m4p5p6p7s8s9s1z1z2z2z3z", "12300000000000", "01000000000000", 0},
    {"chi, called tile last", 4, 2, 3, "12m456p789s11223z", 'c', 30, 1, "1m2m3m4p5p6p7s8s9s1z1z2z2z3z", "12300000000000", "00100000000000", 0},
    {"chi behind a pon", 4, 2, 3, "p:777z 46p789s112z 55m", 'c', 150, 14, "7z7z7z4p5p6p5m5m7s8s9s1z1z2z", "44412300000000", "00001000000000", 0},
    {"open kan", 4, 1, 3, "111m234p678s1234z", 'k', 10, 0, "1m1m1m2p3p4p6s7s8s1z2z3z4z_", "55500000000000", "01000000000000", 0},
    {"concealed kan", 4, 1, 3, "1111m234p678s123z +4z", 'k', 10, 0, "1m1m1m2p3p4p6s7s8s1z2z3z4z_", "---00000000000", "00000000000000", 1},
    {"added kan", 4, 1, 3, "p:111m 234p678s1234z +1m", 'k', 10, 0, "1m1m1m2p3p4p6s7s8s1z2z3z4z_", "55500000000000", "00000000000000", 0},
    {"concealed kan behind a pon", 4, 1, 3, "p:999p 2222m 345s 12z +3z", 'k', 20, 0, "9p9p9p2m2m2m3s4s5s1z2z3z__", "444---00000000", "00000000000000", 1},
};

TEST_F(HandCommands, MeldTable) {
    for (const MeldRow& row : kMeldRows) {
        SCOPED_TRACE(row.name);
        Int("@M_maj_mode@GLOBAL") = row.players;
        Int("@M_last_sute_pl@GLOBAL") = row.discarder;
        SetHand(row.player, row.hand);
        // Tiles() is a view that the command is about to rewrite, so the old hand has to be copied
        // first. Adding the claimed tile makes this the exact set expected after a pon or chi.
        std::vector<int> before(Tiles(row.player).begin(), Tiles(row.player).end());
        before.push_back(row.tile);
        int result = row.command == 'p'   ? Call(kPon, {row.player, row.tile})
                     : row.command == 'c' ? Call(kChi, {row.player, row.tile, row.first})
                                          : Call(kKan, {row.player, row.tile});
        EXPECT_TRUE(Errors().empty()) << (Errors().empty() ? "" : Errors()[0]);
        EXPECT_EQ(result, row.result);
        EXPECT_EQ(mjtest::PrintTiles(Tiles(row.player)), row.tiles);
        EXPECT_EQ(Marks(MeldMarks(row.player)), row.marks);
        EXPECT_EQ(Marks(CalledMarks(row.player)), row.called);
        // No tile lost or doubled: a pon or chi keeps every code, a kan
        // turns its four into kind x 10 + 0, 1, 2.
        std::vector<int> after(Tiles(row.player).begin(), Tiles(row.player).end());
        // The number of empty slots changes with the meld: a concealed kan turns 14 filled slots
        // into 13. Only real tiles can be compared.
        std::erase(before, kEmptySlot);
        std::erase(after, kEmptySlot);
        if (row.command == 'k') {
            int kind = KindOf(row.tile);
            std::erase_if(before, [&](int c) { return KindOf(c) == kind; });
            EXPECT_EQ(std::count_if(after.begin(), after.end(), [&](int c) { return KindOf(c) == kind; }), 3);
            std::erase_if(after, [&](int c) { return KindOf(c) == kind; });
        }
        // The commands move melds to the front, so both lists are sorted to compare contents
        // without regard to order.
        std::sort(before.begin(), before.end());
        std::sort(after.begin(), after.end());
        if (row.command == 'p' || row.command == 'k' || row.command == 'c') EXPECT_EQ(after, before);
        // A pon's called mark stands on the claimed tile.
        if (row.command == 'p')
            for (int s = 0; s < 14; ++s)
                if (CalledMarks(row.player)[s]) EXPECT_EQ(Tiles(row.player)[s], row.tile);
    }
}

TEST_F(HandCommands, KanCounterAndFlag) {
    // With the counter at 3, a fourth kan by a player who already has three sets it to -1 instead
    // of 4. The kan test then answers 0, even when asked about any kan.
    Int("@M_kan_kazu@GLOBAL") = 3;
    SetHand(3, "a:1111m a:2222m a:3333m 444p +4p");
    EXPECT_EQ(Call(kKan, {3, 140}), 1);
    EXPECT_EQ(Int("@M_kan_kazu@GLOBAL"), -1);
    EXPECT_EQ(Int("@O_is_kan_cyokugo@GLOBAL"), 1);
    EXPECT_EQ(mjtest::PrintTiles(Tiles(3)), "1m1m1m2m2m2m3m3m3m4p4p4p__");
    EXPECT_EQ(Call(kCanKan, {1}), 0);
    // An added kan keeps the pon's called mark.
    Int("@M_kan_kazu@GLOBAL") = 0;
    SetHand(3, "p:111m 234p678s1234z +1m");
    // The mark is set after SetHand, which clears this array. An added kan uses the old pon's
    // three slots, so the mark stays in slot 2.
    CalledMarks(3)[2] = 1;
    EXPECT_EQ(Call(kKan, {3, 10}), 0);
    EXPECT_EQ(Marks(CalledMarks(3)), "00100000000000");
    EXPECT_EQ(Int("@M_kan_kazu@GLOBAL"), 1);
    // Two kans before: the counter just grows.
    Int("@M_kan_kazu@GLOBAL") = 2;
    SetHand(3, "a:1111m a:2222m 444p 55p +4p");
    Call(kKan, {3, 140});
    EXPECT_EQ(Int("@M_kan_kazu@GLOBAL"), 3);
}

TEST_F(HandCommands, KanTests) {
    // The any field is passed as the command's argument and decides whether a kan without the
    // drawn tile counts: 1111m with 2m drawn gives 1 when it is set and 0 when it is not. A drawn
    // tile that extends a pon counts either way. After riichi the drawn tile must complete the kan
    // and the waits must stay the same. A haitei flag or a counter of -1 turns the same hand from
    // 1 to 0.
    struct Case {
        const char* hand;
        int reach, any, haitei, kans, want;
    } cases[] = {
        {"1112m345p678999s +1m", 1, 0, 0, 0, 0},  // waits 2m 3m become 2m
        {"111m234567p789s5z +1m", 1, 0, 0, 0, 1},  // the single wait stays
        {"111m234567p789s5z +1m", 1, 0, 0, -1, 0},
        {"111m234567p789s5z +1m", 1, 0, 1, 0, 0},
        {"111m234567p789s5z +2m", 1, 0, 0, 0, 0},
        {"1111m34567p789s5z +2m", 0, 1, 0, 0, 1},
        {"p:111m 234567p789s5z +1m", 0, 1, 0, 0, 1},
        {"p:111m 234567p789s5z +1m", 0, 0, 0, 0, 1},
        {"1111m34567p789s5z +2m", 0, 0, 0, 0, 0},
        {"11m234567p789s55z +5z", 0, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SetHand(3, c.hand);
        Int("@M_my_is_reach@GLOBAL") = c.reach;
        Int("@O_is_haitei@GLOBAL") = c.haitei;
        Int("@M_kan_kazu@GLOBAL") = c.kans;
        // Asking whether a kan is possible must not change the game, so every variable is compared
        // with its value before the call.
        auto before = Snapshot();
        EXPECT_EQ(Call(kCanKan, {c.any}), c.want) << c.hand << " reach " << c.reach << " any " << c.any;
        EXPECT_EQ(Snapshot(), before);
    }
}

TEST_F(HandCommands, ReachNeedsAConcealedHand) {
    // The called triplet makes the answer 0, yet the selection array is still filled in. Slots
    // marked there do not mean that riichi is allowed; the returned value decides that.
    SetHand(3, "p:111m 234p 678s 55z 23s +9m");
    EXPECT_EQ(Call(kCanReach, {}), 0);
    EXPECT_EQ(Array("@M_reach_sel_stat#@GLOBAL")[13], 1);  // throwing 9m keeps it ready
    EXPECT_EQ(Array("@M_reach_sel_stat#@GLOBAL")[0], 0);   // melded slots are not tried
    SetHand(3, "a:1111m 234p 678s 55z 23s +9m");
    EXPECT_EQ(Call(kCanReach, {}), 1);
    auto stat = Copy("@M_reach_sel_stat#@GLOBAL");
    EXPECT_EQ(stat, (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
    // Once riichi is declared the call answers 0 and also clears the array, so the mark left in
    // slot 13 by the previous call must be gone.
    Int("@M_my_is_reach@GLOBAL") = 1;
    EXPECT_EQ(Call(kCanReach, {}), 0);
    EXPECT_EQ(Copy("@M_reach_sel_stat#@GLOBAL"), std::vector<int>(14, 0));
}

TEST_F(HandCommands, DealSortsAndFillsThirteen) {
    engine::SeedRandom(3);
    Call(kNewWall, {});
    // Sorting leaves melded slots in front, as the computer's hand further down shows, so all
    // marks must be 0 for the thirteen dealt tiles to be ordered together.
    for (int& m : Array("@M_my_naki_flag#@GLOBAL")) m = 0;
    EXPECT_EQ(Call(kDealMyHand, {}), 0);
    auto hand = Copy("@M_my_pre_te#@GLOBAL");
    EXPECT_EQ(hand[13], kEmptySlot);
    // The range includes the empty slot 13, so this also relies on kEmptySlot not sorting before a
    // tile code.
    EXPECT_TRUE(std::is_sorted(hand.begin(), hand.end()));
    for (int i = 0; i < 13; ++i) EXPECT_TRUE(IsTileCode(hand[i]));
    EXPECT_EQ(GetMahjongWall().position, 13);
    // An exhausted wall leaves empty slots.
    while (DrawWallTile() >= 0) {}
    // The wall answers with a negative value once it has run out. The deal must turn that into
    // kEmptySlot and overwrite the thirteen tiles of the earlier hand.
    Call(kDealMyHand, {});
    EXPECT_EQ(Copy("@M_my_pre_te#@GLOBAL"), std::vector<int>(14, kEmptySlot));
    // Sorting a computer's hand keeps its melds in front.
    SetHand(1, "p:999p 5m 3m 1z 2m");
    EXPECT_EQ(Call(kSortHand, {1}), 0);
    EXPECT_EQ(mjtest::PrintTiles(Tiles(1)), "9p9p9p2m3m5m1z_______");
}

TEST_F(HandCommands, WinWaitsAndFuriten) {
    SetHand(3, "23m456p789s11122z");
    EXPECT_EQ(Call(kCountWaits, {3}), 2);  // 1m 4m
    EXPECT_EQ(Call(kIsFuriten, {3}), 0);
    Array("@M_my_sute#@GLOBAL")[0] = 395;  // codes of no tile are skipped
    // 42 is a copy of 4m, one of the two waits. It is found behind 395, so a code of no tile is
    // passed over, whereas the -1 written next ends the search before the 42 in entry 2.
    Array("@M_my_sute#@GLOBAL")[1] = 42;
    EXPECT_EQ(Call(kIsFuriten, {3}), 1);
    Array("@M_my_sute#@GLOBAL")[1] = -1;
    Array("@M_my_sute#@GLOBAL")[2] = 42;  // past the end mark
    EXPECT_EQ(Call(kIsFuriten, {3}), 0);
    SetHand(2, "23m456p789s11122z");
    // Each computer has 40 discard entries, so entry 80 is the first of computer 2. Its 11 is a
    // 1m, which completes the waiting hand, and computer 1 must not be affected by it.
    Array("@M_com_sute#@GLOBAL")[80] = 11;
    EXPECT_EQ(Call(kIsFuriten, {2}), 1);
    EXPECT_EQ(Call(kIsFuriten, {1}), 0);
    SetHand(3, "23m456p789s11122z +4m");
    Int("@M_my_kaze@GLOBAL") = 1;
    // The self-draw gives this closed hand a yaku, so the two answers below differ only by the
    // drawn tile: 4m completes 23m, 5m does not.
    Int("@O_is_tumo@GLOBAL") = 1;
    EXPECT_EQ(Call(kCheckMyWin, {}), 1);
    SetHand(3, "23m456p789s11122z +5m");
    EXPECT_EQ(Call(kCheckMyWin, {}), 0);
}

struct YakuCase {
    const char* names[8];
    int han[8];
};

TEST_F(HandCommands, YakuKeepTheirOwnIndex) {
    TMahjongHand& hand = GetMahjongHand();
    hand = TMahjongHand{};
    // Several of these names contain a shorter yaku name, such as 四暗刻 inside 四暗刻単騎 or 東 inside
    // ダブ東. Matching only part of a name would give the wrong index.
    const char* names[] = {"ドラドラ", "四暗刻単騎", "ダブ東", "一発"};
    for (int i = 0; i < 4; ++i) {
        // The hand stores its names in CP932 while this source is UTF-8, so the bytes are
        // converted before the command looks them up.
        std::strcpy(hand.yaku[i].name, platform::Utf8ToCp932(names[i]).c_str());
        hand.yaku[i].han = i + 1;
    }
    // 77 marks entries that were not written. After four yaku the fifth must have become -1, the
    // end of the list.
    for (int& v : Array("@M_yaku_no#@GLOBAL")) v = 77;
    EXPECT_EQ(Call(kGetYaku, {}), 0);
    auto no = Copy("@M_yaku_no#@GLOBAL");
    for (int i = 0; i < 4; ++i) {
        EXPECT_STREQ(YakuName(no[i]), hand.yaku[i].name) << names[i];
        EXPECT_EQ(Array("@M_yaku_han#@GLOBAL")[i], i + 1);
    }
    EXPECT_EQ(no[4], -1);
}

TEST_F(HandCommands, NineYakuFillEveryEntry) {
    // Riichi, ippatsu, self-draw, all simples, pinfu, pure double run, three
    // colour run, the last tile and dora: the eighth entry sums the rest.
    SetHand(3, "234m234m234p23s66s +4s");
    Int("@M_my_is_reach@GLOBAL") = 1;
    Int("@M_my_reach_cyokugo@GLOBAL") = 1;
    Int("@O_is_tumo@GLOBAL") = 1;
    Int("@O_is_haitei@GLOBAL") = 1;
    Int("@M_my_kaze@GLOBAL") = 1;
    Array("@M_dora#@GLOBAL")[0] = 10;      // 2m twice
    Array("@M_dora_ura#@GLOBAL")[0] = 130;  // 4p once
    // This call is made for its effect on the shared hand, which both the count below and kGetYaku
    // read.
    Call(kCheckMyWin, {});
    int used = 0;
    for (const auto& e : GetMahjongHand().yaku) used += e.name[0] != 0;
    ASSERT_EQ(used, 8) << mjtest::PrintYaku(GetMahjongHand().yaku);
    for (int& v : Array("@M_yaku_no#@GLOBAL")) v = 77;
    Call(kGetYaku, {});
    auto no = Copy("@M_yaku_no#@GLOBAL");
    for (int i = 0; i < 8; ++i) EXPECT_STREQ(YakuName(no[i]), GetMahjongHand().yaku[i].name);
    EXPECT_EQ(no[7], 0) << mjtest::PrintYaku(GetMahjongHand().yaku);  // その他
    EXPECT_EQ(Int("@M_yaku_is_reach@GLOBAL"), 1);
    EXPECT_EQ(Int("@M_yaku_is_tumo@GLOBAL"), 1);
    EXPECT_EQ(Int("@M_yaku_my_kaze@GLOBAL"), 1);
    EXPECT_EQ(Int("@M_yaku_score@GLOBAL"), GetMahjongHand().score);
    EXPECT_EQ(Int("@M_yaku_han_total@GLOBAL"), GetMahjongHand().han);
}

TEST_F(HandCommands, LimitClassBoundaries) {
    // The rows test both sides of each step. A child's classes start at 80, 120, 160, 240, 320,
    // 640 and 960; a dealer's start at one and a half times that, so 120 points are class 2 for a
    // child but class 1 for a dealer.
    struct { int seat, score, want; } rows[] = {
        {1, 79, 0}, {1, 80, 1}, {1, 119, 1}, {1, 120, 2}, {1, 159, 2}, {1, 160, 3}, {1, 239, 3}, {1, 240, 4},
        {1, 319, 4}, {1, 320, 5}, {1, 639, 5}, {1, 640, 6}, {1, 959, 6}, {1, 960, 7}, {0, 119, 0}, {0, 120, 1},
        {0, 179, 1}, {0, 180, 2}, {0, 240, 3}, {0, 360, 4}, {0, 480, 5}, {0, 959, 5}, {0, 960, 6}, {0, 1440, 7},
    };
    for (auto r : rows) {
        TMahjongHand& hand = GetMahjongHand();
        hand = TMahjongHand{};
        hand.score = r.score;
        hand.seat_wind = r.seat;
        Call(kGetYaku, {});
        EXPECT_EQ(Int("@M_yaku_man_total@GLOBAL"), r.want) << r.seat << " " << r.score;
        EXPECT_EQ(Array("@M_yaku_no#@GLOBAL")[0], -1);
    }
}

TEST_F(HandCommands, UnknownYakuNameIsIndexZero) {
    TMahjongHand& hand = GetMahjongHand();
    hand = TMahjongHand{};
    std::strcpy(hand.yaku[0].name, "XYZ");
    // The answer to the message box is queued before the call, since the command shows the box
    // while it runs.
    platform::headless::ExpectBox({"", "", -1, platform::IDOK});
    Call(kGetYaku, {});
    ASSERT_FALSE(platform::headless::ShownBoxes().empty());
    EXPECT_NE(platform::headless::ShownBoxes().back().text.find("XYZ"), std::string::npos);
    // Index 0 is also what the summed eighth entry gets, so the number alone does not tell an
    // unknown name from that entry; the box does.
    EXPECT_EQ(Array("@M_yaku_no#@GLOBAL")[0], 0);
}

// Players who are not ready pay those who are, 30 in all, or 15 with two players. With four
// players and computers 0 and 2 ready (bits 5), each of them gains 15 and the other two lose 15.
// Nothing moves when all or none are ready. With in_suv set, the losers still pay but the ready
// computers receive nothing.
TEST_F(HandCommands, ExhaustedWallPayments) {
    // players, ready computers (bits), own ready, in_suv -> each player's change
    struct Row {
        int players, computers_ready, own_ready, in_suv;
        std::array<int, 4> change;  // computers 0-2, own
    } rows[] = {
        {2, 1, 0, 0, {15, 0, 0, -15}}, {2, 0, 1, 0, {-15, 0, 0, 15}}, {2, 1, 1, 0, {0, 0, 0, 0}},
        {2, 0, 0, 0, {0, 0, 0, 0}},    {3, 1, 0, 0, {30, -15, 0, -15}}, {3, 3, 0, 0, {15, 15, 0, -30}},
        {3, 3, 1, 0, {0, 0, 0, 0}},    {3, 2, 1, 0, {-30, 15, 0, 15}}, {4, 1, 0, 0, {30, -10, -10, -10}},
        {4, 5, 0, 0, {15, -15, 15, -15}}, {4, 7, 0, 0, {10, 10, 10, -30}}, {4, 7, 1, 0, {0, 0, 0, 0}},
        {4, 0, 0, 0, {0, 0, 0, 0}},    {4, 5, 0, 1, {0, -15, 0, -15}}, {4, 1, 0, 1, {0, -10, -10, -10}},
        {3, 1, 0, 1, {0, -15, 0, -15}}, {5, 1, 0, 0, {0, 0, 0, 0}},
    };
    for (const Row& r : rows) {
        Int("@M_maj_mode@GLOBAL") = r.players;
        Int("@InSuv@GLOBAL") = r.in_suv;
        // All three computers are filled in even at smaller tables, so a payment to an absent
        // player would show up as a change.
        for (int c = 0; c < 3; ++c) {
            Array("@M_com_is_tenpai#@GLOBAL")[c] = (r.computers_ready >> c) & 1;
            Array("@M_com_score#@GLOBAL")[c] = 250;
            Array("@M_com_kaze#@GLOBAL")[c] = c + 1;
        }
        Int("@M_my_kaze@GLOBAL") = 0;
        Int("@M_my_score@GLOBAL") = 250;
        // Computers carry a ready flag in a variable, but the own player's state is worked out
        // from the tiles, so the row selects a waiting hand or one that is not.
        SetHand(3, r.own_ready ? "23m456p789s11122z" : "19m19p19s123455z");
        int result = Call(kSettle, {});
        auto com = Array("@M_com_score#@GLOBAL");
        std::array<int, 4> change = {com[0] - 250, com[1] - 250, com[2] - 250, Int("@M_my_score@GLOBAL") - 250};
        EXPECT_EQ(change, r.change) << r.players << " " << r.computers_ready << " " << r.own_ready << " " << r.in_suv;
        EXPECT_EQ(result, r.players <= 4 && r.own_ready ? 1 : 0);
    }
    // Scores stop at the int range.
    Int("@M_maj_mode@GLOBAL") = 2;
    // With in_suv set the computer would receive nothing and the upper limit would not be reached.
    // The own hand is still the unready one from the last row, so the own player pays 15 from
    // INT_MIN.
    Int("@InSuv@GLOBAL") = 0;
    Array("@M_com_is_tenpai#@GLOBAL")[0] = 1;
    Array("@M_com_score#@GLOBAL")[0] = INT_MAX;
    Int("@M_my_score@GLOBAL") = INT_MIN;
    Call(kSettle, {});
    EXPECT_EQ(Array("@M_com_score#@GLOBAL")[0], INT_MAX);
    EXPECT_EQ(Int("@M_my_score@GLOBAL"), INT_MIN);
}

TEST_F(HandCommands, BadArgumentsReportAndStoreNothing) {
    SetHand(3, "1155m234p678s123z");
    // Four melds fill the computer's hand. It holds 55p, so the pon of 5p fails only because there
    // is no place for a fifth meld.
    SetHand(0, "c:123m c:456m c:789m c:123p 55p");
    const std::string range = platform::Utf8ToCp932("引数が範囲外です");
    const std::string meld = platform::Utf8ToCp932("面子を作れません");
    struct Row {
        uint32_t id;
        const char* name;
        std::vector<int> args;
        bool range;
    } rows[] = {
        {kPon, "mj_pon", {-1, 51}, true},      {kPon, "mj_pon", {4, 51}, true},
        {kPon, "mj_pon", {3, -1}, true},       {kPon, "mj_pon", {3, 600}, true},
        {kPon, "mj_pon", {3, 5}, true},        {kPon, "mj_pon", {3, 115}, true},
        {kPon, "mj_pon", {3, 382}, true},      {kPon, "mj_pon", {}, true},
        {kChi, "mj_chi", {3, 80, 8}, true},    {kChi, "mj_chi", {3, 300, 30}, true},
        {kChi, "mj_chi", {3, 40, 1}, true},    {kKan, "mj_kan", {-1, 10}, true},
        {kKan, "mj_kan", {3, 115}, true},      {kSortHand, "mj_sort_hand", {4}, true},
        {kIsFuriten, "mj_is_furiten", {-1}, true}, {kCountWaits, "mj_count_waits", {4}, true},
        {kPon, "mj_pon", {0, 151}, false},     {kChi, "mj_chi", {0, 150, 14}, false},
        {kPon, "mj_pon", {3, 31}, false},      {kChi, "mj_chi", {3, 370, 27}, true},
        {kChi, "mj_chi", {3, 250, 23}, false}, {kKan, "mj_kan", {3, 20}, false},
    };
    for (const Row& r : rows) {
        auto before = Snapshot();
        Errors().clear();
        EXPECT_EQ(Call(r.id, r.args), 0) << r.name;
        // The whole state is compared, so a command that wrote part of a meld before noticing the
        // problem would fail here.
        EXPECT_EQ(Snapshot(), before) << r.name;
        ASSERT_EQ(Errors().size(), 1u) << r.name;
        EXPECT_NE(Errors()[0].find(std::string(r.name) + " : " + (r.range ? range : meld)), std::string::npos)
            << r.name << " " << platform::Cp932ToUtf8(Errors()[0]);
    }
}

}  // namespace
