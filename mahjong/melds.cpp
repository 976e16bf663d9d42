// Pon, chi and kan on a player's hand, and the sorting and counting they
// share with the other hand commands.
#include <algorithm>
#include <climits>
#include <cstdint>

#include "mahjong/hand_ops.h"

namespace mahjong {

namespace {

// Below every tile code and every empty mark, so the slots a kan empties
// sort to the front of the concealed part.
constexpr int kRemoved = INT_MIN;

bool HoldsKind(int code, int kind) { return IsTileCode(code) && KindOf(code) == kind; }

// Both ends are included, so callers pass 12 to leave out slot 13 and 13 to count it.
int CountKind(const HandInts& tiles, int from, int to, int kind) {
    int n = 0;
    for (int s = from; s <= to; ++s) n += HoldsKind(tiles[s], kind);
    return n;
}

// Swaps the first tile of kind at or after slot into slot.
void GatherKind(HandInts& tiles, int slot, int kind) {
    // The search starts at slot itself, so a tile already in place is swapped with itself. If the
    // kind is absent nothing moves, which is why the callers count first.
    for (int q = slot; q < kHandSlots; ++q) {
        if (HoldsKind(tiles[q], kind)) {
            std::swap(tiles[slot], tiles[q]);
            return;
        }
    }
}

// Working copy of one hand. A meld changes only this copy until CommitTo, so returning kNoMeld
// early leaves the player's hand as it was.
struct Work {
    HandInts tiles, marks, called;
    explicit Work(const TPlayerHand& h) {
        std::copy(h.tiles.begin(), h.tiles.end(), tiles.begin());
        std::copy(h.marks.begin(), h.marks.end(), marks.begin());
        std::copy(h.called.begin(), h.called.end(), called.begin());
    }
    void CommitTo(const TPlayerHand& h) const {
        std::copy(tiles.begin(), tiles.end(), h.tiles.begin());
        std::copy(marks.begin(), marks.end(), h.marks.begin());
        std::copy(called.begin(), called.end(), h.called.begin());
    }
    void Sort() { SortHand(tiles, marks); }
};

}  // namespace

// The spans point into state, so writes through them change it and they must not outlive it.
// Computer rows lie one after another, and player is not checked here.
TPlayerHand PlayerHand(TMahjongState& state, int player) {
    if (player == kOwnPlayer) return {state.my_pre_te, state.my_naki_flag, state.my_naki_flag2};
    auto row = [&](ComHandInts& all) { return std::span<int, kHandSlots>(all.data() + player * kHandSlots, kHandSlots); };
    return {row(state.com_pre_te), row(state.com_naki_flag), row(state.com_naki_flag2)};
}

std::span<const int, 40> PlayerDiscards(const TMahjongState& state, int player) {
    if (player == kOwnPlayer) return state.my_sute;
    return std::span<const int, 40>(state.com_sute.data() + player * 40, 40);
}

int CountDiscards(std::span<const int, 40> discards) {
    int n = 0;
    while (n < 40 && discards[n] != -1) ++n;
    return n;
}

int MeldCount(std::span<const int, kHandSlots> marks) {
    int n = 0;
    while (n < 12 && marks[n] != 0) ++n;
    return n;
}

// Only tiles move: from the first concealed slot on the marks are expected to be 0, so they need
// not follow. Marks of a new meld must therefore be set before the sort that should spare it.
void SortHand(std::span<int, kHandSlots> tiles, std::span<const int, kHandSlots> marks) {
    int from = MeldCount(marks);
    for (int end = kHandSlots - 1; end > from; --end)
        for (int s = from; s < end; ++s)
            if (tiles[s] > tiles[s + 1]) std::swap(tiles[s], tiles[s + 1]);
}

// Places the mark by who discarded last. With four players last_sute_pl 0, 1 and 2 give e + 2, e +
// 1 and e, and 3 falls outside and gives -1. With three, 0 gives e + 2 and the rest e; with two it
// is the middle slot.
int CalledMarkSlot(const TMahjongState& state, int e) {
    int64_t l = state.last_sute_pl;
    int64_t p;
    switch (state.maj_mode) {
    case 2: p = e + 1; break;
    case 3: p = l != 0 ? e : e + 2; break;
    case 4: p = e + 2 - l; break;
    default: return -1;
    }
    return p >= e && p <= e + 2 ? static_cast<int>(p) : -1;
}

MeldStatus MeldPon(TMahjongState& state, const TPlayerHand& hand, int tile) {
    Work w(hand);
    int b = MeldCount(w.marks);
    int kind = KindOf(tile);
    // Slot 13 is left out of the count because the claimed tile overwrites it next.
    if (b >= 12 || CountKind(w.tiles, b, 12, kind) < 2) return MeldStatus::kNoMeld;
    w.tiles[13] = tile;
    for (int j = 0; j < 3; ++j) {
        w.marks[b + j] = kMarkPon;
        w.called[b + j] = 0;
        GatherKind(w.tiles, b + j, kind);
    }
    int p = CalledMarkSlot(state, b);
    if (p >= 0) {
        // GatherKind takes tiles from the left, so with two matching tiles in hand the claimed one
        // from slot 13 arrives last, at b + 2; this moves it to the marked slot.
        std::swap(w.tiles[p], w.tiles[b + 2]);
        w.called[p] = 1;
    }
    w.Sort();
    w.CommitTo(hand);
    return MeldStatus::kDone;
}

MeldStatus MeldChi(TMahjongState&, const TPlayerHand& hand, int tile, int first_kind) {
    Work w(hand);
    int b = MeldCount(w.marks);
    int kind = KindOf(tile);
    if (b >= 12) return MeldStatus::kNoMeld;
    // The claimed kind needs no tile in the hand; the other two kinds need one each.
    for (int d = 0; d < 3; ++d)
        if (first_kind + d != kind && CountKind(w.tiles, b, 12, first_kind + d) < 1) return MeldStatus::kNoMeld;
    // The claimed tile takes slot b and the tile from there moves to slot 13, so both stay within
    // reach of GatherKind. Whatever slot 13 held is lost.
    w.tiles[13] = w.tiles[b];
    w.tiles[b] = tile;
    for (int d = 0; d < 3; ++d) {
        // The marks 1, 2, 3 number the tiles of the run from its lowest kind up.
        w.marks[b + d] = d + 1;
        GatherKind(w.tiles, b + d, first_kind + d);
        w.called[b + d] = first_kind + d == kind ? 1 : 0;
    }
    w.Sort();
    w.CommitTo(hand);
    return MeldStatus::kDone;
}

MeldStatus MeldKan(TMahjongState& state, const TPlayerHand& hand, int tile, int& concealed) {
    Work w(hand);
    int b = MeldCount(w.marks);
    int kind = KindOf(tile);
    // An empty slot 13 means the tile is claimed from a discard; otherwise the player kans from
    // the own hand.
    bool open = w.tiles[13] == kEmptySlot;
    if (open) w.tiles[13] = tile;
    int pon = -1;  // the pon an added kan completes
    for (int g = 0; g + 2 < b && pon < 0; g += 3) {
        bool is_pon = true;
        for (int j = 0; j < 3; ++j) is_pon = is_pon && w.marks[g + j] == kMarkPon && HoldsKind(w.tiles[g + j], kind);
        if (is_pon) pon = g;
    }
    int in_hand = CountKind(w.tiles, b, 13, kind);
    // Completing a pon takes one more tile and no new slots. A new kan needs all four tiles, slot
    // 13 included, and three free slots, which b = 12 does not have.
    if (pon >= 0 ? in_hand < 1 : (b > 10 || in_hand < 4)) return MeldStatus::kNoMeld;

    int kans = 0;
    for (int s : {0, 3, 6, 9, 12}) kans += w.marks[s] == kMarkConcealedKan || w.marks[s] == kMarkOpenKan;
    // kans does not yet include this kan. A fourth kan by a player who holds the other three sets
    // -1, and MjCanKan then refuses; if the three are spread over several hands the count goes on
    // to 4.
    if (state.kan_kazu == 3 && kans >= 3) state.kan_kazu = -1;
    else state.kan_kazu = SaturatingAdd(state.kan_kazu, 1);
    state.is_kan_cyokugo = 1;

    if (pon >= 0) {
        for (int s = b; s < kHandSlots; ++s)
            if (HoldsKind(w.tiles[s], kind)) w.tiles[s] = kEmptySlot;
        for (int j = 0; j < 3; ++j) {
            // A kan keeps three slots with copies 0 to 2, for kind 15 the codes 150, 151, 152; the
            // mark stands for the fourth tile. The called mark of the pon stays.
            w.tiles[pon + j] = kind * 10 + j;
            w.marks[pon + j] = kMarkOpenKan;
        }
        concealed = 0;
    } else {
        for (int s = b; s < kHandSlots; ++s)
            if (HoldsKind(w.tiles[s], kind)) w.tiles[s] = kRemoved;
        // Must run before the marks are set, so that it still starts at b. The four removed slots
        // come to b to b + 3: the first three take the meld and the fourth is emptied below.
        w.Sort();
        for (int j = 0; j < 3; ++j) {
            w.tiles[b + j] = kind * 10 + j;
            w.marks[b + j] = open ? kMarkOpenKan : kMarkConcealedKan;
            w.called[b + j] = 0;
        }
        for (int s = b + 3; s < kHandSlots; ++s)
            if (w.tiles[s] == kRemoved) w.tiles[s] = kEmptySlot;
        if (open) {
            int p = CalledMarkSlot(state, b);
            if (p >= 0) w.called[p] = 1;
        }
        concealed = open ? 0 : 1;
    }
    w.Sort();
    w.CommitTo(hand);
    return MeldStatus::kDone;
}

int SaturatingAdd(int a, int b) {
    // Two ints always fit into 64 bits, so the sum is exact before it is clamped: INT_MAX + 1
    // stays INT_MAX.
    int64_t v = static_cast<int64_t>(a) + b;
    return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX));
}

}  // namespace mahjong
