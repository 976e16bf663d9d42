// The wall: building, draws, reserved tiles, returns and dora indicators.
#include <algorithm>
#include <set>

#include <gtest/gtest.h>

#include "engine/library/random.h"
#include "mahjong/wall.h"

namespace {

using namespace mahjong;

// The wall functions are called directly on the one wall that GetMahjongWall returns. It outlives
// each test, so tests that use it first seed the random numbers and build it, or reset it. Drawing
// and taking tiles move the position forward, returning one moves it back, and reserving leaves it
// alone. Two counts per kind follow along: the free count leaves out reserved tiles, while the
// undrawn count includes them until they are taken. The indicator tests rest on the same wall and
// counts.
TMahjongState StateFor(int players) {
    TMahjongState state;
    state.maj_mode = players;
    state.dora.fill(-1);
    state.dora_ura.fill(-1);
    return state;
}

// Puts back the state before any build, which earlier tests in the same process will have changed.
void FreshWall() { GetMahjongWall() = TMahjongWall{}; }

TEST(Wall, BuiltWallHoldsTheSet) {
    struct Row { int players; int size; int draws_left; };
    // With three players the seven kinds 2 to 8 are left out, so 136 - 7 * 4 = 108 tiles remain.
    const Row rows[] = {{4, 136, 70}, {3, 108, 55}, {2, 136, 40}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.players);
        engine::SeedRandom(7);
        TMahjongState state = StateFor(row.players);
        BuildWall(state);
        const TMahjongWall& wall = GetMahjongWall();
        EXPECT_EQ(state.pi_tumo_nokori, row.draws_left);
        EXPECT_EQ(wall.size, row.size);
        EXPECT_EQ(wall.position, 0);
        std::multiset<int> codes(wall.tiles.begin(), wall.tiles.begin() + row.size);
        // A set drops repeated codes, so equal sizes mean that each code occurs once.
        EXPECT_EQ(std::set<int>(codes.begin(), codes.end()).size(), codes.size()) << "duplicate codes";
        // Slots beyond the wall's size must hold -1, which matters when a smaller wall is built
        // after a larger one.
        EXPECT_EQ(std::count(wall.tiles.begin(), wall.tiles.end(), -1), kWallCapacity - row.size);
        for (int kind = 0; kind < kKindCount; ++kind) {
            bool used = IsValidKind(kind) && !(row.players == 3 && kind >= 2 && kind <= 8);
            EXPECT_EQ(GetFreeCount(kind), used ? 4 : 0) << kind;
            EXPECT_EQ(GetUndrawnCount(kind), used ? 4 : 0) << kind;
        }
    }
}

TEST(Wall, OtherPlayerCountsChangeNothing) {
    engine::SeedRandom(1);
    TMahjongState state = StateFor(4);
    BuildWall(state);
    // This must be a copy. A reference would follow the wall and the comparison below would always
    // hold.
    TMahjongWall before = GetMahjongWall();
    TMahjongState other = StateFor(5);
    // 9 is a marker: if it survives, the refused build did not write the count of draws either.
    other.pi_tumo_nokori = 9;
    BuildWall(other);
    EXPECT_EQ(GetMahjongWall().tiles, before.tiles);
    EXPECT_EQ(other.pi_tumo_nokori, 9);
}

TEST(Wall, ShuffleFollowsTheRandomSequence) {
    engine::SeedRandom(12345);
    TMahjongState state = StateFor(4);
    BuildWall(state);
    // Rebuild the expected order by hand: sorted codes, two passes of
    // swaps with rand() mod 136.
    std::vector<int> expect;
    for (int kind = 0; kind < kKindCount; ++kind)
        if (IsValidKind(kind))
            for (int c = 0; c < 4; ++c) expect.push_back(kind * 10 + c);
    // The same seed again, so the swaps below use the same random numbers as the build did. The
    // partner is picked from the whole wall each time, not just from the part still ahead, and two
    // passes use 272 numbers. A change in either would give a different wall for the same seed.
    engine::SeedRandom(12345);
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < 136; ++i) std::swap(expect[i], expect[engine::NextRandom() % 136]);
    EXPECT_TRUE(std::equal(expect.begin(), expect.end(), GetMahjongWall().tiles.begin()));
}

