/*
 * Builds and shuffles one shared wall and hands out its tiles. Entries before position are drawn
 * and those from position up to size are undrawn; each removal goes through TakeEntry, which swaps
 * the chosen entry to the front of the undrawn part. Two count tables follow these moves:
 * undrawn_counts covers all undrawn tiles, free_counts leaves out the reserved ones. BuildWall has
 * to run first, since with size 0 there is nothing to draw or reserve.
 */
#include "mahjong/wall.h"

#include "engine/library/random.h"

namespace mahjong {

namespace {

bool KindInRange(int kind) { return kind >= 0 && kind < kKindCount; }

// Moves the entry at j to the draw position and advances past it; the entry
// that stood at the draw position takes j's place, so the undrawn part stays
// a permutation of the undrawn tiles.
int TakeEntry(TMahjongWall& wall, int j) {
    // The count tables are left to the caller, which knows whether the tile was free or reserved.
    // The mark moves together with its tile, and j may equal the draw position.
    int p = wall.position;
    int tile = wall.tiles[j];
    wall.tiles[j] = wall.tiles[p];
    wall.reserved[j] = wall.reserved[p];
    wall.tiles[p] = tile;
    wall.reserved[p] = 0;
    wall.position = p + 1;
    return tile;
}

// n must be positive. BuildWall passes a nonzero size, and ReturnTileToWall steps the position
// back first, so at least one entry remains.
int RandomBelow(int n) { return engine::NextRandom() % n; }

}  // namespace

TMahjongWall& GetMahjongWall() {
    static TMahjongWall wall;
    return wall;
}

// Must equal the sum of TileSetFor: 34 kinds of four make 136, and without seven kinds 27 make
// 108.
int WallSizeFor(int players) {
    switch (players) {
    case 2: return 136;
    case 3: return 108;
    case 4: return 136;
    default: return 0;
    }
}

std::array<int, kKindCount> TileSetFor(int players) {
    std::array<int, kKindCount> set{};
    if (WallSizeFor(players) == 0) return set;
    for (int kind = 0; kind < kKindCount; ++kind) {
        if (!IsValidKind(kind)) continue;
        // The three-player set leaves out the first suit's 2 to 8.
        if (players == 3 && kind >= 2 && kind <= 8) continue;
        set[kind] = 4;
    }
    return set;
}

void BuildWall(TMahjongState& state) {
    int players = state.maj_mode;
    int size = WallSizeFor(players);
    if (size == 0) return;
    TMahjongWall& wall = GetMahjongWall();
    auto set = TileSetFor(players);
    wall.free_counts = set;
    wall.undrawn_counts = set;
    wall.reserved.fill(0);
    wall.tiles.fill(-1);
    int n = 0;
    // Writes exactly size entries, such as 310 to 313 for kind 31; the shuffle relies on that, or
    // it would mix in -1 entries.
    for (int kind = 0; kind < kKindCount; ++kind)
        for (int copy = 0; copy < set[kind]; ++copy) wall.tiles[n++] = kind * 10 + copy;
    wall.size = size;
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < size; ++i) {
            int j = RandomBelow(size);
            std::swap(wall.tiles[i], wall.tiles[j]);
        }
    }
    wall.position = 0;
    state.pi_tumo_nokori = players == 4 ? 70 : players == 2 ? 40 : 55;
}

int DrawWallTile() {
    TMahjongWall& wall = GetMahjongWall();
    for (int j = wall.position; j < wall.size; ++j) {
        // Reserved entries are stepped over but stay undrawn. With entries 0 and 1 reserved, the
        // tile at 2 is drawn, the reserved one from 0 moves to 2, and position becomes 1. If only
        // reserved tiles are left the result is -1.
        if (wall.reserved[j] != 0) continue;
        int tile = TakeEntry(wall, j);
        int kind = KindOf(tile);
        --wall.free_counts[kind];
        --wall.undrawn_counts[kind];
        return tile;
    }
    // Exhausted (or never built): no tile, and the position stays.
    return -1;
}

