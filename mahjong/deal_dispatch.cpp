// mj_build_com_hands: every computer's stacked target, visited in an order
// drawn from the strengths; the first one visited is favoured and its
// target's tiles are reserved in the wall.
#include <algorithm>
#include <cstdint>

#include "engine/config/settings_globals.h"
#include "engine/library/random.h"
#include "engine/vm/builtin.h"
#include "mahjong/command_glue.h"
#include "mahjong/commands.h"
#include "mahjong/deal.h"
#include "mahjong/wall.h"

namespace mahjong {

namespace {

// Gives every computer a target of kinds, meld marks and two policy flags. Random keys weighted by
// strength set the visiting order. Each visit resets the shared scratch area, lets one builder
// fill it and copies the result into that computer's rows. The keys are drawn first, then per
// visit the progress level, the pattern choice and the builder's own draws, so moving a step
// changes every seeded deal.
int Draw(int n) { return engine::NextRandom() % n; }

// Sorts the computers by key, largest first; equal keys keep their order.
void ShuffleComOrder(std::array<int64_t, kComputers>& keys, std::array<int, kComputers>& order, int players) {
    // An insertion sort over players - 1 keys: four players compare 1-2, then 0-1 and 1-2; three
    // players compare only 0-1.
    for (int i = players - 3; i >= 0; --i) {
        for (int j = i; j <= players - 3; ++j) {
            if (keys[j] < keys[j + 1]) {
                std::swap(keys[j], keys[j + 1]);
                std::swap(order[j], order[j + 1]);
            }
        }
    }
}

// Gives 4-6 plus a bonus from the settings, at most 11. With in_suv set, one case in three gives
// 5-7 instead of 4-6, and two players get no bonus.
int ProgressLevel(const TMahjongState& s, int players) {
    if (s.in_suv) {
        int r = Draw(3);
        return r == 0 ? Draw(3) + 5 : Draw(3) + 4;
    }
    if (players == 2) return Draw(3) + 4;
    constexpr int kBonus[5] = {0, 1, 2, 3, 5};
    int bonus = kBonus[std::clamp(engine::GetNanido(), 0, 4)];
    return bonus + Draw(3) + 4;
}

// Used when an id has no builder; differs from BasicShape only in case 1.
void OtherIdChoice() {
    switch (Draw(4)) {
    case 0: DealYakuhaiHand(); break;
    case 1: DealAllRunsHand(); break;
    case 2: DealReachHand(); break;
    default: DealDoubleRunHand(); break;
    }
}

void BasicShape() {
    switch (Draw(4)) {
    case 0: DealYakuhaiHand(); break;
    case 1: DealCheckedThreeSuitRunHand(); break;
    case 2: DealReachHand(); break;
    default: DealDoubleRunHand(); break;
    }
}

}  // namespace

void BuildComStartHands(TMahjongState& s) {
    int players = s.maj_mode;
    if (players < 2 || players > 4) return;
    int computers = players - 1;
    std::array<int64_t, kComputers> keys{};
    std::array<int, kComputers> order = {0, 1, 2};
    // Strength 0 draws a key of 0-3, strength 25 one of 0-103. Negative strengths count as 0,
    // which keeps the divisor positive.
    for (int i = 0; i < computers; ++i) keys[i] = engine::NextRandom() % (4 * int64_t{std::max(s.com_tuyosa[i], 0)} + 4);
    if (players > 2) ShuffleComOrder(keys, order, players);
    s.com_yuusen = order[0];
    for (int place = 0; place < computers; ++place) {
        int c = order[place];
        ResetDealScratch(players, s.com_kaze[0]);
        int id = s.com_lvl[c];
        int level = ProgressLevel(s, players);
        // The level is drawn even for id 59, which ignores it, so the sequence stays in step.
        s.com_te_susunda[c] = id == 59 ? 12 : level;
        // The draw is skipped when the table says always; otherwise the pattern is used half the
        // time.
        bool pattern = PatternAlways(id) == 1 || Draw(4) >= 2;
        if (!pattern) BasicShape();
        else if (id < 1 || id > 135 || !BuildPatternHand(id, place)) OtherIdChoice();
        const TDealScratch& d = GetDealScratch();
        // Only the first computer visited has its tiles set aside in the wall.
        if (place == 0)
            for (int kind : d.kinds) ReserveWallTile(kind);
        std::copy(d.kinds.begin(), d.kinds.end(), s.com_end.begin() + c * kHandSlots);
        std::copy(d.marks.begin(), d.marks.end(), s.com_endnaki.begin() + c * kHandSlots);
        s.com_do_reach[c] = d.do_reach;
        s.com_do_naki[c] = d.do_naki;
        // A fresh target is not ready, so ShowTargetAsTiles reads its kinds rather than its tile
        // row.
        s.com_is_tenpai[c] = 0;
    }
}

int MjBuildComHands(TMahjongState& s) {
    BuildComStartHands(s);
    return 0;
}

namespace {

TOutcome BuildHands(TMahjongState& s, const TArgs&) { return Stored(MjBuildComHands(s)); }
constexpr char kBuildComHands[] = "mj_build_com_hands";

}  // namespace

void RegisterMahjongDealCommands() {
    engine::RegisterBuiltin(0x269bda78, kBuildComHands, engine::TBuiltinKind::kOrdinary,
                            Run<BuildHands, 0, kBuildComHands>);
}

}  // namespace mahjong
