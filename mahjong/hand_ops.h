// Work on a player's hand inside the game state: melds, sorting, waits and
// furiten, shared by the hand commands and the computer players.
#pragma once

#include <array>
#include <span>

#include "mahjong/hand.h"
#include "mahjong/state.h"

namespace mahjong {

// A player's hand, meld marks and called marks inside the state: the own
// fields for player 3, computer p's row otherwise.
struct TPlayerHand {
    std::span<int, kHandSlots> tiles;
    std::span<int, kHandSlots> marks;
    std::span<int, kHandSlots> called;
};

constexpr bool IsPlayer(int player) { return player >= 0 && player <= kOwnPlayer; }
// A tile the set can hold: a used kind with copy 0-3.
constexpr bool IsPlayableTile(int code) { return IsTileCode(code) && code % 10 <= 3; }

TPlayerHand PlayerHand(TMahjongState& state, int player);  // player 0-3
// The player's discards, 40 entries, -1 ends.
std::span<const int, 40> PlayerDiscards(const TMahjongState& state, int player);
// Discards before the first -1, at most 40.
int CountDiscards(std::span<const int, 40> discards);

// Leading slots with a nonzero meld mark, at most 12 (four melds).
int MeldCount(std::span<const int, kHandSlots> marks);
// Bubble sort of the concealed part, slot 13 included, by tile code.
void SortHand(std::span<int, kHandSlots> tiles, std::span<const int, kHandSlots> marks);

// The called-mark slot of a meld starting at e, or -1 outside the meld.
int CalledMarkSlot(const TMahjongState& state, int e);

enum class MeldStatus { kDone, kNoMeld };
// Each leaves the hand untouched when its tiles are not there or a fifth
// meld would be needed. MeldKan's concealed is 1 for a concealed kan.
MeldStatus MeldKan(TMahjongState& state, const TPlayerHand& hand, int tile, int& concealed);
MeldStatus MeldPon(TMahjongState& state, const TPlayerHand& hand, int tile);
MeldStatus MeldChi(TMahjongState& state, const TPlayerHand& hand, int tile, int first_kind);

// FindWaits on the player's hand, into a hand of its own so that the last
// evaluation (GetMahjongHand) stays for mj_get_yaku.
int CountPlayerWaits(const TMahjongState& state, int player, std::array<int, kMaxWaits + 1>* waits = nullptr);
int IsFuriten(const TMahjongState& state, int player);

// Each not ready pays P, each ready receives R, by players and ready count
// (units of 100); 0 where nobody pays.
int ExhaustPay(int players, int ready);
int ExhaustReceive(int players, int ready);

// Limit class of the last evaluation's score (0-7) for @M_yaku_man_total.
int LimitClass(int score, int seat_wind);

// Adds without leaving the int range.
int SaturatingAdd(int a, int b);

}  // namespace mahjong
