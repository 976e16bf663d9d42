/*
 * Keeps one shared state, created on first use, and derives the computer count from maj_mode.
 */
#include "mahjong/state.h"

#include <algorithm>

namespace mahjong {

TMahjongState& GetMahjongState() {
    static TMahjongState state;
    return state;
}

int ComputerCount(const TMahjongState& state) {
    return std::clamp(state.maj_mode - 1, 0, kComputers);
}

}  // namespace mahjong
