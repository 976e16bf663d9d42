// The bodies of the table and hand commands; the built-ins around them
// (hand_builtins.cpp) read the arguments, load and store the state.
#pragma once

#include "mahjong/hand_ops.h"

namespace mahjong {

int MjSetWinds(TMahjongState& s);
int MjDealMyHand(TMahjongState& s);
int MjCanReach(TMahjongState& s);
int MjCanKan(const TMahjongState& s, int any);
int MjCheckMyWin(TMahjongState& s);
int MjGetYaku(TMahjongState& s);
int MjSettleExhausted(TMahjongState& s);

}  // namespace mahjong
