// The computers' pon and chi: a computer calls only for a set its target
// hand has, by its call policy, and then moves that set to the front of the
// target so the target keeps matching the hand.
#include <algorithm>

#include "engine/library/random.h"
#include "mahjong/com_players.h"
#include "mahjong/com_tables.h"
#include "mahjong/hand_commands.h"
#include "mahjong/wall.h"

namespace mahjong {

namespace {

bool Favoured(const TMahjongState& s, int c) { return s.com_yuusen == c; }
// The favoured computer counts undrawn tiles, the others only free ones. TakeFor makes the same
// choice, and the two must agree so that a tile counted before a call can be taken during it.
int Available(const TMahjongState& s, int c, int kind) {
    return Favoured(s, c) ? GetUndrawnCount(kind) : GetFreeCount(kind);
}
int TakeFor(const TMahjongState& s, int c, int kind) {
    int t = Favoured(s, c) ? TakeReservedTile(kind) : TakeFreeTile(kind);
    // A failed take is negative and is stored as an empty slot.
    return t < 0 ? kEmptySlot : t;
}

bool HasDiscardedKind(TMahjongState& s, int c, int kind) {
    auto d = ComRows(s, c).discards;
    int n = CountDiscards(d);
    for (int i = 0; i < n; ++i)
        if (IsTileCode(d[i]) && KindOf(d[i]) == kind) return true;
    return false;
}

void AdvanceProgressOnOdd(TMahjongState& s, int c) {
    if (engine::NextRandom() & 1) s.com_te_susunda[c] = SaturatingAdd(s.com_te_susunda[c], 1);
}

// The meld count for a new meld; a fourth one ends the progress counter.
int NewMeldSlot(TMahjongState& s, int c, std::span<const int, kHandSlots> marks) {
    // The result serves as the first slot of the new meld, so 9 means slots 9 to 11, the fourth
    // set.
    int b = MeldCount(marks);
    if (b >= 9) s.com_te_susunda[c] = 15;
    return b;
}

// Gives which of the meld's three slots shows the called tile, or -1 to mark none. The player who
// discarded must be 0 to 3 because it indexes the tables.
int CalledOffset(const TMahjongState& s, int c) {
    int l = s.last_sute_pl;
    if (l < 0 || l > 3) return -1;
    switch (s.maj_mode) {
    case 4: return kCallPositionTable4[c][l];
    case 3: return kCallPositionTable3[c][l];
    case 2: return 1;
    default: return -1;
    }
}

}  // namespace

void MoveMeldTiles(TMahjongState& s, int c, int to, int from) {
    if (to < 0 || to > from || from > 11) return;
    TComRows r = ComRows(s, c);
    // The set changes places with the slots before it, which keep their order: with to 3 and from
    // 6, slots 6-8 land in 3-5 and the old 3-5 move to 6-8. Tiles and marks must turn alike to
    // stay paired.
    std::rotate(r.target.begin() + to, r.target.begin() + from, r.target.begin() + from + 3);
    std::rotate(r.target_marks.begin() + to, r.target_marks.begin() + from, r.target_marks.begin() + from + 3);
}

int ComDecidePon(TMahjongState& s, int c) {
    int discard = s.last_sute;
    if (s.com_is_tenpai[c] || !IsTileCode(discard)) return 0;
    int kind = KindOf(discard);
    if (HasDiscardedKind(s, c, kind)) return 0;
    TComRows r = ComRows(s, c);
    for (int i = 0; i < kHandSlots; ++i) {
        if (r.marks[i] != 0 || r.target_marks[i] != kMarkPon || r.target[i] != kind) continue;
        // The first open target slot that matches settles the answer. A mark in slot 11 means the
        // fourth meld is already there.
        if (s.com_do_naki[c] == 0 || r.marks[11] != 0) return 0;
        // This comes before the tile count, so the counter can advance even when the pon is then
        // refused.
        AdvanceProgressOnOdd(s, c);
        // The discard is the third tile, so two more are needed.
        if (Available(s, c, kind) < 2) return 0;
        ComDoPon(s, c);
        return 1;
    }
    return 0;
}

void ComDoPon(TMahjongState& s, int c) {
    TComRows r = ComRows(s, c);
    int discard = s.last_sute;
    int kind = KindOf(discard);
    int b = NewMeldSlot(s, c, r.marks);
    if (b > 11) return;
    for (int j = 0; j < 3; ++j) {
        r.marks[b + j] = kMarkPon;
        r.called[b + j] = 0;
    }
    r.hand[b] = discard;
    r.hand[b + 1] = TakeFor(s, c, kind);
    r.hand[b + 2] = TakeFor(s, c, kind);
    // The search starts at b so that sets already melded stay in place.
    for (int j = b; j < kHandSlots; ++j) {
        if (r.target_marks[j] == kMarkPon && r.target[j] == kind) {
            MoveMeldTiles(s, c, b, j);
            break;
        }
    }
    // Copied only once the hand slots are filled, and from slot 0, so the earlier melds are
    // refreshed too.
    std::copy(r.hand.begin(), r.hand.begin() + b + 3, r.target_tiles.begin());
    std::copy(r.marks.begin(), r.marks.begin() + b + 3, r.target_tile_marks.begin());
    int offset = CalledOffset(s, c);
    if (offset >= 0) r.called[b + offset] = 1;
}

int ComDecideChi(TMahjongState& s, int c) {
    int discard = s.last_sute;
    if (s.com_is_tenpai[c] || !IsTileCode(discard)) return 0;
    int kind = KindOf(discard);
    if (HasDiscardedKind(s, c, kind)) return 0;
    TComRows r = ComRows(s, c);
    int slot = -1;
    for (int i = 0; i < kHandSlots; ++i) {
        int m = r.target_marks[i];
        if (r.marks[i] != 0 || m < 1 || m > 3 || r.target[i] != kind) continue;
        // Marks 1, 2 and 3 are the low, middle and high tile of a run. A run that lacks its middle
        // tile is taken at once; otherwise the first match stands.
        if (m == 2) {
            slot = i;
            break;
        }
        if (slot < 0) slot = i;
    }
    if (slot < 0 || s.com_do_naki[c] == 0 || r.marks[11] != 0) return 0;
    AdvanceProgressOnOdd(s, c);
    int m = r.target_marks[slot];
    // The other two kinds of the run. For a discard of kind 5, mark 1 needs 6 and 7, mark 2 needs
    // 4 and 6, and mark 3 needs 3 and 4.
    int need[2] = {m == 1 ? kind + 1 : m == 2 ? kind - 1 : kind - 2, m == 1 ? kind + 2 : m == 2 ? kind + 1 : kind - 1};
    for (int k : need)
        if (Available(s, c, k) < 1) return 0;
    bool eager = s.com_do_naki[c] == 2;
    // Policy 2 calls on an even random number, about half the time; other nonzero policies call
    // about one time in four.
    bool call = eager ? (engine::NextRandom() & 1) == 0 : engine::NextRandom() % 4 == 0;
    if (!call) return 0;
    ComDoChi(s, c, slot);
    return 1;
}

void ComDoChi(TMahjongState& s, int c, int slot) {
    TComRows r = ComRows(s, c);
    int discard = s.last_sute;
    int d = NewMeldSlot(s, c, r.marks);
    if (d > 11) return;
    // Stepping back by the mark finds the start of the run: slot 7 with mark 2 gives 6. From here
    // on the target is read at d, since slot may now hold another tile.
    MoveMeldTiles(s, c, d, slot - r.target_marks[slot] + 1);
    bool called_done = false;
    for (int j = 0; j < 3; ++j) {
        int g = r.target[d + j];
        r.marks[d + j] = j + 1;
        r.target_tile_marks[d + j] = j + 1;
        // The discard fills the slot of its own kind, so the called mark follows from the run and
        // needs no position table.
        if (!called_done && g == KindOf(discard)) {
            r.hand[d + j] = discard;
            r.called[d + j] = 1;
            called_done = true;
        } else {
            r.hand[d + j] = TakeFor(s, c, g);
            r.called[d + j] = 0;
        }
        r.target_tiles[d + j] = r.hand[d + j];
    }
}

}  // namespace mahjong
