// The wall commands as a script calls them, over real script variables.
#include <gtest/gtest.h>

#include "engine/files/crc.h"
#include "engine/library/random.h"
#include "engine/vm/builtin.h"
#include "engine/vm/thread.h"
#include "engine/vm/variables.h"
#include "mahjong/bridge.h"
#include "mahjong/commands.h"
#include "mahjong/wall.h"
#include "tests/engine/vm/vm_fixture.h"
#include "tests/mahjong/variable_names.h"
#include "tests/support/headless_fixture.h"

namespace {

using namespace mahjong;

// Wall commands are called by number on a live script thread: arguments go onto its stack, the
// builtin runs, and one result is popped. The rest of their effect is read from script globals and
// from the shared wall. The set-up creates the variable tables and the thread before it declares
// variables and gives them values, and each test builds a wall before it takes tiles.
class WallCommands : public testsupport::HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        vmtest::DestroyAllThreads();
        engine::InitVariableTable(engine::PersistentVariables, 0);
        engine::InitVariableTable(engine::GlobalVariables, engine::kInitialTableCapacity);
        // Call reads the current frame's stack pointer, so a thread must be selected before any
        // command runs.
        engine::SelectThread(engine::CreateScriptThread(0));
        ResetMahjongVariableAccess();
        RegisterMahjongWallCommands();
        mjtest::DeclareVariables();
        // A slot of -1 holds no indicator. The add command is expected to fill slot 0 and leave
        // slot 1 at -1.
        for (int& d : Array("@M_dora#@GLOBAL")) d = -1;
        for (int& d : Array("@M_dora_ura#@GLOBAL")) d = -1;
        Int("@M_maj_mode@GLOBAL") = 4;
    }
    void TearDown() override {
        vmtest::DestroyAllThreads();
        engine::FreeVariableTable(engine::PersistentVariables);
        engine::FreeVariableTable(engine::GlobalVariables);
        HeadlessTest::TearDown();
    }
    // Returns a reference into the variable table, so a test can set a value as well as read it.
    // The name must already be declared, because the lookup result is used unchecked.
    static int& Int(const char* name) { return engine::FindGlobalVariable(engine::CalcCrc32(name))->i; }
    static std::span<int> Array(const char* name) {
        engine::TScriptArray* a = engine::FindGlobalVariable(engine::CalcCrc32(name))->arr;
        return {engine::ArrayInts(a), static_cast<size_t>(engine::ArrayElementCount(a))};
    }
    static int Call(uint32_t id, std::vector<int> args) {
        int32_t before = engine::CurrentFrame()->sp;
        // Arguments are pushed last to first, which leaves the first one on top of the stack.
        for (auto it = args.rbegin(); it != args.rend(); ++it) engine::PushInt(*it);
        engine::CallBuiltin(id, static_cast<int32_t>(args.size()), 0);
        // The builtin must consume all its arguments and leave one value. Popping that value below
        // brings the stack back to where it started.
        EXPECT_EQ(engine::CurrentFrame()->sp, before + 1);
        int result = engine::GetStackTop()->i;
        --engine::CurrentFrame()->sp;
        return result;
    }
};

constexpr uint32_t kNewWall = 0xfaf17b1c, kDraw = 0x62442ec6, kTakeTile = 0x1cd5bca8, kReturnTile = 0xda60f137,
                   kAddDora = 0x2e99e98c;

TEST_F(WallCommands, AHandOfWallCommands) {
    engine::SeedRandom(99);
    EXPECT_EQ(Call(kNewWall, {}), 0);
    EXPECT_EQ(Int("@M_pi_tumo_nokori@GLOBAL"), 70);
    int tile = Call(kDraw, {});
    EXPECT_TRUE(IsTileCode(tile));
    EXPECT_EQ(Call(kReturnTile, {tile}), 0);
    // The draw moved the position to 1 and the return moved it back to 0.
    EXPECT_EQ(GetMahjongWall().position, 0);
    int east = Call(kTakeTile, {31});
    EXPECT_EQ(KindOf(east), 31);
    // 30 lies in the gap before the winds, which start at 31.
    EXPECT_EQ(Call(kTakeTile, {30}), -1);
    EXPECT_EQ(Call(kTakeTile, {}), -1);  // no argument: no kind
    EXPECT_EQ(Call(kAddDora, {}), 0);
    EXPECT_TRUE(IsTileCode(Array("@M_dora#@GLOBAL")[0]));
    EXPECT_TRUE(IsTileCode(Array("@M_dora_ura#@GLOBAL")[0]));
    EXPECT_EQ(Array("@M_dora#@GLOBAL")[1], -1);
    // One tile was taken by kind and two became indicators, so the position is 3.
    EXPECT_EQ(GetMahjongWall().position, 3);
}

TEST_F(WallCommands, ThreePlayers) {
    Int("@M_maj_mode@GLOBAL") = 3;
    engine::SeedRandom(5);
    Call(kNewWall, {});
    EXPECT_EQ(Int("@M_pi_tumo_nokori@GLOBAL"), 55);
    // The loop runs through all 108 tiles, well past the 55 in the counter, so that counter does
    // not limit the draw command.
    for (int i = 0; i < 108; ++i) {
        int kind = KindOf(Call(kDraw, {}));
        EXPECT_FALSE(kind >= 2 && kind <= 8);
    }
    EXPECT_EQ(Call(kDraw, {}), -1);
}

}  // namespace
