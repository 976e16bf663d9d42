// The table and hand commands: seat winds, sorting, dealing, the riichi and
// kan tests, waits and furiten, the scoring results and the payments at an
// exhausted wall.
#include "mahjong/hand_commands.h"

#include <algorithm>
#include <cstdint>

#include "engine/system/msgbox.h"
#include "mahjong/wall.h"

namespace mahjong {

namespace {

// Result is 0 to n - 1 for a negative v too, where % alone keeps the sign: for v = -1 and n = 4,
// -1 + 4 gives 3. n must be positive.
int Mod(int64_t v, int n) { return static_cast<int>((v % n + n) % n); }

bool HoldsKind(int code, int kind) { return IsTileCode(code) && KindOf(code) == kind; }

// "役名[%s]は役の表にありません"
constexpr const char* kUnknownYakuBox =
    "mj_get_yaku : \x96\xf0\x96\xbc[%s]\x82\xcd\x96\xf0\x82\xcc\x95\x5c\x82\xc9\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1";

}  // namespace

// A bad player returns before waits is written, so the caller's array then keeps whatever it held.
int CountPlayerWaits(const TMahjongState& state, int player, std::array<int, kMaxWaits + 1>* waits) {
    if (!IsPlayer(player)) return 0;
    TMahjongHand hand;
    FillPlayerHand(state, player, hand);
    int n = FindWaits(hand);
    if (waits) *waits = hand.waits;
    return n;
}

int IsFuriten(const TMahjongState& state, int player) {
    std::array<int, kMaxWaits + 1> waits;
    // Without a wait there is no furiten.
    if (CountPlayerWaits(state, player, &waits) == 0) return 0;
    auto discards = PlayerDiscards(state, player);
    int n = CountDiscards(discards);
    for (int i = 0; i < n; ++i) {
        if (!IsTileCode(discards[i])) continue;
        for (int w : waits) {
            if (w == -1) break;
            // Compared by kind, so the copy digit of the discard does not matter. One match
            // between any discard and any wait is enough.
            if (w == KindOf(discards[i])) return 1;
        }
    }
    return 0;
}

// The key is players * 10 + ready. Together with ExhaustReceive each listed case sums to zero: for
// 41 three players pay 10 and one receives 30, for 43 one pays 30 and three receive 10. A change
// in one table needs the matching change in the other.
int ExhaustPay(int players, int ready) {
    switch (players * 10 + ready) {
    case 21: return 15;
    case 31: return 15;
    case 32: return 30;
    case 41: return 10;
    case 42: return 15;
    case 43: return 30;
    default: return 0;
    }
}

int ExhaustReceive(int players, int ready) {
    switch (players * 10 + ready) {
    case 21: return 15;
    case 31: return 30;
    case 32: return 15;
    case 41: return 30;
    case 42: return 15;
    case 43: return 10;
    default: return 0;
    }
}

int LimitClass(int score, int seat_wind) {
    // Brings dealer and child wins onto one scale: a dealer's 120 and a child's 80 both give 40,
    // which is class 1.
    int v = seat_wind == 0 ? score / 3 : score / 2;
    constexpr int kBounds[] = {40, 60, 80, 120, 160, 320, 480};
    // Ends as the number of bounds reached. A child's 320 gives v = 160, which reaches five
    // bounds, so class 5; the test c < 7 keeps the index inside the table.
    int c = 0;
    while (c < 7 && v >= kBounds[c]) ++c;
    return c;
}

int MjSetWinds(TMahjongState& s) {
    // 64 bits wide, so that the sums below cannot overflow whatever values the state holds.
    int64_t t = s.tatioya, m = s.ba_mawari;
    switch (s.maj_mode) {
    case 4:
        for (int i = 0; i < 4; ++i) {
            // i runs over the winds from the dealer on: with t = 1 and m = 0, seat 1 gets wind 0,
            // seat 2 wind 1, the own player at seat 3 wind 2 and seat 0 wind 3.
            int seat = Mod(t + m + i, 4);
            (seat == 3 ? s.my_kaze : s.com_kaze[seat]) = i;
        }
        break;
    case 3: {
        // The own player is 3 in tatioya but sits at seat 2 of a ring of three.
        int64_t first = t == 3 ? 2 : t;
        for (int i = 0; i < 3; ++i) {
            int seat = Mod(first + m + i, 3);
            (seat == 2 ? s.my_kaze : s.com_kaze[seat]) = i;
        }
        break;
    }
    case 2:
        for (int i = 0; i < 4; ++i) {
            // Two players sit opposite each other in a ring of four, so one gets wind 0 and the
            // other wind 2. Seats 1 and 3 have nobody and their winds are dropped.
            int seat = Mod(2 * int64_t(t != 0) + 2 * m + i, 4);
            if (seat == 0) s.com_kaze[0] = i;
            if (seat == 2) s.my_kaze = i;
        }
        break;
    default: break;
    }
    return 0;
}

int MjDealMyHand(TMahjongState& s) {
    for (int i = 0; i < 13; ++i) {
        int tile = DrawWallTile();
        s.my_pre_te[i] = tile < 0 ? kEmptySlot : tile;
    }
    s.my_pre_te[13] = kEmptySlot;
    // The sort starts after the leading marked slots and the marks are not cleared here, so they
    // must be zero beforehand for the whole hand to be sorted.
    SortHand(s.my_pre_te, s.my_naki_flag);
    return 0;
}

// Tries each concealed tile as the discard and flags the slots that leave a ready hand. The flags
// are filled even when a mark above 0 makes the result 0; a player already in riichi gets them all
// cleared.
int MjCanReach(TMahjongState& s) {
    int result = std::none_of(s.my_naki_flag.begin(), s.my_naki_flag.end(), [](int m) { return m > 0; });
    s.reach_sel_stat.fill(0);
    if (s.my_is_reach) return 0;
    TMahjongHand base;
    FillPlayerHand(s, kOwnPlayer, base);
    bool any = false;
    for (int slot = 0; slot < kHandSlots; ++slot) {
        if (s.my_naki_flag[slot] != 0) continue;
        // A fresh copy for each trial, since the shift destroys the tiles and FindWaits writes to
        // the hand.
        TMahjongHand hand = base;
        for (int q = slot; q < kHandSlots - 1; ++q) hand.tiles[q] = hand.tiles[q + 1];
        hand.tiles[13] = kEmptySlot;
        if (FindWaits(hand) > 0) {
            s.reach_sel_stat[slot] = 1;
            any = true;
        }
    }
    return result && any ? 1 : 0;
}

// With any set, four of one kind anywhere among the concealed and pon tiles are enough; otherwise
// the tile in slot 13 has to be the fourth. In riichi any is ignored and the kan must also leave
// the waits unchanged. MeldKan sets kan_kazu to -1 to bar further kans.
int MjCanKan(const TMahjongState& s, int any) {
    if (s.is_haitei || s.kan_kazu == -1) return 0;
    const HandInts& tiles = s.my_pre_te;
    const HandInts& marks = s.my_naki_flag;
    auto open_or_pon = [&](int q) { return marks[q] == 0 || marks[q] == kMarkPon; };
    if (s.my_is_reach) {
        if (!IsTileCode(tiles[13])) return 0;
        int kind = KindOf(tiles[13]);
        // A pon cannot stand beside riichi; only concealed tiles move.
        int found[3], n = 0;
        for (int q = 0; q < 13 && n < 3; ++q)
            if (marks[q] == 0 && HoldsKind(tiles[q], kind)) found[n++] = q;
        if (n < 3) return 0;
        TMahjongHand hand;
        FillPlayerHand(s, kOwnPlayer, hand);
        FindWaits(hand);
        auto before = hand.waits;  // FindWaits rewrites the list in place
        int b = MeldCount(hand.meld_marks);
        // The three meld slots would run past slot 13 from b = 12.
        if (b > 10) return 0;
        // found is ascending and starts at b or later, so found[j] is never below b + j and no
        // swap moves a tile that a later swap still needs.
        for (int j = 0; j < 3; ++j) {
            std::swap(hand.tiles[b + j], hand.tiles[found[j]]);
            hand.meld_marks[b + j] = kMarkConcealedKan;
        }
        FindWaits(hand);
        for (size_t i = 0; i < before.size(); ++i) {
            if (before[i] != hand.waits[i]) return 0;
            // Both lists ended together; what follows the end mark does not count.
            if (before[i] == -1) break;
        }
        return 1;
    }
    if (any != 0) {
        std::array<int, kKindCount> counts{};
        for (int q = 0; q < kHandSlots; ++q)
            if (open_or_pon(q) && IsTileCode(tiles[q]) && ++counts[KindOf(tiles[q])] >= 4) return 1;
        return 0;
    }
    if (!IsTileCode(tiles[13])) return 0;
    int n = 0;
    for (int q = 0; q < 13; ++q) n += open_or_pon(q) && HoldsKind(tiles[q], KindOf(tiles[13]));
    return n >= 3 ? 1 : 0;
}

int MjCheckMyWin(TMahjongState& s) { return EvaluatePlayerHand(s, kOwnPlayer) != 0 ? 1 : 0; }

int MjGetYaku(TMahjongState& s) {
    const TMahjongHand& hand = GetMahjongHand();
    int used = 0;
    for (; used < 8; ++used) {
        const TYakuEntry& e = hand.yaku[used];
        if (e.name[0] == '\0') break;
        int index = FindYakuIndex(e.name);
        if (index < 0) {
            engine::ShowInfoBox(kUnknownYakuBox, e.name);
            // An unknown name still takes a row with its han, under index 0, so the list is not
            // cut short.
            index = 0;
        }
        s.yaku_no[used] = index;
        s.yaku_han[used] = e.han;
    }
    // A full table has no room for the end mark: the eighth entry already
    // sums the rest.
    if (used < 8) s.yaku_no[used] = -1;
    s.yaku_fu_total = hand.fu;
    s.yaku_han_total = hand.han;
    s.yaku_score = hand.score;
    s.yaku_score_oya = hand.dealer_share;
    s.yaku_score_ko = hand.child_share;
    s.yaku_is_tumo = hand.is_tumo;
    s.yaku_is_reach = hand.riichi;
    s.yaku_my_kaze = hand.seat_wind;
    s.yaku_man_total = LimitClass(hand.score, hand.seat_wind);
    return 0;
}

int MjSettleExhausted(TMahjongState& s) {
    int n = s.maj_mode;
    if (n < 2 || n > 4) return 0;
    bool ready[4] = {};
    int k = 0;
    // The assignment yields the bool, which is then added to the ready count.
    for (int c = 0; c < n - 1; ++c) k += ready[c] = s.com_is_tenpai[c] != 0;
    k += ready[3] = CountPlayerWaits(s, kOwnPlayer) > 0;
    // With in_suv set the ready players receive nothing, while the others still pay.
    int pay = ExhaustPay(n, k), receive = s.in_suv ? 0 : ExhaustReceive(n, k);
    int dealer_ready = 0;
    for (int p : {0, 1, 2, 3}) {
        // Player 3 always takes part; of the computers only the first n - 1 do, so with three
        // players index 2 is skipped.
        if (p < 3 && p >= n - 1) continue;
        int& score = p == 3 ? s.my_score : s.com_score[p];
        score = SaturatingAdd(score, ready[p] ? receive : -pay);
        int wind = p == 3 ? s.my_kaze : s.com_kaze[p];
        if (ready[p] && wind == 0) dealer_ready = 1;
    }
    return dealer_ready;
}

}  // namespace mahjong
