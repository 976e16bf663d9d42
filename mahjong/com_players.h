// The computer players and the own player's lucky draws. A computer does not
// search for moves: it steers toward the target hand built at the deal
// (@M_com_end#@GLOBAL), and luck decides how fast its draws bring it there.
#pragma once

#include <array>

#include "mahjong/hand_ops.h"

namespace mahjong {

constexpr bool IsComputer(int c) { return c >= 0 && c < kComputers; }

// Computer c's rows inside the state.
struct TComRows {
    std::span<int, kHandSlots> target, target_marks;   // kinds, meld marks
    std::span<int, kHandSlots> target_tiles, target_tile_marks;  // @M_com_end2#, @M_com_endnaki2#
    std::span<int, kHandSlots> hand, marks, called;
    std::span<int, 40> discards;
};
TComRows ComRows(TMahjongState& state, int c);

// The hand := the target as tiles: the tile target when ready, else every
// concealed slot gets its target kind x 10 (600 where the kind names no tile).
void ShowTargetAsTiles(TMahjongState& state, int c);
// Rotates the target entries at from..from + 2 to to..to + 2, the ones in
// between moving up by three; nothing unless to <= from <= 11.
void MoveMeldTiles(TMahjongState& state, int c, int to, int from);

int ComLuckyDraw(TMahjongState& state, int c);
int ComDecidePon(TMahjongState& state, int c);
void ComDoPon(TMahjongState& state, int c);
int ComDecideChi(TMahjongState& state, int c);
void ComDoChi(TMahjongState& state, int c, int slot);
// The own player's candidate score; own slot 13 is put back as it was.
int ScoreTileForMe(TMahjongState& state, const std::array<int, kKindCount>& counts, int tile);

// The command bodies (computer c already checked to be 0-2).
int MjMyDraw(TMahjongState& state);
int MjComDraw(TMahjongState& state, int c);
int MjComDiscardSlot(TMahjongState& state, int c);
int MjComDiscard(TMahjongState& state, int c, int tile);
int MjComCompleteHand(TMahjongState& state, int c);
int MjComShowHand(TMahjongState& state, int c);
int MjCheckComWin(TMahjongState& state, int c);

}  // namespace mahjong
