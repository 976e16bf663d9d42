// The demo game's mahjong part, headless: its script declares the game's
// variables, builds the computers' targets, deals the own hand, makes a
// lucky draw and draws one bar per tile, then one per kind of computer 0's
// target, the height following the kind. Drawing is captured, not shown.
#include <filesystem>

#include "engine/files/crc.h"
#include "engine/library/general.h"
#include "engine/library/random.h"
#include "mahjong/bridge.h"
#include "mahjong/commands.h"
#include "mahjong/tiles.h"
#include "mahjong/wall.h"
#include "platform/headless.h"
#include "tests/engine/vm/interp_fixture.h"
#include "tests/support/headless_fixture.h"
#include "tests/support/run_program.h"

namespace {

constexpr uint32_t kGetFrontBuffer = 0x3e11f2c5, kBoxFill = 0xd01be374;

int AnswerOne(int32_t, int) {
    engine::PushInt(1);
    return 0;
}

class MahjongDemo : public vmtest::InterpTest {};

TEST_F(MahjongDemo, DealsAndDrawsABarPerTile) {
    ASSERT_TRUE(platform::Init(platform::BackendKind::Headless));
    std::filesystem::copy_file(testsupport::BuildFolder() + "/demo/start.kvo", dir.path / "start.kvo");
    mahjong::ResetMahjongVariableAccess();
    engine::RegisterArrayCommands();
    mahjong::RegisterMahjongWallCommands();
    mahjong::RegisterMahjongHandCommands();
    mahjong::RegisterMahjongComCommands();
    mahjong::RegisterMahjongDealCommands();
    engine::RegisterBuiltin(kGetFrontBuffer, "get_frontbuffer", engine::TBuiltinKind::kOrdinary, AnswerOne);
    engine::RegisterBuiltin(kBoxFill, "grp_boxfill", engine::TBuiltinKind::kOrdinary, vmtest::CaptureAllHandler);
    ASSERT_NE(engine::OpenScriptObject("start.kvo"), nullptr);
    engine::SeedRandom(7);
    Start(".entry main\nmain:\n call.pop \"mahjong_demo\" 0\n ret\n");
    Turn();
    EXPECT_TRUE(platform::headless::ShownBoxes().empty()) << platform::headless::ShownBoxes()[0].text;
    auto* hand = engine::FindGlobalVariable(engine::CalcCrc32("@M_my_pre_te#@GLOBAL"));
    ASSERT_NE(hand, nullptr);
    const int* tiles = engine::ArrayInts(hand->arr);
    // Six arguments a bar, first to last: page, x, y, width, height, colour.
    const auto& cells = vmtest::CapturedCells();
    ASSERT_EQ(cells.size(), 28u * 6);
    for (int s = 0; s < 14; ++s) {
        ASSERT_TRUE(mahjong::IsTileCode(tiles[s]));
        int kind = tiles[s] / 10;
        EXPECT_EQ(cells[6 * s + 1].i, 80 + 36 * s);
        EXPECT_EQ(cells[6 * s + 2].i, 470 - kind);
        EXPECT_EQ(cells[6 * s + 4].i, kind + 6);
    }
    // Then computer 0's target, kind by kind.
    auto* target = engine::FindGlobalVariable(engine::CalcCrc32("@M_com_end#@GLOBAL"));
    const int* kinds = engine::ArrayInts(target->arr);
    const int orphans[13] = {1, 9, 11, 19, 21, 29, 31, 32, 33, 34, 35, 36, 37};
    for (int s = 0; s < 14; ++s) {
        if (s < 13) EXPECT_EQ(kinds[s], orphans[s]);  // pattern 59
        ASSERT_TRUE(mahjong::IsValidKind(kinds[s]));
        EXPECT_EQ(cells[6 * (14 + s) + 2].i, 414 - kinds[s]);
        // Both rows stay below the other parts of the demo (y 362 on).
        EXPECT_GE(cells[6 * (14 + s) + 2].i, 362);
    }
    EXPECT_EQ(mahjong::GetMahjongWall().position, 14);  // the four other candidates went back
    platform::Shutdown();
}

}  // namespace
