// An assembled script plays the own player's part of a hand with the hand
// commands; the test reads the results from the script's variables.
#include "engine/files/crc.h"
#include "engine/library/random.h"
#include "mahjong/bridge.h"
#include "mahjong/commands.h"
#include "mahjong/hand.h"
#include "mahjong/tiles.h"
#include "platform/sjis.h"
#include "tests/engine/vm/interp_fixture.h"
#include "tests/mahjong/hand_notation.h"
#include "tests/mahjong/variable_names.h"

namespace {

using namespace mahjong;

// Gives each test an interpreter with the mahjong commands and variables in place. Test and script
// share state through global variables, looked up by the CRC-32 of the full name including
// @GLOBAL.
class HandScript : public vmtest::InterpTest {
protected:
    void SetUp() override {
        InterpTest::SetUp();
        ResetMahjongVariableAccess();
        RegisterMahjongWallCommands();
        RegisterMahjongHandCommands();
        mjtest::DeclareVariables();
        // A value of -1 ends these lists, so they start out empty. Array dereferences what it
        // finds, so the variables must be declared before this loop.
        for (const char* list : {"@M_dora#@GLOBAL", "@M_dora_ura#@GLOBAL", "@M_my_sute#@GLOBAL", "@M_com_sute#@GLOBAL"})
            for (int& d : Array(list)) d = -1;
    }
    static int& Int(const char* name) { return engine::FindGlobalVariable(engine::CalcCrc32(name))->i; }
    // The span points into the script's own storage: writing through it changes what the next
    // script sees, and later script changes show through it.
    static std::span<int> Array(const char* name) {
        engine::TScriptArray* a = engine::FindGlobalVariable(engine::CalcCrc32(name))->arr;
        return {engine::ArrayInts(a), static_cast<size_t>(engine::ArrayElementCount(a))};
    }
    void Run(const std::string& body, const std::string& name) {
        Start(".entry main\nmain:\n" + body + "\n ret\n", name);
        Turn();
    }
};


// Two scripts run in turn: the first deals, the second makes three calls on a hand the test has
// laid out, then draws and wins.
TEST_F(HandScript, DealsCallsAndScores) {
    engine::SeedRandom(11);
    Run(R"(
        push.i 4
        set.i.pop int|global "@M_maj_mode@GLOBAL" 0
        push.i 1
        set.i.pop int|global "@M_tatioya@GLOBAL" 0
        builtin.pop mj_new_wall 0
        builtin.pop mj_set_winds 0
        builtin.pop mj_deal_my_hand 0
        push.i 3
        builtin.pop mj_sort_hand 1
        push.i 3
        builtin mj_count_waits 1
        builtin.pop capture 1
    )", "deal");
    auto hand = Array("@M_my_pre_te#@GLOBAL");
    EXPECT_TRUE(std::is_sorted(hand.begin(), hand.end()));
    for (int s = 0; s < 13; ++s) EXPECT_TRUE(IsTileCode(hand[s]));
    EXPECT_EQ(hand[13], kEmptySlot);
    EXPECT_EQ(Int("@M_my_kaze@GLOBAL"), 2);  // computer 1 deals: the own player is west
    ASSERT_EQ(vmtest::CapturedCells().size(), 1u);

    // A hand to call on: pon 5m, chi 2p, open kan of 9s, then 8m after the kan.
    auto parsed = mjtest::ParseHand("55m 34p 999s 11z 67m 77z");
    // Writes 13 tiles over the dealt ones. The two 7z are there to be thrown away: the script
    // empties slot 13 after the pon and after the chi, in place of a discard.
    std::copy(parsed.tiles.begin(), parsed.tiles.end(), hand.begin());
    vmtest::CapturedCells().clear();
    Run(R"(
        push.i 0
        set.i.pop int|global "@M_last_sute_pl@GLOBAL" 0
        push.i 51
        push.i 3
        builtin.pop mj_pon 2
        push.i 600
        push.i 13
        eset.i.pop int|global|idx1 "@M_my_pre_te#@GLOBAL" 0
        push.i 12
        push.i 120
        push.i 3
        builtin.pop mj_chi 3
        push.i 600
        push.i 13
        eset.i.pop int|global|idx1 "@M_my_pre_te#@GLOBAL" 0
        push.i 290
        push.i 3
        builtin mj_kan 2
        builtin.pop capture 1
        push.i 80
        push.i 13
        eset.i.pop int|global|idx1 "@M_my_pre_te#@GLOBAL" 0
        push.i 1
        set.i.pop int|global "@O_is_tumo@GLOBAL" 0
        builtin mj_check_my_win 0
        builtin.pop capture 1
        builtin.pop mj_get_yaku 0
    )", "calls");
    ASSERT_EQ(vmtest::CapturedCells().size(), 2u);
    EXPECT_EQ(vmtest::CapturedCells()[0].i, 0);  // an open kan
    EXPECT_EQ(vmtest::CapturedCells()[1].i, 1);  // the hand wins
    // The called sets fill slots 0 to 8 in the order of the calls, then come the concealed tiles,
    // with the drawn 8m in slot 13. Both 7z are gone.
    EXPECT_EQ(mjtest::PrintTiles(hand), "5m5m5m2p3p4p9s9s9s6m7m1z1z8m");
    auto marks = Array("@M_my_naki_flag#@GLOBAL");
    // 4 marks the pon, 1 to 3 the places within the chi, 5 the open kan and 0 the concealed tiles.
    EXPECT_EQ(std::vector<int>(marks.begin(), marks.end()),
              (std::vector<int>{4, 4, 4, 1, 2, 3, 5, 5, 5, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Int("@M_kan_kazu@GLOBAL"), 1);
    // The script does not write this flag itself; it has to come from the commands.
    EXPECT_EQ(Int("@O_is_kan_cyokugo@GLOBAL"), 1);
    auto yaku = Array("@M_yaku_no#@GLOBAL");
    bool rinshan = false;
    for (int i = 0; i < 8 && yaku[i] != -1; ++i)
        rinshan = rinshan || platform::Cp932ToUtf8(YakuName(yaku[i])) == "嶺上開花";
    EXPECT_TRUE(rinshan);
    EXPECT_EQ(Int("@M_yaku_score@GLOBAL"), GetMahjongHand().score);
    // Rules out that the two scores agree only because both are zero.
    EXPECT_GT(Int("@M_yaku_score@GLOBAL"), 0);
}

}  // namespace
