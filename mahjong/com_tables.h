// Tables of the computer players whose values are this program's own: the
// rules name them without giving them.
#pragma once

namespace mahjong {

// Score of a not-ready computer's draw candidate by number 0-9: the runs a
// number can stand in. The lowest score is kept, so an unready computer
// draws lone terminals and honours, the tiles real players throw first.
inline constexpr int kDrawScoreNumberTable[10] = {0, 1, 2, 3, 3, 3, 3, 3, 2, 1};
// By kind mod 10 for the honours: the dragons 1, the winds 0.
inline constexpr int kDrawScoreHonourTable[10] = {0, 0, 0, 0, 0, 1, 1, 1, 0, 0};

// Offset of the called tile inside a computer's pon, by computer and
// discarder (0-3), following the own player's rule: the player on the right
// gives 2, opposite 1, left 0; -1 for no mark (self, or no such seat). With
// three players the own player sits at seat 2.
inline constexpr int kCallPositionTable4[3][4] = {{-1, 2, 1, 0}, {0, -1, 2, 1}, {1, 0, -1, 2}};
inline constexpr int kCallPositionTable3[3][4] = {{-1, 2, -1, 0}, {0, -1, -1, 2}, {-1, -1, -1, -1}};

}  // namespace mahjong
