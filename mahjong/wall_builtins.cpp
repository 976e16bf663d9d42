// The wall commands as script built-ins: each loads the game state, works on
// it and stores it back, and pushes one int.
#include "engine/library/args.h"
#include "engine/vm/builtin.h"
#include "engine/vm/thread.h"
#include "mahjong/bridge.h"
#include "mahjong/commands.h"
#include "mahjong/wall.h"

namespace mahjong {

namespace {

using engine::library::ArgInt;

// A missing argument reads as -1 (no tile, no kind) rather than a cell that
// is not an argument.
int IntArgument(int32_t argument_count, int k) { return argument_count >= k ? ArgInt(k) : -1; }

template <int (*Body)(TMahjongState&)>
int NoArgument(int32_t, int) {
    LoadMahjongState();
    int result = Body(GetMahjongState());
    StoreMahjongState();
    engine::PushInt(result);
    return 0;
}

template <int (*Body)(TMahjongState&, int)>
int OneArgument(int32_t argument_count, int) {
    int argument = IntArgument(argument_count, 1);
    LoadMahjongState();
    int result = Body(GetMahjongState(), argument);
    StoreMahjongState();
    engine::PushInt(result);
    return 0;
}

}  // namespace

void RegisterMahjongWallCommands() {
    constexpr engine::TBuiltinKind k = engine::TBuiltinKind::kOrdinary;
    engine::RegisterBuiltin(0xfaf17b1c, "mj_new_wall", k, NoArgument<MjNewWall>);
    engine::RegisterBuiltin(0x62442ec6, "mj_draw", k, NoArgument<MjDraw>);
    engine::RegisterBuiltin(0x1cd5bca8, "mj_take_tile", k, OneArgument<MjTakeTile>);
    engine::RegisterBuiltin(0xda60f137, "mj_return_tile", k, OneArgument<MjReturnTile>);
    engine::RegisterBuiltin(0x2e99e98c, "mj_add_dora", k, NoArgument<MjAddDora>);
}

}  // namespace mahjong
