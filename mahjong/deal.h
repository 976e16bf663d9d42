// Stacked starting hands: before a hand the computers get target hands
// (kinds and meld marks, two policy flags) built from random draws in a
// fixed order; the favoured computer's target is reserved in the wall.
#pragma once

#include <array>

#include "mahjong/state.h"

namespace mahjong {

// DealScratch, the deal work area (reset for every computer).
struct TDealScratch {
    int do_naki = 0;
    std::array<int, kHandSlots> kinds{};  // -1 = empty
    std::array<int, kHandSlots> marks{};  // 0 concealed, 1-3 run, 4 triplet
    std::array<int, kKindCount> free{};   // tiles still available to this target
    int do_reach = 0;
    // What the builders read from the game.
    int players = 4;
    int seat_wind = 0;  // @M_com_kaze#@GLOBAL[0]
};

TDealScratch& GetDealScratch();
// Resets the work area for a player count and computer 0's seat wind.
void ResetDealScratch(int players, int seat_wind);

// Tables of the set builders.
extern const std::array<int, kKindCount> kPairClassMasks;
extern const std::array<int, kKindCount> kTripletClassMasks;
extern const std::array<int, 8> kPairSelectors;
extern const std::array<int, 9> kTripletSelectors;
extern const std::array<int, 7> kRunSelectors;
extern const std::array<int, 28> kRunStartMasks;  // by start kind; 27 is never drawn
int PatternAlways(int id);  // PatternAlwaysTable; ids below 0 read 0, above 159 read 159
std::array<int, kKindCount> DealCountTable(int players);

// Every redraw loop ends after this many draws; then the first acceptable
// choice in ascending order is taken without drawing.
inline constexpr int kDrawBound = 10000;

// Class numbers.
inline constexpr int kAny = 0, kSimple = 1, kFirstSuit = 2, kHonour = 5;
inline constexpr int kPairTerminalOrHonour = 6, kPairDragon = 7;
inline constexpr int kTripletDragon = 6, kTripletSeatWind = 7, kTripletTerminalOrHonour = 8;
inline constexpr int kRunTerminal = 6;

int FirstEmptySlot();
void DealAddPair(int cls);
int DealAddTriplet(int cls);  // the slot of its first tile, -1 when nothing was written
int DealAddRun(int cls);
void DealAddPairFrom(const std::array<unsigned char, kKindCount>& list);
void DealAddTripletFrom(const std::array<unsigned char, kKindCount>& list);
void DealAddRunFrom(const std::array<unsigned char, kKindCount>& list);
// Writes a set without drawing; false (nothing written) without room.
bool WritePair(int kind);
bool WriteTriplet(int kind);
bool WriteRun(int start);
bool PairAcceptable(int kind, int cls);

// The flag draw F.
void DealFlagDraw();

void DealReachHand();
void DealSimplesHand();
void DealHalfFlushHand();
void DealFullFlushHand();
void DealAllRunsHand();
void DealSimpleRunsHand();
void DealTripletsHand();
void DealYakuhaiHand();
void DealDoubleRunHand();
void DealSevenPairsHand();
void DealOrphansHand();
void DealThreeSuitRunHand();
void DealCheckedThreeSuitRunHand();
void DealStraightHand();
void DealStraightSets();  // step 2 of the straight alone
void DealDragonHand();
void DealChantaHand();
void DealSmallDragonsSuitHand();
void DealSmallDragonsHand();
void DealHalfFlushSets(int suit);  // suit 2, 3 or 4
void DealFullFlushSets(int suit);
// A dragon triplet: d := rand() mod 3 until 3 of 35 + d are free.
void DealDragonTriplet();

// The pattern builders: ids 1-135 (place: the computer's place in the
// visiting order); false for an id without a builder.
bool BuildPatternHand(int id, int place);
// The id whose builder a row "as n" uses (the id itself otherwise).
int PatternBuilderOf(int id);

// Builds every computer's target (mj_build_com_hands).
void BuildComStartHands(TMahjongState& state);
int MjBuildComHands(TMahjongState& state);

}  // namespace mahjong