// The tile must be one that was drawn before; this is not checked, and another would put a second
// copy in the wall and raise its counts.
void ReturnTileToWall(int tile) {
    TMahjongWall& wall = GetMahjongWall();
    if (!IsTileCode(tile) || wall.position <= 0 || wall.position > wall.size) return;
    int kind = KindOf(tile);
    ++wall.free_counts[kind];
    ++wall.undrawn_counts[kind];
    int p = --wall.position;
    // Picks a random undrawn place so that the returned tile is not simply the next draw. The
    // entry there moves to p with its mark.
    int j = p + RandomBelow(wall.size - p);
    wall.tiles[p] = wall.tiles[j];
    wall.reserved[p] = wall.reserved[j];
    wall.tiles[j] = tile;
    wall.reserved[j] = 0;
}

int GetUndrawnCount(int kind) { return KindInRange(kind) ? GetMahjongWall().undrawn_counts[kind] : 0; }
int GetFreeCount(int kind) { return KindInRange(kind) ? GetMahjongWall().free_counts[kind] : 0; }

int ReserveWallTile(int kind) {
    TMahjongWall& wall = GetMahjongWall();
    if (!IsValidKind(kind)) return -1;
    // Searches from the far end, away from the draw position. The tile stays in place and undrawn,
    // so only free_counts drops; a further call reserves another copy.
    for (int j = wall.size - 1; j >= wall.position; --j) {
        if (wall.reserved[j] == 0 && KindOf(wall.tiles[j]) == kind) {
            wall.reserved[j] = 1;
            --wall.free_counts[kind];
            return wall.tiles[j];
        }
    }
    return -1;
}

int TakeReservedTile(int kind) {
    TMahjongWall& wall = GetMahjongWall();
    if (!IsValidKind(kind)) return -1;
    int found = -1;
    for (int j = wall.size - 1; j >= wall.position && found < 0; --j)
        if (wall.reserved[j] != 0 && KindOf(wall.tiles[j]) == kind) found = j;
    if (found < 0) {
        for (int j = wall.size - 1; j >= wall.position && found < 0; --j)
            if (KindOf(wall.tiles[j]) == kind) found = j;
        if (found < 0) return -1;
        // A tile from the second search was still free and has to leave free_counts too. A
        // reserved one left that table in ReserveWallTile.
        if (wall.reserved[found] == 0) --wall.free_counts[kind];
    }
    --wall.undrawn_counts[kind];
    return TakeEntry(wall, found);
}

// Never touches reserved tiles: it returns -1 even when reserved copies of the kind remain.
int TakeFreeTile(int kind) {
    TMahjongWall& wall = GetMahjongWall();
    if (!IsValidKind(kind)) return -1;
    for (int j = wall.size - 1; j >= wall.position; --j) {
        if (wall.reserved[j] == 0 && KindOf(wall.tiles[j]) == kind) {
            --wall.free_counts[kind];
            --wall.undrawn_counts[kind];
            return TakeEntry(wall, j);
        }
    }
    return -1;
}

int CanCompleteComHand(const TMahjongState& state, int computer) {
    if (computer < 0 || computer >= kComputers) return 0;
    // A copy, used up as a tally. Reserved tiles count as available. If the target needs three of
    // a kind with two undrawn, the tally goes 1, 0, -1 and the answer is 0.
    auto counts = GetMahjongWall().undrawn_counts;
    for (int s = 0; s < kHandSlots; ++s) {
        int i = computer * kHandSlots + s;
        if (state.com_naki_flag[i] != 0) continue;
        int kind = state.com_end[i];
        // A target kind that names no tile can never be drawn.
        if (!IsValidKind(kind) || --counts[kind] < 0) return 0;
    }
    return 1;
}

std::array<int, kKindCount> CountHandKinds(std::span<const int, kHandSlots> tiles,
                                           std::span<const int, kHandSlots> marks) {
    std::array<int, kKindCount> counts{};
    // The limits drop 600 and -1 and keep the index at 37 or below. Unlike CountSlots, an empty
    // slot does not end the count.
    for (int s = 0; s < kHandSlots; ++s)
        if (tiles[s] > 0 && tiles[s] < 380 && marks[s] == 0) ++counts[KindOf(tiles[s])];
    return counts;
}

}  // namespace mahjong
