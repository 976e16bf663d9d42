// Registration of the mahjong commands with the script machine.
#pragma once

namespace mahjong {

// mj_new_wall, mj_draw, mj_take_tile, mj_return_tile, mj_add_dora.
void RegisterMahjongWallCommands();
// mj_set_winds, mj_sort_hand, mj_deal_my_hand, mj_can_reach, mj_can_kan,
// mj_check_my_win, mj_kan, mj_pon, mj_chi, mj_is_furiten, mj_count_waits,
// mj_get_yaku, mj_settle_exhausted.
void RegisterMahjongHandCommands();
// mj_my_draw and the computers' commands: mj_com_draw, mj_com_discard_slot,
// mj_com_discard, mj_com_complete_hand, mj_com_show_hand, mj_check_com_win,
// mj_com_try_pon, mj_com_try_chi.
void RegisterMahjongComCommands();
// mj_build_com_hands.
void RegisterMahjongDealCommands();

}  // namespace mahjong