// Over many seeds: every tile is drawn once, reserved tiles never come from
// a draw, and the counts follow the marks.
TEST(Wall, InvariantsOverManySeeds) {
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        SCOPED_TRACE(seed);
        engine::SeedRandom(seed);
        int players = seed % 3 == 0 ? 3 : 4;
        TMahjongState state = StateFor(players);
        BuildWall(state);
        int size = WallSizeFor(players);
        std::set<int> reserved;
        // Kind 5 is missing from the three-player wall, so 9 is reserved there instead. Kind 17
        // appears twice to cover two reserved tiles of one kind.
        for (int kind : {31, 5 + (players == 3 ? 4 : 0), 17, 17}) {
            int tile = ReserveWallTile(kind);
            ASSERT_GE(tile, 0);
            reserved.insert(tile);
        }
        // Reserving two of the four leaves two free, but all four are still in the wall.
        EXPECT_EQ(GetFreeCount(17), 2);
        EXPECT_EQ(GetUndrawnCount(17), 4);
        std::set<int> drawn;
        int returned = 0;
        for (;;) {
            int tile = DrawWallTile();
            if (tile < 0) break;
            EXPECT_EQ(reserved.count(tile), 0u) << "a draw gave a reserved tile";
            EXPECT_TRUE(drawn.insert(tile).second) << "tile drawn twice: " << tile;
            // Now and then a candidate goes back, as the dora choice does.
            if (tile % 7 == 0 && returned < 10) {
                ReturnTileToWall(tile);
                // A returned tile will come up again, so it is forgotten here or the next draw of
                // it would look like a duplicate. The limit of ten returns lets the loop end.
                drawn.erase(tile);
                ++returned;
            }
        }
        // All but the four reserved tiles were drawn: 132 with four players, 104 with three.
        EXPECT_EQ(static_cast<int>(drawn.size()), size - 4);
        int position = GetMahjongWall().position;
        EXPECT_EQ(DrawWallTile(), -1);
        EXPECT_EQ(GetMahjongWall().position, position) << "an exhausted draw moved the position";
        // The reserved tiles are still in the wall at this point, but they do not count as free.
        for (int kind = 0; kind < kKindCount; ++kind) EXPECT_EQ(GetFreeCount(kind), 0);
        std::set<int> taken;
        for (int tile : reserved) taken.insert(TakeReservedTile(KindOf(tile)));
        // The two reserved tiles of kind 17 have different codes, so equal sets mean that two
        // calls with the same kind gave both of them.
        EXPECT_EQ(taken, reserved);
        for (int kind = 0; kind < kKindCount; ++kind) EXPECT_EQ(GetUndrawnCount(kind), 0);
        if (players == 3)
            for (int tile : drawn) EXPECT_FALSE(KindOf(tile) >= 2 && KindOf(tile) <= 8);
    }
}

TEST(Wall, ReturnedTileCanBeDrawnAgain) {
    engine::SeedRandom(3);
    TMahjongState state = StateFor(4);
    BuildWall(state);
    int tile = DrawWallTile();
    // A second draw means the tile going back is not the latest one drawn.
    DrawWallTile();
    ASSERT_EQ(GetMahjongWall().position, 2);
    ReturnTileToWall(tile);
    EXPECT_EQ(GetMahjongWall().position, 1);
    // All four copies are undrawn again. This also relies on the second draw under this seed being
    // of another kind.
    EXPECT_EQ(GetUndrawnCount(KindOf(tile)), 4 - 0 - (0));
    bool seen = false;
    for (int t = DrawWallTile(); t >= 0; t = DrawWallTile()) seen = seen || t == tile;
    EXPECT_TRUE(seen);
}

