// Every script variable the mahjong bridge reaches, with its size as the
// scripts create it (0 = an int).
#pragma once

#include <utility>

#include "engine/files/crc.h"
#include "engine/vm/value.h"
#include "engine/vm/variables.h"
#include "mahjong/state.h"

namespace mjtest {

inline constexpr std::pair<const char*, int> kVariables[] = {
    {"@M_my_score@GLOBAL", 0}, {"@M_my_pre_te#@GLOBAL", 14}, {"@M_my_naki_flag#@GLOBAL", 14},
    {"@M_my_naki_flag2#@GLOBAL", 14}, {"@M_my_sute#@GLOBAL", 40}, {"@M_my_is_reach@GLOBAL", 0},
    {"@M_my_reach_cyokugo@GLOBAL", 0}, {"@M_my_kaze@GLOBAL", 0}, {"@M_my_luck@GLOBAL", 0},
    {"@M_my_unluck@GLOBAL", 0}, {"@M_tatioya@GLOBAL", 0}, {"@M_ba_kaze@GLOBAL", 0},
    {"@M_ba_mawari@GLOBAL", 0}, {"@M_kan_kazu@GLOBAL", 0}, {"@M_ba_100ten@GLOBAL", 0},
    {"@M_ba_1000ten@GLOBAL", 0}, {"@M_dora#@GLOBAL", 12}, {"@M_dora_ura#@GLOBAL", 12},
    {"@M_maj_mode@GLOBAL", 0}, {"@M_pi_tumo_nokori@GLOBAL", 0}, {"@M_reach_sel_stat#@GLOBAL", 14},
    {"@M_last_sute@GLOBAL", 0}, {"@M_last_sute_pl@GLOBAL", 0}, {"@M_com_yuusen@GLOBAL", 0},
    {"@M_com_end#@GLOBAL", 42}, {"@M_com_endnaki#@GLOBAL", 42}, {"@M_com_end2#@GLOBAL", 42},
    {"@M_com_endnaki2#@GLOBAL", 42}, {"@M_com_pre_te#@GLOBAL", 42}, {"@M_com_naki_flag#@GLOBAL", 42},
    {"@M_com_naki_flag2#@GLOBAL", 42}, {"@M_com_sute#@GLOBAL", 120}, {"@M_com_do_reach#@GLOBAL", 3},
    {"@M_com_do_naki#@GLOBAL", 3}, {"@M_com_te_susunda#@GLOBAL", 3}, {"@M_com_is_tenpai#@GLOBAL", 3},
    {"@M_com_score#@GLOBAL", 3}, {"@M_com_kaze#@GLOBAL", 3}, {"@M_com_is_reach#@GLOBAL", 3},
    {"@M_com_reach_cyokugo#@GLOBAL", 3}, {"@com_id#@GLOBAL", 3}, {"@com_lvl#@GLOBAL", 3},
    {"@com_tuyosa#@GLOBAL", 3}, {"@com_luck#@GLOBAL", 3}, {"@com_unluck#@GLOBAL", 3},
    {"@ply_luck_seed#@GLOBAL", 4}, {"@ply_unluck_seed#@GLOBAL", 8},
    {"@O_is_tumo_not_wait@GLOBAL", 0}, {"@O_is_quit@GLOBAL", 0}, {"@O_winner@GLOBAL", 0},
    {"@O_is_kandora_akero@GLOBAL", 0}, {"@O_is_tenho@GLOBAL", 0}, {"@O_is_haitei@GLOBAL", 0},
    {"@O_is_tumo@GLOBAL", 0}, {"@O_is_kan_cyokugo@GLOBAL", 0},
    {"#kuitan@CONFIG", 0}, {"#tumopin@CONFIG", 0}, {"#uradora@CONFIG", 0}, {"#kandora@CONFIG", 0},
    {"#akau@CONFIG", 0}, {"#dobon@CONFIG", 0}, {"#tonnan@CONFIG", 0}, {"#syairi@CONFIG", 0},
    {"#oyanagare@CONFIG", 0}, {"@ConEn@GLOBAL", 0}, {"@InSuv@GLOBAL", 0},
    {"@M_yaku_no#@GLOBAL", 8}, {"@M_yaku_han#@GLOBAL", 8}, {"@M_yaku_fu_total@GLOBAL", 0},
    {"@M_yaku_han_total@GLOBAL", 0}, {"@M_yaku_man_total@GLOBAL", 0}, {"@M_yaku_score@GLOBAL", 0},
    {"@M_yaku_score_ko@GLOBAL", 0}, {"@M_yaku_score_oya@GLOBAL", 0}, {"@M_yaku_is_tumo@GLOBAL", 0},
    {"@M_yaku_is_reach@GLOBAL", 0}, {"@M_yaku_my_kaze@GLOBAL", 0},
};

// Creates every one of them in the engine's tables as the game's scripts
// do: "@" names game-global, "#" names persistent, arrays of their size.
// New variables go with a new engine record: results kept from an earlier
// test (the yaku, stored by every command that stores) would be written over them.
inline void DeclareVariables() {
    mahjong::GetMahjongState() = {};
    for (auto [name, size] : kVariables) {
        engine::TVariableTable& table = name[0] == '@' ? engine::GlobalVariables : engine::PersistentVariables;
        const int32_t index = engine::AppendVariable(table, engine::CalcCrc32(name), name[0] == '@' ? 1 : 0);
        engine::TScriptValue& v = table.entries[index];
        if (size > 0) {
            v.type = engine::kTypeIntArray;
            v.arr = engine::NewArray(engine::kTypeIntArray, 1, 1, size);
        }
    }
}

}  // namespace mjtest
