// TMahjongState: the native copy of the mahjong game's script variables.
// Every mahjong command fills it with LoadMahjongState, works on it and
// writes it back with StoreMahjongState (bridge.h); the game itself lives in
// the script variables, so a saved game carries it.
#pragma once

#include <array>

#include "mahjong/tiles.h"

namespace mahjong {

using HandInts = std::array<int, kHandSlots>;
using ComHandInts = std::array<int, kHandSlots * kComputers>;
using ComInts = std::array<int, kComputers>;

struct TMahjongState {
    // Own player.
    int my_score = 0;
    HandInts my_pre_te{};
    HandInts my_naki_flag{};
    HandInts my_naki_flag2{};
    std::array<int, 40> my_sute{};
    int my_is_reach = 0;
    int my_reach_cyokugo = 0;
    int my_kaze = 0;
    int my_luck = 0;
    int my_unluck = 0;

    // Table.
    int tatioya = 0;
    int ba_kaze = 0;
    int ba_mawari = 0;
    int kan_kazu = 0;
    int ba_100ten = 0;
    int ba_1000ten = 0;
    std::array<int, 12> dora{};
    std::array<int, 12> dora_ura{};
    int maj_mode = 0;
    int pi_tumo_nokori = 0;
    HandInts reach_sel_stat{};
    int last_sute = 0;
    int last_sute_pl = 0;
    int com_yuusen = 0;

    // Computers: 14 ints per computer, computer p at 14p .. 14p + 13.
    ComHandInts com_end{};
    ComHandInts com_endnaki{};
    ComHandInts com_end2{};
    ComHandInts com_endnaki2{};
    ComHandInts com_pre_te{};
    ComHandInts com_naki_flag{};
    ComHandInts com_naki_flag2{};
    std::array<int, 40 * kComputers> com_sute{};
    ComInts com_do_reach{};
    ComInts com_do_naki{};
    ComInts com_te_susunda{};
    ComInts com_is_tenpai{};
    ComInts com_score{};
    ComInts com_kaze{};
    ComInts com_is_reach{};
    ComInts com_reach_cyokugo{};
    ComInts com_id{};
    ComInts com_lvl{};
    ComInts com_tuyosa{};
    ComInts com_luck{};
    ComInts com_unluck{};
    std::array<int, 4> ply_luck_seed{};
    std::array<int, 8> ply_unluck_seed{};

    // Outcome flags.
    int is_tumo_not_wait = 0;
    int is_quit = 0;
    int winner = 0;
    int is_kandora_akero = 0;
    int is_tenho = 0;
    int is_haitei = 0;
    int is_tumo = 0;
    int is_kan_cyokugo = 0;

    // Rule switches (loaded only).
    int kuitan = 0;
    int tumopin = 0;
    int uradora = 0;
    int kandora = 0;
    int akau = 0;
    int dobon = 0;
    int tonnan = 0;
    int syairi = 0;
    int oyanagare = 0;
    int con_en = 0;
    int in_suv = 0;

    // Results of the last scoring (stored only).
    std::array<int, 8> yaku_no{};
    std::array<int, 8> yaku_han{};
    int yaku_fu_total = 0;
    int yaku_han_total = 0;
    int yaku_man_total = 0;
    int yaku_score = 0;
    int yaku_score_ko = 0;
    int yaku_score_oya = 0;
    int yaku_is_tumo = 0;
    int yaku_is_reach = 0;
    int yaku_my_kaze = 0;
};

// The engine-wide record, valid from a command's LoadMahjongState to its
// StoreMahjongState; it lives for the whole run.
TMahjongState& GetMahjongState();

// Number of computers taking part: @M_maj_mode@GLOBAL - 1, clamped to 0..3.
int ComputerCount(const TMahjongState& state);

}  // namespace mahjong
