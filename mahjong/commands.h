// Registration of the mahjong commands with the script machine.
#pragma once

namespace mahjong {

// mj_new_wall, mj_draw, mj_take_tile, mj_return_tile, mj_add_dora.
void RegisterMahjongWallCommands();

}  // namespace mahjong
