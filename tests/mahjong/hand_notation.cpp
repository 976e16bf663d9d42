/*
 * Turns short hand texts into tile codes and marks for the mahjong tests, and prints codes, kinds
 * and yaku tables back as text. A code is kind * 10 + copy, and ParseHand draws copies from one
 * pool per hand, so no code occurs twice in it. It places the melds first, then the concealed
 * tiles, then the winning tile, and LoadHand moves the result into an evaluator hand. Text it
 * cannot read, such as digits without a suit letter, throws std::invalid_argument.
 */
#include "tests/mahjong/hand_notation.h"

#include <stdexcept>

#include "platform/sjis.h"

namespace mjtest {

using namespace mahjong;

namespace {

int SuitBase(char letter) {
    switch (letter) {
    case 'm': return 0;
    case 'p': return 10;
    case 's': return 20;
    case 'z': return 30;
    default: throw std::invalid_argument(std::string("bad suit letter ") + letter);
    }
}

// Tracks which of a kind's four copies are handed out. Take returns the first free copy in the
// caller's order and throws when the listed ones are gone, so a third red five of a suit throws
// even if copies 2 and 3 are free.
struct CopyPool {
    std::array<int, kKindCount> used{};  // bit per copy
    int Take(int kind, std::initializer_list<int> order) {
        for (int copy : order) {
            if (!(used[kind] & (1 << copy))) {
                used[kind] |= 1 << copy;
                return kind * 10 + copy;
            }
        }
        throw std::invalid_argument("more than four of kind " + std::to_string(kind));
    }
};

// Kinds of one group of digits with its suit letter, e.g. "123m" or "0p".
std::vector<std::pair<int, bool>> GroupKinds(const std::string& group) {
    std::vector<std::pair<int, bool>> out;  // kind, red
    std::string digits;
    for (char ch : group) {
        if (ch >= '0' && ch <= '9') {
            digits += ch;
            continue;
        }
        int base = SuitBase(ch);
        // A letter applies to all digits since the letter before it, so 12m3p in one word gives
        // kinds 1, 2 and 13, and 0p gives kind 15 marked red.
        for (char d : digits) {
            bool red = d == '0';
            out.push_back({base + (red ? 5 : d - '0'), red});
        }
        digits.clear();
    }
    if (!digits.empty()) throw std::invalid_argument("digits without suit in " + group);
    return out;
}

}  // namespace

ParsedHand ParseHand(const std::string& text) {
    ParsedHand hand;
    hand.tiles.fill(kEmptySlot);
    CopyPool pool;
    std::vector<std::string> words;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) words.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    int slot = 0;
    std::vector<int> concealed;
    int winning = -1;
    auto take = [&](int kind, bool red) {
        if (red) return pool.Take(kind, {0, 1});
        // Plain tiles count down from copy 3, which leaves the low copies for red fives: 550m
        // becomes 53, 52 and 50.
        return pool.Take(kind, {3, 2, 1, 0});
    };
    // Melds first: their tiles go to the leading slots.
    for (const auto& w : words) {
        if (w.size() < 2 || w[1] != ':') continue;
        auto kinds = GroupKinds(w.substr(2));
        char kind_of_meld = w[0];
        if (kind_of_meld == 'c' || kind_of_meld == 'p') {
            if (kinds.size() != 3) throw std::invalid_argument("meld needs three tiles: " + w);
            for (int i = 0; i < 3; ++i) {
                hand.tiles[slot] = take(kinds[i].first, kinds[i].second);
                hand.marks[slot] = kind_of_meld == 'c' ? i + 1 : kMarkPon;
                ++slot;
            }
        } else if (kind_of_meld == 'k' || kind_of_meld == 'a') {
            if (kinds.size() != 4) throw std::invalid_argument("kan needs four tiles: " + w);
            // A kan keeps the codes kind*10 + 0, 1, 2 in its three slots.
            for (int i = 0; i < 3; ++i) {
                hand.tiles[slot] = pool.Take(kinds[0].first, {i});
                hand.marks[slot] = kind_of_meld == 'k' ? kMarkOpenKan : kMarkConcealedKan;
                ++slot;
            }
            // The fourth tile has no slot but still uses up its copy, so a further tile of this
            // kind throws.
            pool.Take(kinds[0].first, {3});
        } else {
            throw std::invalid_argument("bad meld prefix: " + w);
        }
    }
    for (const auto& w : words) {
        if (w.size() >= 2 && w[1] == ':') continue;
        if (w[0] == '+') {
            auto kinds = GroupKinds(w.substr(1));
            if (kinds.size() != 1) throw std::invalid_argument("one winning tile: " + w);
            winning = take(kinds[0].first, kinds[0].second);
            continue;
        }
        for (auto [kind, red] : GroupKinds(w)) concealed.push_back(take(kind, red));
    }
    for (int code : concealed) {
        if (slot >= kHandSlots) throw std::invalid_argument("too many tiles: " + text);
        hand.tiles[slot++] = code;
    }
    if (winning >= 0) {
        // Fourteen meld and concealed tiles would already fill slot 13. With fewer than thirteen,
        // the slots between keep 600.
        if (slot > 13) throw std::invalid_argument("no room for the winning tile: " + text);
        hand.tiles[13] = winning;
    }
    return hand;
}

// Replaces the tiles and both mark arrays only; winds, riichi, dora and other inputs stay as the
// caller set them.
void LoadHand(TMahjongHand& hand, const std::string& text) {
    ParsedHand parsed = ParseHand(text);
    hand.tiles = parsed.tiles;
    hand.meld_marks = parsed.marks;
    hand.called_marks.fill(0);
}

std::string PrintTiles(std::span<const int> codes) {
    std::string out;
    for (int code : codes) {
        if (code == kEmptySlot) {
            out += '_';
            continue;
        }
        // The copy number is dropped, so a red five prints as a plain 5: 150 gives 5p.
        int kind = code / 10;
        const char* letters = "mpsz";
        out += std::to_string(kind % 10);
        out += letters[std::min(kind / 10, 3)];
    }
    return out;
}

std::string PrintKinds(std::span<const int> kinds) {
    std::vector<int> codes;
    for (int k : kinds) {
        if (k < 0) break;
        codes.push_back(k * 10);
    }
    return PrintTiles(codes);
}

std::string PrintYaku(const YakuTable& table) {
    std::string out;
    for (const auto& e : table) {
        if (e.name[0] == 0) continue;
        if (!out.empty()) out += ", ";
        out += platform::Cp932ToUtf8(e.name) + " " + std::to_string(e.han);
    }
    return out;
}

std::array<int, kMaxDoraList + 1> DoraList(const std::string& text) {
    std::array<int, kMaxDoraList + 1> list;
    list.fill(-1);
    int n = 0;
    std::vector<int> used(kKindCount, 0);
    // A repeated indicator gets the next copy, so 11m gives 10 and 11. The red mark is ignored.
    for (auto [kind, red] : GroupKinds(text)) list[n++] = kind * 10 + (used[kind]++ % 4);
    return list;
}

}  // namespace mjtest
