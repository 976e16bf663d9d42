// The hand evaluator: winning shapes, waits, decompositions, yaku, fu and
// points. TMahjongHand is its input and output record; the work state of an
// evaluation is rebuilt by every call.
#pragma once

#include <array>
#include <span>

#include "mahjong/state.h"

namespace mahjong {

struct TYakuEntry {
    char name[64] = {};  // CP932, zero-terminated; empty = free entry
    int han = 0;         // 100 per yakuman
};

using YakuTable = std::array<TYakuEntry, 8>;

inline constexpr int kMaxDoraList = 24;
inline constexpr int kMaxWaits = 13;

// Rule switches the evaluator reads from the game state.
struct TMahjongRules {
    int con_en = 0;  // turns the switches below on
    int kuitan = 0;  // open tanyao allowed
    int tumopin = 0; // pinfu on a self-drawn win
    int akau = 0;    // red fives
    int maj_mode = 4;
};

struct TMahjongHand {
    YakuTable yaku{};
    int fu = 0;
    int han = 0;
    int score = 0;         // units of 100, the winner's total
    int dealer_share = 0;  // what the dealer pays on a self-drawn win
    int child_share = 0;   // what each child pays on a self-drawn win

    int is_tumo = 0;
    int riichi = 0;  // 0 none, 1 riichi, 2 double riichi
    int seat_wind = 0;
    int round_wind = 0;
    int after_kan = 0;
    int ippatsu = 0;
    int tenho = 0;
    int haitei = 0;
    TMahjongRules rules;

    std::array<int, kMaxDoraList + 1> dora{};  // indicators, -1 ends
    HandInts tiles{};         // melds first, slot 13 the winning tile
    HandInts meld_marks{};
    HandInts called_marks{};  // not read by the evaluator
    std::array<int, kMaxWaits + 1> waits{};  // FindWaits, -1 ends

    TMahjongHand() { dora.fill(-1); waits.fill(-1); }
};

struct TDecompositionSet {
    int kind = 0;    // lowest kind of a run, the kind of a triplet or quad
    int type = 0;    // 1 run, 0 triplet or quad
    int origin = 0;  // 0 concealed, n > 0 the n-th called group, -2 concealed kan,
                     // 99 a concealed triplet completed by a claimed tile
    int fu = 0;
};

inline constexpr int kShapeEnd = -1;
inline constexpr int kShapeStandard = 0;
inline constexpr int kShapeSevenPairs = 1;
inline constexpr int kShapeThirteenOrphans = 2;

struct TDecomposition {
    int shape = kShapeEnd;
    int pair_kind = 0;
    int pair_fu = 0;
    std::array<TDecompositionSet, 4> sets{};
    int fu_total = 0;
    int han_total = 0;
    int score = 0;
    int dealer_share = 0;
    int child_share = 0;
};

inline constexpr int kMaxDecompositions = 4;

// The evaluator's work state for one hand.
struct THandWork {
    std::array<int, kKindCount> counts{};
    bool bad_tile = false;  // a counted or melded slot names no tile
    std::array<int, kHandSlots> kinds{};
    std::array<int, kHandSlots> codes{};
    std::array<TDecomposition, kMaxDecompositions + 1> decompositions{};
    std::array<YakuTable, kMaxDecompositions> yaku{};
    int decomposition_count = 0;
};

// Set fu unit: 4 for terminals and honours, 2 for the others.
int FuUnit(int kind);

// Counts the concealed slots (meld mark 0) of the hand into work.counts.
void CountConcealed(const TMahjongHand& hand, THandWork& work);
// 3 thirteen orphans, 2 seven pairs, 1 pair and sets, 0 not complete.
int ClassifyCounts(const THandWork& work);
int ClassifyWinShape(const TMahjongHand& hand);
// Fills hand.waits (-1 ends) and returns the number of waiting kinds.
int FindWaits(TMahjongHand& hand);
std::span<const int> GetWaitList();
void EnumerateDecompositions(const TMahjongHand& hand, THandWork& work);
int IsConcealedDecomposition(const TDecomposition& d);
int CountRuns(const TDecomposition& d, int kind, bool include_open);
int CountSets(const TDecomposition& d, int kind, bool include_open);

// Lists the yaku of one decomposition into table; returns the counted han
// (every yaku but dora) and sets total_han.
int CheckYaku(const TMahjongHand& hand, const THandWork& work, TDecomposition& d,
              YakuTable& table, int& total_han);
void ComputeFu(const TMahjongHand& hand, THandWork& work);
int ComputeHandPoints(TMahjongHand& hand, THandWork& work);
int EvaluateHand(TMahjongHand& hand);

// The engine-wide hand record that the commands read after an evaluation.
TMahjongHand& GetMahjongHand();
// Fills the engine-wide hand from the state for player 0-2 (a computer) or 3
// (the own player) and evaluates it; 0 when the hand does not win.
int EvaluatePlayerHand(const TMahjongState& state, int player);
// The part of EvaluatePlayerHand before the evaluation: the player's tiles,
// marks, flags and dora indicators into hand (a player outside 0-3 leaves it).
void FillPlayerHand(const TMahjongState& state, int player, TMahjongHand& hand);

// Yaku names by their index for the script variables.
inline constexpr int kYakuNameCount = 63;
const char* YakuName(int index);
// Index of the first name in table order that name begins with; -1 for none.
int FindYakuIndex(const char* name);

}  // namespace mahjong
