// Fuzz target: arbitrary bytes as a hand, its marks, flags and dora list, as
// scripts may leave them in the game variables. The evaluator must stay in
// bounds and give sane results whatever the values.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "mahjong/hand.h"

namespace {

struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    int Byte() { return at < size ? data[at++] : 0; }
    // Mostly plausible values, sometimes anything.
    int Tile() {
        int kind = Byte();
        if (kind < 200) return (kind % 40) * 10 + Byte() % 4;
        if (kind < 220) return mahjong::kEmptySlot;
        return static_cast<int16_t>(Byte() | Byte() << 8);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader in{data, size};
    mahjong::TMahjongHand hand;
    for (int s = 0; s < mahjong::kHandSlots; ++s) hand.tiles[s] = in.Tile();
    for (int s = 0; s < mahjong::kHandSlots; ++s) hand.meld_marks[s] = in.Byte() % 9 - 2;
    hand.is_tumo = in.Byte() % 2;
    hand.riichi = in.Byte() % 4;
    hand.seat_wind = in.Byte() % 6 - 1;
    hand.round_wind = in.Byte() % 6 - 1;
    hand.after_kan = in.Byte() % 2;
    hand.ippatsu = in.Byte() % 2;
    hand.tenho = in.Byte() % 2;
    hand.haitei = in.Byte() % 2;
    hand.rules = {in.Byte() % 2, in.Byte() % 2, in.Byte() % 2, in.Byte() % 2, in.Byte() % 5};
    int n = in.Byte() % (mahjong::kMaxDoraList + 1);
    for (int i = 0; i < n; ++i) hand.dora[i] = in.Tile();

    int shape = mahjong::ClassifyWinShape(hand);
    if (shape < 0 || shape > 3) std::abort();
    int score = mahjong::EvaluateHand(hand);
    if (score < 0 || score > 1440) std::abort();
    if (score > 0 && (shape == 0 || hand.fu <= 0 || hand.han <= 0 || hand.score != score)) std::abort();
    for (const auto& e : hand.yaku)
        if (std::memchr(e.name, 0, sizeof e.name) == nullptr) std::abort();
    int waits = mahjong::FindWaits(hand);
    if (waits < 0 || waits > mahjong::kMaxWaits) std::abort();
    for (int i = 0; i < waits; ++i)
        if (!mahjong::IsValidKind(hand.waits[i])) std::abort();
    if (hand.waits[waits] != -1) std::abort();
    return 0;
}