TEST(Wall, RefusedReturns) {
    engine::SeedRandom(3);
    TMahjongState state = StateFor(4);
    BuildWall(state);
    TMahjongWall before = GetMahjongWall();
    ReturnTileToWall(15);  // position 0: nowhere to put it
    EXPECT_EQ(GetMahjongWall().tiles, before.tiles);
    DrawWallTile();
    before = GetMahjongWall();
    // One tile has been drawn, so there is room for a return and only the code itself can be the
    // reason for refusal. For example, 5 would be kind 0 and 300 would be kind 30, and neither is
    // a kind.
    for (int bad : {-1, 5, 300, 385, 400, 600}) ReturnTileToWall(bad);
    EXPECT_EQ(GetMahjongWall().position, 1);
    EXPECT_EQ(GetMahjongWall().tiles, before.tiles);
    EXPECT_EQ(GetMahjongWall().free_counts, before.free_counts);
}

TEST(Wall, NeverBuiltWallIsEmpty) {
    FreshWall();
    EXPECT_EQ(DrawWallTile(), -1);
    EXPECT_EQ(ReserveWallTile(1), -1);
    EXPECT_EQ(TakeReservedTile(1), -1);
    EXPECT_EQ(TakeFreeTile(1), -1);
    // 10 is a proper tile code, but nothing has been drawn that it could replace.
    ReturnTileToWall(10);
    EXPECT_EQ(GetMahjongWall().position, 0);
    EXPECT_EQ(GetUndrawnCount(1), 0);
    TMahjongState state = StateFor(4);
    EXPECT_EQ(PickDoraIndicator(state), -1);
}

TEST(Wall, TakesPreferReservedTiles) {
    engine::SeedRandom(9);
    TMahjongState state = StateFor(4);
    BuildWall(state);
    int reserved = ReserveWallTile(21);
    ASSERT_GE(reserved, 0);
    EXPECT_EQ(GetFreeCount(21), 3);
    EXPECT_EQ(GetUndrawnCount(21), 4);
    EXPECT_EQ(TakeReservedTile(21), reserved);
    // The reserved tile had already left the free count when it was reserved, so taking it lowers
    // only the undrawn count, from 4 to 3.
    EXPECT_EQ(GetFreeCount(21), 3);
    EXPECT_EQ(GetUndrawnCount(21), 3);
    // Without a reserved one, any tile of the kind; the free count follows.
    int any = TakeReservedTile(21);
    EXPECT_EQ(KindOf(any), 21);
    EXPECT_EQ(GetFreeCount(21), 2);
    EXPECT_EQ(GetUndrawnCount(21), 2);
    int free_tile = TakeFreeTile(21);
    EXPECT_EQ(KindOf(free_tile), 21);
    EXPECT_EQ(GetFreeCount(21), 1);
    EXPECT_EQ(GetUndrawnCount(21), 1);
    // Three takes moved the position three times; the reservation did not move it.
    EXPECT_EQ(GetMahjongWall().position, 3);
    EXPECT_EQ(TakeReservedTile(0), -1);
    EXPECT_EQ(TakeReservedTile(-5), -1);
    EXPECT_EQ(ReserveWallTile(99), -1);
}

TEST(Wall, CanCompleteComHand) {
    engine::SeedRandom(2);
    TMahjongState state = StateFor(4);
    BuildWall(state);
    // Computer 1's hand starts at index 14. Over fourteen slots, kinds 31 and 32 come up four
    // times and 33 and 34 three times, so no kind needs more than its four tiles.
    for (int s = 0; s < kHandSlots; ++s) state.com_end[14 + s] = 31 + s % 4;  // 3 or 4 of each wind
    EXPECT_EQ(CanCompleteComHand(state, 1), 1);
    state.com_end[14 + 13] = 31;  // a fifth east
    EXPECT_EQ(CanCompleteComHand(state, 1), 0);
    // A melded slot no longer needs a tile from the wall, so the demand for kind 31 falls from
    // five back to four.
    state.com_naki_flag[14 + 13] = 4;  // that slot is already melded
    EXPECT_EQ(CanCompleteComHand(state, 1), 1);
    EXPECT_EQ(CanCompleteComHand(state, 3), 0);
}

