// The table and hand commands as script built-ins. Each loads the state,
// works, stores it (the read-only ones do not) and pushes one int. A
// refused call reports, pushes 0 and stores nothing, so the bridged
// variables stay as the script left them.
#include "engine/vm/builtin.h"
#include "mahjong/command_glue.h"
#include "mahjong/commands.h"
#include "mahjong/hand_commands.h"

namespace mahjong {

namespace {

TOutcome SetWinds(TMahjongState& s, const TArgs&) { return Stored(MjSetWinds(s)); }

// PlayerHand gives views into s, not copies, so the sort works on the loaded state directly and
// Stored writes the result back. The player check has to come first because PlayerHand computes a
// row offset without any bounds test.
TOutcome SortPlayerHand(TMahjongState& s, const TArgs& a) {
    if (!IsPlayer(a.v[0])) return Refuse(kOutOfRange, a);
    TPlayerHand h = PlayerHand(s, a.v[0]);
    SortHand(h.tiles, h.marks);
    return Stored(0);
}

TOutcome DealMyHand(TMahjongState& s, const TArgs&) { return Stored(MjDealMyHand(s)); }
// Stored although it reads like a test, because MjCanReach also fills reach_sel_stat, and the
// script sees that only when the state goes back.
TOutcome CanReach(TMahjongState& s, const TArgs&) { return Stored(MjCanReach(s)); }
// The argument needs no range check: MjCanKan only asks whether it is zero.
TOutcome CanKan(TMahjongState& s, const TArgs& a) { return ReadOnly(MjCanKan(s, a.v[0])); }
TOutcome CheckMyWin(TMahjongState& s, const TArgs&) { return Stored(MjCheckMyWin(s)); }

// Pushes 1 for a concealed kan and 0 for an open or added one. A refused call pushes 0 as well, so
// the result alone does not tell an open kan from a refusal.
TOutcome Kan(TMahjongState& s, const TArgs& a) {
    if (!IsPlayer(a.v[0]) || !IsPlayableTile(a.v[1])) return Refuse(kOutOfRange, a);
    int concealed = 0;
    if (MeldKan(s, PlayerHand(s, a.v[0]), a.v[1], concealed) != MeldStatus::kDone) return Refuse(kNoMeld, a);
    return Stored(concealed);
}

TOutcome Pon(TMahjongState& s, const TArgs& a) {
    if (!IsPlayer(a.v[0]) || !IsPlayableTile(a.v[1])) return Refuse(kOutOfRange, a);
    if (MeldPon(s, PlayerHand(s, a.v[0]), a.v[1]) != MeldStatus::kDone) return Refuse(kNoMeld, a);
    return Stored(0);
}

TOutcome Chi(TMahjongState& s, const TArgs& a) {
    int first = a.v[2];
    // The run must start at 1 to 7 of its suit so that first + 2 stays inside it: a start ending
    // in 7 gives 7-8-9, one ending in 8 is refused.
    bool run_start = IsSuitKind(first) && first % 10 >= 1 && first % 10 <= 7;
    // Taken before the tile is checked, but the || chain below compares it only once
    // IsPlayableTile has passed.
    int kind = KindOf(a.v[1]);
    if (!IsPlayer(a.v[0]) || !IsPlayableTile(a.v[1]) || !run_start || kind < first || kind > first + 2)
        return Refuse(kOutOfRange, a);
    if (MeldChi(s, PlayerHand(s, a.v[0]), a.v[1], first) != MeldStatus::kDone) return Refuse(kNoMeld, a);
    return Stored(0);
}

TOutcome Furiten(TMahjongState& s, const TArgs& a) {
    if (!IsPlayer(a.v[0])) return Refuse(kOutOfRange, a);
    return ReadOnly(IsFuriten(s, a.v[0]));
}

TOutcome Waits(TMahjongState& s, const TArgs& a) {
    // CountPlayerWaits would answer 0 for a bad player by itself; the check here makes it a
    // reported refusal instead of a plain "no waits".
    if (!IsPlayer(a.v[0])) return Refuse(kOutOfRange, a);
    return ReadOnly(CountPlayerWaits(s, a.v[0]));
}

// Reads the engine-wide hand, so a script has to run an evaluation such as mj_check_my_win first.
TOutcome GetYaku(TMahjongState& s, const TArgs&) { return Stored(MjGetYaku(s)); }
TOutcome Settle(TMahjongState& s, const TArgs&) { return Stored(MjSettleExhausted(s)); }

// Named arrays, because a string literal cannot be a template argument and Run takes the command
// name as one.
constexpr char kSetWinds[] = "mj_set_winds", kSortHand[] = "mj_sort_hand", kDealMyHand[] = "mj_deal_my_hand",
               kCanReach[] = "mj_can_reach", kCanKan[] = "mj_can_kan", kCheckMyWin[] = "mj_check_my_win",
               kKan[] = "mj_kan", kPon[] = "mj_pon", kChi[] = "mj_chi", kIsFuriten[] = "mj_is_furiten",
               kCountWaits[] = "mj_count_waits", kGetYaku[] = "mj_get_yaku",
               kSettleExhausted[] = "mj_settle_exhausted";

}  // namespace

// The number given to Run is the argument count and has to cover the highest a.v index the body
// reads: Chi reads a.v[2], so it registers with 3.
void RegisterMahjongHandCommands() {
    constexpr engine::TBuiltinKind k = engine::TBuiltinKind::kOrdinary;
    engine::RegisterBuiltin(0x1f5a14d4, kSetWinds, k, Run<SetWinds, 0, kSetWinds>);
    engine::RegisterBuiltin(0xebb5886c, kSortHand, k, Run<SortPlayerHand, 1, kSortHand>);
    engine::RegisterBuiltin(0xf5e5be93, kDealMyHand, k, Run<DealMyHand, 0, kDealMyHand>);
    engine::RegisterBuiltin(0x2c18d5a9, kCanReach, k, Run<CanReach, 0, kCanReach>);
    engine::RegisterBuiltin(0xb758ac4e, kCanKan, k, Run<CanKan, 1, kCanKan>);
    engine::RegisterBuiltin(0x5c9761c5, kCheckMyWin, k, Run<CheckMyWin, 0, kCheckMyWin>);
    engine::RegisterBuiltin(0x850eecf4, kKan, k, Run<Kan, 2, kKan>);
    engine::RegisterBuiltin(0xd481e1a2, kPon, k, Run<Pon, 2, kPon>);
    engine::RegisterBuiltin(0xe5a2ce14, kChi, k, Run<Chi, 3, kChi>);
    engine::RegisterBuiltin(0x6ddeb30e, kIsFuriten, k, Run<Furiten, 1, kIsFuriten>);
    engine::RegisterBuiltin(0x23d5d11d, kCountWaits, k, Run<Waits, 1, kCountWaits>);
    engine::RegisterBuiltin(0xe316a8f2, kGetYaku, k, Run<GetYaku, 0, kGetYaku>);
    engine::RegisterBuiltin(0x50cd2dca, kSettleExhausted, k, Run<Settle, 0, kSettleExhausted>);
}

}  // namespace mahjong
