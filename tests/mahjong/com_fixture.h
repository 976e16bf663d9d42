// Computer-player tests: the command fixture plus a wall whose next tiles a
// test chooses, scripted random values and the wall's invariants.
#pragma once

#include <algorithm>
#include <bitset>
#include <string>
#include <vector>

#include "engine/library/random.h"
#include "mahjong/commands.h"
#include "mahjong/wall.h"
#include "tests/mahjong/command_fixture.h"
#include "tests/mahjong/hand_notation.h"

namespace mjtest {

// Tables A and B against the reserve marks, and the undrawn part holding
// every code at most once.
inline ::testing::AssertionResult WallInvariantsHold() {
    const mahjong::TMahjongWall& w = mahjong::GetMahjongWall();
    std::array<int, mahjong::kKindCount> a{}, b{};
    std::bitset<400> seen;
    for (int j = w.position; j < w.size; ++j) {
        int t = w.tiles[j];
        if (!mahjong::IsTileCode(t)) return ::testing::AssertionFailure() << "entry " << j << " holds " << t;
        if (seen[t]) return ::testing::AssertionFailure() << "code " << t << " stands twice in the wall";
        seen[t] = true;
        ++b[mahjong::KindOf(t)];
        if (w.reserved[j] == 0) ++a[mahjong::KindOf(t)];
    }
    for (int k = 0; k < mahjong::kKindCount; ++k) {
        if (a[k] != w.free_counts[k] || b[k] != w.undrawn_counts[k])
            return ::testing::AssertionFailure() << "kind " << k << ": table A " << w.free_counts[k] << " marks "
                                                 << a[k] << ", table B " << w.undrawn_counts[k] << " entries " << b[k];
    }
    return ::testing::AssertionSuccess();
}

class ComTest : public MahjongCommandTest {
protected:
    void SetUp() override {
        MahjongCommandTest::SetUp();
        mahjong::RegisterMahjongWallCommands();
        mahjong::RegisterMahjongHandCommands();
        mahjong::RegisterMahjongComCommands();
        engine::ClearScriptedRandom();
    }
    void TearDown() override {
        engine::ClearScriptedRandom();
        MahjongCommandTest::TearDown();
    }
    // A fresh wall for the player count whose next tiles are `top` (codes),
    // in draw order.
    void NewWall(int players, std::vector<int> top = {}, uint32_t seed = 1) {
        Int("@M_maj_mode@GLOBAL") = players;
        engine::SeedRandom(seed);
        mahjong::TMahjongState state;
        state.maj_mode = players;
        mahjong::BuildWall(state);
        mahjong::TMahjongWall& w = mahjong::GetMahjongWall();
        for (size_t i = 0; i < top.size(); ++i) {
            auto at = std::find(w.tiles.begin() + w.position + i, w.tiles.begin() + w.size, top[i]);
            ASSERT_NE(at, w.tiles.begin() + w.size) << top[i];
            std::swap(*at, w.tiles[w.position + i]);
        }
    }
    static void Script(std::vector<int> values) { engine::ScriptRandom(values); }
    std::span<int> ComRow(const char* name, int c) { return Array(name).subspan(14 * c, 14); }
    std::span<int> Sute(int c) { return Array("@M_com_sute#@GLOBAL").subspan(40 * c, 40); }
    // Kinds and marks of computer c's target, from kinds and marks lists.
    void SetTarget(int c, std::vector<int> kinds, std::vector<int> marks) {
        std::copy(kinds.begin(), kinds.end(), ComRow("@M_com_end#@GLOBAL", c).begin());
        std::copy(marks.begin(), marks.end(), ComRow("@M_com_endnaki#@GLOBAL", c).begin());
    }
    static std::vector<int> V(std::span<const int> s) { return {s.begin(), s.end()}; }
};

}  // namespace mjtest
