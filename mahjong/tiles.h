// Tile codes of the mahjong game: code = kind * 10 + copy (copy 0-3).
// Kinds 1-9, 11-19, 21-29 are the three suits, 31-34 the winds east to
// north, 35-37 the dragons white, green, red. 600 marks an empty hand slot;
// lists (discards, dora indicators, waits) end with -1.
#pragma once

namespace mahjong {

inline constexpr int kEmptySlot = 600;
inline constexpr int kEndOfList = -1;
inline constexpr int kKindCount = 40;   // tables by kind
inline constexpr int kHandSlots = 14;
inline constexpr int kComputers = 3;
inline constexpr int kOwnPlayer = 3;

// Meld marks beside a hand.
inline constexpr int kMarkConcealed = 0;
inline constexpr int kMarkPon = 4;
inline constexpr int kMarkOpenKan = 5;
inline constexpr int kMarkConcealedKan = -1;

constexpr bool IsValidKind(int kind) {
    return (kind >= 1 && kind <= 37) && kind % 10 != 0 && kind != 30;
}
constexpr bool IsSuitKind(int kind) { return kind >= 1 && kind <= 29 && kind % 10 != 0; }
constexpr bool IsHonourKind(int kind) { return kind >= 31 && kind <= 37; }
constexpr bool IsWindKind(int kind) { return kind >= 31 && kind <= 34; }
constexpr bool IsDragonKind(int kind) { return kind >= 35 && kind <= 37; }
constexpr bool IsTerminalKind(int kind) { return IsSuitKind(kind) && (kind % 10 == 1 || kind % 10 == 9); }
constexpr bool IsOrphanKind(int kind) { return IsTerminalKind(kind) || IsHonourKind(kind); }
constexpr bool IsSimpleKind(int kind) { return IsSuitKind(kind) && !IsOrphanKind(kind); }
// 0, 1, 2 for the suits, -1 for anything else.
constexpr int SuitOf(int kind) { return IsSuitKind(kind) ? kind / 10 : -1; }

// A code that names a tile: 0-399 with a valid kind.
constexpr bool IsTileCode(int code) { return code >= 0 && code < 400 && IsValidKind(code / 10); }
constexpr int KindOf(int code) { return code / 10; }

}  // namespace mahjong
