// An assembled script builds walls and stacked targets again and again for
// 2, 3 and 4 players with pattern ids 0 and 136 (the basic shapes and the
// other-id choice); after every build a check command looks at the targets
// and the reservations.
#include <string>
#include <vector>

#include "engine/files/crc.h"
#include "engine/library/random.h"
#include "mahjong/bridge.h"
#include "mahjong/commands.h"
#include "mahjong/wall.h"
#include "tests/engine/vm/interp_fixture.h"
#include "tests/mahjong/variable_names.h"

namespace {

using namespace mahjong;

// CheckBuild is a plain function called from the script and has no fixture to write to, so its
// findings are kept in statics that the test clears before it starts.
std::vector<std::string>& Problems() {
    static std::vector<std::string> p;
    return p;
}
int& Checks() {
    static int n = 0;
    return n;
}

std::span<int> Array(const char* name) {
    engine::TScriptArray* a = engine::FindGlobalVariable(engine::CalcCrc32(name))->arr;
    return {engine::ArrayInts(a), static_cast<size_t>(engine::ArrayElementCount(a))};
}
int Int(const char* name) { return engine::FindGlobalVariable(engine::CalcCrc32(name))->i; }

// Runs as a builtin after each build, reads the script variables and the wall, and notes problems
// instead of asserting. It pushes one result, which the script's builtin.pop drops again.
int CheckBuild(int32_t, int) {
    ++Checks();
    int players = Int("@M_maj_mode@GLOBAL");
    int favoured = Int("@M_com_yuusen@GLOBAL");
    auto fail = [&](const std::string& what) { Problems().push_back(std::to_string(players) + ": " + what); };
    if (favoured < 0 || favoured >= players - 1) fail("favoured " + std::to_string(favoured));
    auto targets = Array("@M_com_end#@GLOBAL");
    for (int c = 0; c < players - 1; ++c)
        for (int s = 0; s < kHandSlots; ++s)
            if (!IsValidKind(targets[c * kHandSlots + s])) fail("computer " + std::to_string(c) + " slot " + std::to_string(s));
    const TMahjongWall& w = GetMahjongWall();
    int reserved = 0;
    for (int j = 0; j < w.size; ++j) reserved += w.reserved[j];
    int wanted = 0;
    // The range is tested again because a bad favoured index has only been noted so far and would
    // read outside the targets.
    if (favoured >= 0 && favoured < 3)
        for (int s = 0; s < kHandSlots; ++s) {
            int k = targets[favoured * kHandSlots + s];
            // With three players the kinds 2 to 8 are not expected in the wall. A run 1 2 3 then
            // adds one reserved tile, for the 1, and not three.
            wanted += players != 3 || !(k >= 2 && k <= 8);
        }
    if (reserved != wanted) fail("reserved " + std::to_string(reserved) + " of " + std::to_string(wanted));
    engine::PushInt(0);
    return 0;
}

class DealScript : public vmtest::InterpTest {};

TEST_F(DealScript, ManyBuildsForEveryTable) {
    ResetMahjongVariableAccess();
    RegisterMahjongWallCommands();
    RegisterMahjongDealCommands();
    mjtest::DeclareVariables();
    engine::RegisterBuiltin(vmtest::kCaptureAllId, "capture_all", engine::TBuiltinKind::kOrdinary, CheckBuild);
    Problems().clear();
    Checks() = 0;
    engine::SeedRandom(2027);
    std::string set_ids;
    for (int c = 0; c < 3; ++c) {
        // The remainder of the pass number by 2, times 136, gives id 0 on even passes and 136 on
        // odd ones, the same for all three computers.
        set_ids += "load int|frame 0 0\npush.i 2\nmod.i\npush.i 136\nmul.i\npush.i " + std::to_string(c) +
                   "\neset.i.pop int|global|idx1 \"@com_lvl#@GLOBAL\" 0\n";
    }
    // Pass i plays with i % 3 + 2 players and stores i % 4 in the first kaze entry. Pass 3, for
    // example, has 2 players, id 136 and kaze 3. Every six passes go through all pairs of table
    // size and id, so 600 passes build each pair 100 times.
    Start(R"(
        .entry main
        main:
        locals 0
        push.i 0
        set.i.pop int|frame 0 0
        loop:
        load int|frame 0 0
        push.i 3
        mod.i
        push.i 2
        add.i
        set.i.pop int|global "@M_maj_mode@GLOBAL" 0
        load int|frame 0 0
        push.i 4
        mod.i
        push.i 0
        eset.i.pop int|global|idx1 "@M_com_kaze#@GLOBAL" 0
    )" + set_ids + R"(
        builtin.pop mj_new_wall 0
        builtin.pop mj_build_com_hands 0
        builtin.pop capture_all 0
        load int|frame 0 0
        push.i 1
        add.i
        set.i.pop int|frame 0 0
        load int|frame 0 0
        push.i 600
        lt.i
        jt loop
        ret
    )");
    Turn();
    // Without this count an empty problem list would also pass if the script had stopped early or
    // never reached the check.
    EXPECT_EQ(Checks(), 600);
    EXPECT_TRUE(Problems().empty()) << Problems().size() << " problems, the first: " << Problems()[0];
}

}  // namespace
