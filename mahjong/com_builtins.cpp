// The computer players' commands and the own player's draw as script
// built-ins; each loads and stores the state. A computer outside 0-2 is
// refused: reported, 0 pushed (-1 for a draw), nothing stored.
#include "engine/vm/builtin.h"
#include "mahjong/com_players.h"
#include "mahjong/command_glue.h"
#include "mahjong/commands.h"

namespace mahjong {

namespace {

// Turns a function of the state and a computer's number into a command handler at compile time.
// Refused is the value pushed for a bad number.
template <int (*F)(TMahjongState&, int), int Refused = 0>
TOutcome ForComputer(TMahjongState& s, const TArgs& a) {
    // This test must come before the call: ComDecidePon and ComDecideChi, for instance, index the
    // per-computer arrays with the number as given.
    if (!IsComputer(a.v[0])) return Refuse(kOutOfRange, a, Refused);
    return Stored(F(s, a.v[0]));
}

TOutcome MyDraw(TMahjongState& s, const TArgs&) { return Stored(MjMyDraw(s)); }

// Written out because it passes a second argument on, which the template does not do.
TOutcome ComDiscard(TMahjongState& s, const TArgs& a) {
    if (!IsComputer(a.v[0])) return Refuse(kOutOfRange, a);
    return Stored(MjComDiscard(s, a.v[0], a.v[1]));
}

// The names are arrays with static storage because they are passed to Run as template arguments,
// which a string literal cannot be.
constexpr char kMyDraw[] = "mj_my_draw", kComDraw[] = "mj_com_draw", kComDiscardSlot[] = "mj_com_discard_slot",
               kComDiscard[] = "mj_com_discard", kComCompleteHand[] = "mj_com_complete_hand",
               kComShowHand[] = "mj_com_show_hand", kCheckComWin[] = "mj_check_com_win",
               kComTryPon[] = "mj_com_try_pon", kComTryChi[] = "mj_com_try_chi";

}  // namespace

void RegisterMahjongComCommands() {
    // The number given to Run matches the arguments its handler reads: none for the own draw, one
    // for a computer's number, two for ComDiscard.
    constexpr engine::TBuiltinKind k = engine::TBuiltinKind::kOrdinary;
    engine::RegisterBuiltin(0xd583668c, kMyDraw, k, Run<MyDraw, 0, kMyDraw>);
    engine::RegisterBuiltin(0xf0fd9886, kComDraw, k, Run<ForComputer<MjComDraw, -1>, 1, kComDraw>);
    engine::RegisterBuiltin(0x45e32ea6, kComDiscardSlot, k, Run<ForComputer<MjComDiscardSlot>, 1, kComDiscardSlot>);
    engine::RegisterBuiltin(0xbef4edfa, kComDiscard, k, Run<ComDiscard, 2, kComDiscard>);
    engine::RegisterBuiltin(0x0d36e2a7, kComCompleteHand, k,
                            Run<ForComputer<MjComCompleteHand>, 1, kComCompleteHand>);
    engine::RegisterBuiltin(0xbb9d7a7f, kComShowHand, k, Run<ForComputer<MjComShowHand>, 1, kComShowHand>);
    engine::RegisterBuiltin(0xaefc64da, kCheckComWin, k, Run<ForComputer<MjCheckComWin>, 1, kCheckComWin>);
    // The decision functions also carry out the call, so when this or the chi command yields 1 the
    // meld is already in the hand.
    engine::RegisterBuiltin(0xca5c98f2, kComTryPon, k, Run<ForComputer<ComDecidePon>, 1, kComTryPon>);
    engine::RegisterBuiltin(0xfb7fb744, kComTryChi, k, Run<ForComputer<ComDecideChi>, 1, kComTryChi>);
}

}  // namespace mahjong
