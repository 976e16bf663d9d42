// A short notation for hands in the mahjong tests.
//   "123m456p789s1122z +3z": tiles by suit letter (m 1-9, p 11-19, s 21-29,
//   z 1-7 = the winds and dragons 31-37); "0p" is a red five of p.
//   Groups are separated by blanks; a group may start with a meld prefix:
//   "c:" chi, "p:" pon, "k:" open kan, "a:" concealed kan (four tiles, three
//   slots); melds go first, whatever their place in the text. "+5m" puts a
//   tile in slot 13 (the winning tile); without it, or when fewer than 14
//   tiles are given, the remaining slots hold 600.
#pragma once

#include <string>
#include <vector>

#include "mahjong/hand.h"
#include "platform/sjis.h"

namespace mjtest {

struct ParsedHand {
    mahjong::HandInts tiles{};
    mahjong::HandInts marks{};
};

ParsedHand ParseHand(const std::string& text);
void LoadHand(mahjong::TMahjongHand& hand, const std::string& text);
// Tile codes as notation ("123m55z"), in slot order; 600 prints as "_".
std::string PrintTiles(std::span<const int> codes);
// Kinds (as in a wait list, -1 ends) as notation.
std::string PrintKinds(std::span<const int> kinds);
// The yaku table as "name han, name han" in UTF-8.
std::string PrintYaku(const mahjong::YakuTable& table);
// Indicator codes from notation, -1 ended.
std::array<int, mahjong::kMaxDoraList + 1> DoraList(const std::string& text);

}  // namespace mjtest
