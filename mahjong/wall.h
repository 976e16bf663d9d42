// The wall: the one piece of mahjong state the engine keeps natively (it is
// not a script variable, so a saved game does not carry it). A shuffled array
// of tile codes with a draw position, a reserve mark per entry (tiles kept
// for a computer's stacked hand) and two tables of remaining counts by kind.
#pragma once

#include <array>
#include <span>

#include "mahjong/state.h"

namespace mahjong {

inline constexpr int kWallCapacity = 150;

struct TMahjongWall {
    std::array<int, kWallCapacity> tiles{};     // MahjongWall; -1 beyond the set
    std::array<int, kWallCapacity> reserved{};  // WallReserveMarks: 1 reserved
    int position = 0;                           // WallPosition: next entry to draw
    int size = 0;                               // entries in use; 0 = never built
    std::array<int, kKindCount> free_counts{};     // table A: undrawn and free
    std::array<int, kKindCount> undrawn_counts{};  // table B: all undrawn
};

TMahjongWall& GetMahjongWall();

// Wall size by player count (WallSizeTable); 0 for a count without a set.
int WallSizeFor(int players);
// The tile set by kind for a player count (TileSetTables); all 0 without one.
std::array<int, kKindCount> TileSetFor(int players);

// Builds and shuffles the wall for the state's player count and sets the
// draws left; other player counts change nothing.
void BuildWall(TMahjongState& state);

int DrawWallTile();                  // next free tile, or -1 when none is left
void ReturnTileToWall(int tile);
int GetUndrawnCount(int kind);       // table B
int GetFreeCount(int kind);          // table A
int ReserveWallTile(int kind);       // tile or -1
int TakeReservedTile(int kind);      // tile or -1
int TakeFreeTile(int kind);          // tile or -1
int CanCompleteComHand(const TMahjongState& state, int computer);

// KindCounts: the concealed tiles of a hand (meld mark 0) by kind.
std::array<int, kKindCount> CountHandKinds(std::span<const int, kHandSlots> tiles,
                                           std::span<const int, kHandSlots> marks);

int PickDoraIndicator(const TMahjongState& state);

// The wall commands' bodies (the state is loaded and stored around them).
int MjNewWall(TMahjongState& state);
int MjDraw(TMahjongState& state);
int MjTakeTile(TMahjongState& state, int kind);
int MjReturnTile(TMahjongState& state, int tile);
int MjAddDora(TMahjongState& state);

}  // namespace mahjong