TEST(Wall, CountHandKinds) {
    HandInts tiles = {10, 11, 12, 150, 600, 380, 0, 371, 372, 373, 220, 221, 222, 223};
    HandInts marks = {4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // The three tiles of kind 1 carry a mark and are skipped. 600, 380 and 0 are not tile codes
    // and add nothing, while 371 to 373 count as three of kind 37.
    auto counts = CountHandKinds(tiles, marks);
    EXPECT_EQ(counts[1], 0);
    EXPECT_EQ(counts[15], 1);
    EXPECT_EQ(counts[37], 3);
    EXPECT_EQ(counts[22], 4);
    EXPECT_EQ(counts[0], 0);
}

TEST(Dora, AddDoraAppendsBothIndicators) {
    engine::SeedRandom(4);
    TMahjongState state = StateFor(4);
    BuildWall(state);
    MjAddDora(state);
    EXPECT_TRUE(IsTileCode(state.dora[0]));
    EXPECT_TRUE(IsTileCode(state.dora_ura[0]));
    EXPECT_NE(state.dora[0], state.dora_ura[0]);
    EXPECT_EQ(state.dora[1], -1);
    // Both indicators are drawn from the wall, so one call uses two tiles.
    EXPECT_EQ(GetMahjongWall().position, 2);
    for (int i = 1; i < 6; ++i) MjAddDora(state);
    EXPECT_EQ(std::count(state.dora.begin(), state.dora.end(), -1), 6);
    // A copy of the full state, to show that a seventh call changes neither list.
    auto full = state;
    MjAddDora(state);  // six already: nothing
    EXPECT_EQ(state.dora, full.dora);
    EXPECT_EQ(state.dora_ura, full.dora_ura);
    // Six calls at two tiles each make 12; the refused call drew nothing.
    EXPECT_EQ(GetMahjongWall().position, 12);
}

// A favoured computer's pattern steers the indicator towards its target
// hand; only the kept candidate leaves the wall.
TEST(Dora, SteeredIndicatorFavoursTheTargetHand) {
    int plain_hits = 0, steered_hits = 0, fewest_hits = 0;
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        for (int pattern : {0, 96, 82}) {
            // Each pattern starts from the same seed and so from the same wall, which leaves the
            // pattern as the only difference between the three counts.
            engine::SeedRandom(seed);
            TMahjongState state = StateFor(4);
            BuildWall(state);
            state.com_lvl = {0, pattern, 0};
            // The target hand is all kind 5. An indicator names the kind before the dora, so kind
            // 4 is the one that helps this hand and is counted as a hit below.
            for (int s = 0; s < kHandSlots; ++s) state.com_end[14 + s] = 5;
            int tile = PickDoraIndicator(state);
            ASSERT_TRUE(IsTileCode(tile));
            ASSERT_EQ(GetMahjongWall().position, 1);
            int undrawn = 0;
            for (int k = 0; k < kKindCount; ++k) undrawn += GetUndrawnCount(k);
            // 136 less the one tile kept: candidates that were looked at and rejected must be back
            // in the undrawn count.
            ASSERT_EQ(undrawn, 135);
            bool hit = KindOf(tile) == 4;
            (pattern == 0 ? plain_hits : pattern == 96 ? steered_hits : fewest_hits) += hit;
        }
    }
    // The choice is still random, so the test compares totals over 300 seeds and asks for a wide
    // margin instead of a hit each time.
    EXPECT_GT(steered_hits, plain_hits * 3);
    EXPECT_LE(fewest_hits, plain_hits);
}

}  // namespace
