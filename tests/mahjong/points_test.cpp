// Limits, payments and the choice among decompositions.
#include <cstring>

#include <gtest/gtest.h>

#include "mahjong/hand.h"
#include "tests/mahjong/hand_notation.h"

namespace {

using namespace mahjong;

// Checks how ComputeHandPoints turns fu and han into a score and two payment shares, how it
// settles on one of several readings, and how yaku names map to table indexes. The scoring tests
// fill a THandWork directly instead of decomposing tiles, so fu and han are exact inputs. The call
// returns the score and also writes its results into the hand. A list of readings is closed by a
// kShapeEnd record right after the last one, and decomposition_count has to agree with it.
THandWork OneDecomposition(int fu, int han) {
    THandWork work;
    work.decompositions[0].shape = kShapeStandard;
    work.decompositions[0].fu_total = fu;
    work.decompositions[0].han_total = han;
    work.decompositions[1].shape = kShapeEnd;
    work.decomposition_count = 1;
    return work;
}

TEST(ComputeHandPoints, LimitsAndPayments) {
    // Amounts are in hundreds of points, each rounded up on its own. For 32 fu and 2 han, fu
    // becomes 40 and the base is 40 * 2^4 = 640: a win off a discard is 4 * 640 = 2560, so 26; the
    // dealer's share is 1280, so 13; a child's share is 640, so 7. Since 13 + 7 + 7 is 27, the
    // score cannot be derived by adding the shares.
    struct Row { const char* name; int fu, han; bool dealer; int score, dealer_share, child_share, fu_out; };
    // The rows probe the edges of the limits. 70 fu with 3 han gives a base of 70 * 32 = 2240,
    // which is cut to 2000. From 200 han on, full hundreds set the multiple: 299 still pays
    // double, and 500 pays no more than 300.
    const Row rows[] = {
        {"1 han 30 fu", 30, 1, false, 10, 5, 3, 30},
        {"1 han 30 fu dealer", 30, 1, true, 15, 5, 5, 30},
        {"fu rounds up", 32, 2, false, 26, 13, 7, 40},
        {"25 fu is kept", 25, 3, false, 32, 16, 8, 25},
        {"4 han 30 fu", 30, 4, false, 77, 39, 20, 30},
        {"4 han 30 fu dealer", 30, 4, true, 116, 39, 39, 30},
        {"3 han 70 fu reaches the cap", 70, 3, false, 80, 40, 20, 70},
        {"5 han cap for the dealer", 30, 5, true, 120, 40, 40, 30},
        {"6 han", 30, 6, false, 120, 60, 30, 30},
        {"7 han dealer", 30, 7, true, 180, 60, 60, 30},
        {"8 han", 30, 8, false, 160, 80, 40, 30},
        {"10 han", 30, 10, false, 160, 80, 40, 30},
        {"11 han", 30, 11, false, 240, 120, 60, 30},
        {"12 han dealer", 30, 12, true, 360, 120, 120, 30},
        {"13 han", 30, 13, false, 320, 160, 80, 30},
        {"199 han", 30, 199, false, 320, 160, 80, 30},
        {"double yakuman", 30, 200, false, 640, 320, 160, 30},
        {"299 han", 30, 299, true, 960, 320, 320, 30},
        {"triple yakuman", 30, 300, false, 960, 480, 240, 30},
        {"more than triple is triple", 30, 500, true, 1440, 480, 480, 30},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TMahjongHand hand;
        // Seat wind 0 is the dealer, whose win is six times the base instead of four and whose two
        // shares are equal.
        hand.seat_wind = row.dealer ? 0 : 2;
        THandWork work = OneDecomposition(row.fu, row.han);
        EXPECT_EQ(ComputeHandPoints(hand, work), row.score);
        EXPECT_EQ(hand.score, row.score);
        EXPECT_EQ(hand.dealer_share, row.dealer_share);
        EXPECT_EQ(hand.child_share, row.child_share);
        EXPECT_EQ(hand.fu, row.fu_out);
        EXPECT_EQ(hand.han, row.han);
    }
}

TEST(ComputeHandPoints, ChoiceOfTheBestDecomposition) {
    struct Reading { int fu, han; };
    struct Row { const char* name; std::vector<Reading> readings; int chosen; };
    // A later reading replaces the current one only if neither its points nor its han are lower.
    // In the second row 110 fu with 2 han is worth 71 against 39 for 30 fu with 3 han, yet it
    // loses on han. A reading with fu -1 does not compete, so its 2 han do not block the 1 han
    // reading after it.
    const Row rows[] = {
        {"a later equal reading wins the tie", {{40, 2}, {40, 2}}, 1},
        {"more points with fewer han are not taken", {{30, 3}, {110, 2}}, 0},
        {"more points and more han are taken", {{30, 2}, {30, 3}}, 1},
        {"a reading without yaku is passed over", {{-1, 2}, {30, 1}}, 1},
        {"fewer points are not taken", {{40, 3}, {30, 3}}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        THandWork work;
        int n = 0;
        for (const auto& r : row.readings) {
            work.decompositions[n].shape = kShapeStandard;
            work.decompositions[n].fu_total = r.fu;
            work.decompositions[n].han_total = r.han;
            work.yaku[n][0].han = n + 1;  // marks which reading's table was taken
            std::strcpy(work.yaku[n][0].name, "x");
            ++n;
        }
        work.decompositions[n].shape = kShapeEnd;
        work.decomposition_count = n;
        TMahjongHand hand;
        hand.seat_wind = 1;
        ComputeHandPoints(hand, work);
        EXPECT_EQ(hand.yaku[0].han, row.chosen + 1);
        EXPECT_EQ(hand.han, row.readings[row.chosen].han);
    }
}

TEST(ComputeHandPoints, NoWinningReadingGivesZero) {
    TMahjongHand hand;
    // Stale values go in first, so the zero score and the empty name below must come from the call
    // itself.
    hand.score = 50;
    std::strcpy(hand.yaku[0].name, "x");
    THandWork work = OneDecomposition(-1, 3);
    EXPECT_EQ(ComputeHandPoints(hand, work), 0);
    EXPECT_EQ(hand.score, 0);
    EXPECT_EQ(hand.yaku[0].name[0], 0);
}

TEST(YakuNames, IndexByLeadingName) {
    struct Row { const char* utf8; int index; };
    // Some names begin with another entry's full name, such as 四暗刻単騎 and 四暗刻. In those pairs the
    // longer name has the lower index (15 before 16, 53 and 60 before 61), so reordering the table
    // can change what a leading match finds.
    const Row rows[] = {
        {"ドラドラ", 53}, {"ドラ", 61}, {"ドラ爆", 60}, {"四暗刻単騎", 15}, {"四暗刻", 16},
        {"その他", 0}, {"役牌", 62}, {"ダブ南", 43}, {"中", 52}, {"知らない役", -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.utf8);
        // The table holds CP932 bytes while these literals are UTF-8, so names are converted
        // before the lookup.
        std::string name = platform::Utf8ToCp932(row.utf8);
        EXPECT_EQ(FindYakuIndex(name.c_str()), row.index);
        // Index 0 is a real entry; only -1 means not found and has no name to read back.
        if (row.index >= 0) EXPECT_STREQ(YakuName(row.index), name.c_str());
    }
}

}  // namespace
