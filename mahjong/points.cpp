// Fu, points, the choice of the best decomposition and the evaluator's
// entry points.
#include <algorithm>

#include "mahjong/hand.h"

namespace mahjong {

namespace {

// A run stored at kind 4 holds kinds 4, 5 and 6.
bool RunHolds(const TDecompositionSet& s, int kind) { return s.type == 1 && s.kind <= kind && kind <= s.kind + 2; }

// Returns the unrounded fu of a standard reading and also writes to d: pair_fu is set, and a
// triplet finished by a claimed tile gets a new origin and half its fu. EvaluateHand passes d on
// to CheckYaku in that state.
int StandardFu(const TMahjongHand& hand, const THandWork& work, TDecomposition& d) {
    int fu = 20;
    if (hand.is_tumo) fu = 22;
    else if (IsConcealedDecomposition(d)) fu = 30;

    int pair = d.pair_kind;
    int pair_fu = 0;
    // Winds 0 to 3 map to kinds 31 to 34. When seat and round wind are equal the round wind test
    // is skipped, so such a pair gives 2 fu, not 4.
    auto is_wind = [&](int wind) { return wind >= 0 && wind <= 3 && pair == 31 + wind; };
    if (is_wind(hand.seat_wind)) pair_fu += 2;
    if (is_wind(hand.round_wind) && hand.round_wind != hand.seat_wind) pair_fu += 2;
    if (IsDragonKind(pair)) pair_fu += 2;
    d.pair_fu = pair_fu;
    fu += pair_fu;

    // Slot 13 holds the winning tile. The wait branches exclude each other, so they add at most 2
    // fu. A 3 that ends 1-2-3 or a 7 that starts 7-8-9 is an edge wait; w <= 30 keeps wind 33 out
    // of the test for a 3.
    int w = work.kinds[13];
    if ((w <= 30 && w % 10 == 3 && CountRuns(d, w - 2, true) > 0) || (w % 10 == 7 && CountRuns(d, w, true) > 0)) {
        fu += 2;  // edge wait
    } else if (CountRuns(d, w - 1, true) > 0 || w == pair) {
        fu += 2;  // middle or single wait
    } else if (CountSets(d, w, true) > 0) {
        fu += 2;  // compatibility: a two-pair wait scores 2 as well
    }

    if (!hand.is_tumo && w != pair) {
        // Only a concealed run could have taken the claimed tile instead; a
        // called run was complete before it (else an unrelated chi of the
        // same kind would keep a claimed triplet concealed).
        bool in_run = std::any_of(d.sets.begin(), d.sets.end(),
                                  [&](const auto& s) { return s.origin % 99 <= 0 && RunHolds(s, w); });
        if (!in_run) {
            // The claimed tile completed this triplet: it scores as called,
            // though it does not open the hand.
            for (auto& s : d.sets) {
                if (s.type == 0 && s.kind == w && s.origin == 0) {
                    // 99 % 99 is 0, so IsConcealedDecomposition still sees a closed hand, while
                    // CountSets without include_open tests origin <= 0 and leaves this triplet
                    // out. Halving turns 4 fu into 2, or 8 into 4 for terminals and honours, which
                    // is what CalledGroups gives a pon.
                    s.origin = 99;
                    s.fu /= 2;
                }
            }
        }
    }
    for (const auto& s : d.sets) fu += s.fu;
    return fu;
}

// Scores are kept in hundreds and rounded up: 960 points become 10.
int CeilDiv100(int v) { return (v + 99) / 100; }

// Called only for 6 han or more. The result is in hundreds; 200 and 300 han double and triple the
// 13-han figure of 160.
int LimitFor(int han) {
    if (han >= 300) return 480;
    if (han >= 200) return 320;
    if (han >= 13) return 160;
    if (han >= 11) return 120;
    if (han >= 8) return 80;
    return 60;
}

void ScoreDecomposition(const TMahjongHand& hand, TDecomposition& d) {
    bool dealer = hand.seat_wind == 0;
    int han = d.han_total;
    // Fu no longer matter from here on. At 6 han the limit is 60: a dealer scores 180 with shares
    // of 60, anyone else 120 with a dealer share of 60 and a child share of 30.
    if (han >= 6) {
        int limit = LimitFor(han);
        d.score = dealer ? 3 * limit : 2 * limit;
        d.dealer_share = limit;
        d.child_share = dealer ? limit : limit / 2;
        return;
    }
    // Each han doubles the base, up to 2000. 30 fu at 1 han give 30 << 3 = 240, so a non-dealer
    // scores 10 with shares of 5 and 3; 20 fu at 5 han give 2560, cut to 2000.
    int base = han <= 0 ? 0 : std::min(d.fu_total << (han + 2), 2000);
    if (dealer) {
        d.score = CeilDiv100(6 * base);
        d.child_share = CeilDiv100(2 * base);
        d.dealer_share = d.child_share;
    } else {
        d.score = CeilDiv100(4 * base);
        d.dealer_share = CeilDiv100(2 * base);
        d.child_share = CeilDiv100(base);
    }
}

}  // namespace

// Creates the readings, so it has to run before the CheckYaku loop in EvaluateHand. Standard fu
// stay unrounded until ComputeHandPoints.
void ComputeFu(const TMahjongHand& hand, THandWork& work) {
    EnumerateDecompositions(hand, work);
    for (int i = 0; i < work.decomposition_count; ++i) {
        TDecomposition& d = work.decompositions[i];
        switch (d.shape) {
        case kShapeSevenPairs: d.fu_total = 25; break;
        case kShapeThirteenOrphans: d.fu_total = 30; break;
        default: d.fu_total = StandardFu(hand, work, d); break;
        }
    }
}

int ComputeHandPoints(TMahjongHand& hand, THandWork& work) {
    hand.fu = hand.han = hand.score = hand.dealer_share = hand.child_share = 0;
    // A complete hand without a winning reading shows no yaku either.
    hand.yaku = YakuTable{};
    bool taken = false;
    int best_score = 0, best_han = 0;
    for (int i = 0; i < work.decomposition_count; ++i) {
        TDecomposition& d = work.decompositions[i];
        // 32 becomes 40 and 30 stays 30, while the fixed 25 of seven pairs is exempt. A reading
        // that EvaluateHand marked with -1 stays negative and is skipped.
        if (d.fu_total != 25 && d.fu_total > 0) d.fu_total = (d.fu_total + 9) / 10 * 10;
        if (d.fu_total <= 0) continue;
        ScoreDecomposition(hand, d);
        // A later reading wins a tie; more points with fewer han do not count.
        if (d.score >= best_score && d.han_total >= best_han) {
            taken = true;
            best_score = d.score;
            best_han = d.han_total;
            hand.score = d.score;
            hand.dealer_share = d.dealer_share;
            hand.child_share = d.child_share;
            hand.fu = d.fu_total;
            hand.han = d.han_total;
            hand.yaku = work.yaku[i];
        }
    }
    return taken ? best_score : 0;
}

int EvaluateHand(TMahjongHand& hand) {
    // The result fields are cleared only in ComputeHandPoints, so an incomplete hand returns 0
    // here with the fields left as they were.
    if (ClassifyWinShape(hand) == 0) return 0;
    THandWork work;
    for (int s = 0; s < kHandSlots; ++s) {
        work.codes[s] = hand.tiles[s];
        work.kinds[s] = hand.tiles[s] / 10;
    }
    ComputeFu(hand, work);
    for (int i = 0; i < work.decomposition_count; ++i) {
        TDecomposition& d = work.decompositions[i];
        int total = 0;
        int counted = CheckYaku(hand, work, d, work.yaku[i], total);
        d.han_total = total;
        // The -1 makes ComputeHandPoints pass over this reading. The other branch lifts 20 fu,
        // which StandardFu gives an open claimed win without extras, to 30 when CheckYaku returns
        // 1.
        if (counted == 0) d.fu_total = -1;  // dora alone do not win
        else if (counted == 1 && d.fu_total == 20) d.fu_total = 30;
    }
    return ComputeHandPoints(hand, work);
}

TMahjongHand& GetMahjongHand() {
    static TMahjongHand hand;
    return hand;
}

void FillPlayerHand(const TMahjongState& state, int player, TMahjongHand& hand) {
    if (player < 0 || player > kOwnPlayer) return;
    hand.is_tumo = state.is_tumo;
    hand.round_wind = state.ba_kaze;
    hand.after_kan = state.is_kan_cyokugo;
    hand.tenho = state.is_tenho;
    hand.haitei = state.is_haitei;
    hand.rules = {state.con_en, state.kuitan, state.tumopin, state.akau, state.maj_mode};
    if (player == kOwnPlayer) {
        hand.riichi = state.my_is_reach;
        hand.seat_wind = state.my_kaze;
        hand.ippatsu = state.my_reach_cyokugo;
        hand.tiles = state.my_pre_te;
        hand.meld_marks = state.my_naki_flag;
        hand.called_marks = state.my_naki_flag2;
    } else {
        hand.riichi = state.com_is_reach[player];
        hand.seat_wind = state.com_kaze[player];
        hand.ippatsu = state.com_reach_cyokugo[player];
        auto row = [&](const ComHandInts& all) {
            HandInts out;
            std::copy_n(all.begin() + player * kHandSlots, kHandSlots, out.begin());
            return out;
        };
        hand.tiles = row(state.com_pre_te);
        hand.meld_marks = row(state.com_naki_flag);
        hand.called_marks = row(state.com_naki_flag2);
    }
    bool first_only = state.con_en && !state.kandora;
    hand.dora.fill(-1);
    int n = 0;
    // n runs on across both calls, so ura indicators follow the normal ones, and the -1 fill marks
    // the end. first_only stops each list after its own first entry.
    auto append = [&](const std::array<int, 12>& list) {
        for (int indicator : list) {
            if (indicator == -1) break;
            hand.dora[n++] = indicator;
            if (first_only) break;
        }
    };
    append(state.dora);
    if (hand.riichi && (!state.con_en || state.uradora)) append(state.dora_ura);
}

int EvaluatePlayerHand(const TMahjongState& state, int player) {
    // Needed although FillPlayerHand has the same test: that one leaves the shared hand as it was,
    // and the previous player's hand would then be scored.
    if (player < 0 || player > kOwnPlayer) return 0;
    TMahjongHand& hand = GetMahjongHand();
    FillPlayerHand(state, player, hand);
    return EvaluateHand(hand);
}

}  // namespace mahjong
