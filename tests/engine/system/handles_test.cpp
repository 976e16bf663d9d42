// Handle tables: ids are nonzero, never handed out twice while alive, and
// kinds that share a counter never share an id.
#include "engine/system/handles.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

struct Thing {
    int n;
};

struct Family {
    // The function-local static gives all tables of this family one counter. It lives as long as
    // the process, so tests using it should compare ids with each other and not expect fixed
    // numbers.
    static engine::THandleCounter& Counter() {
        static engine::THandleCounter counter;
        return counter;
    }
};

TEST(Handles, TablesOfOneFamilyNeverShareAnId) {
    engine::HandleTable<Thing, Family> a;
    engine::HandleTable<Thing, Family> b;
    Thing things[6] = {};
    std::set<uint32_t> ids;
    for (int i = 0; i < 3; ++i) {
        ids.insert(a.Add(&things[2 * i]));
        ids.insert(b.Add(&things[2 * i + 1]));
    }
    EXPECT_EQ(ids.size(), 6u);
    EXPECT_EQ(ids.count(0), 0u);
    // The != between two booleans is an exclusive or: exactly one of the two tables must know the
    // id.
    for (uint32_t id : ids) EXPECT_NE(a.Find(id) != nullptr, b.Find(id) != nullptr) << id;
}

// Without a family argument each table counts for itself, so both start at 1 and the same id leads
// to different things.
TEST(Handles, TablesWithTheirOwnCountersAreIndependent) {
    engine::HandleTable<Thing> a, b;
    Thing x{1}, y{2};
    EXPECT_EQ(a.Add(&x), 1u);
    EXPECT_EQ(b.Add(&y), 1u);
    EXPECT_EQ(a.Find(1)->n, 1);
    EXPECT_EQ(b.Find(1)->n, 2);
}

TEST(Handles, AReleasedIdFindsNothingAndIsNotHandedOutAgainSoon) {
    engine::HandleTable<Thing> table;
    Thing x{1}, y{2};
    uint32_t first = table.Add(&x);
    table.Remove(first);
    EXPECT_EQ(table.Find(first), nullptr);
    EXPECT_NE(table.Add(&y), first);
    table.Remove(12345);  // unknown: nothing happens
    EXPECT_EQ(table.items.size(), 1u);
}

// Second row, traced: 0xFFFFFFFF is handed out, the counter wraps, 0 is skipped, 1 and 2 are
// alive, so 3 comes next; 4 is alive, so 5 follows.
TEST(Handles, AWrappedCounterSkipsZeroAndLiveIds) {
    struct Row {
        const char* name;
        uint32_t start;
        std::set<uint32_t> alive;
        std::vector<uint32_t> expected;
    };
    const Row rows[] = {
        {"wraps past 0", 0xFFFFFFFEu, {}, {0xFFFFFFFEu, 0xFFFFFFFFu, 1, 2}},
        {"skips live ids after the wrap", 0xFFFFFFFFu, {1, 2, 4}, {0xFFFFFFFFu, 3, 5}},
        {"starts at 0 only once", 0, {}, {1, 2}},
    };
    for (const Row& row : rows) {
        engine::THandleCounter counter;
        counter.next_id = row.start;
        // Marks ids as alive directly in the counter, without needing a table entry for each.
        counter.in_use.insert(row.alive.begin(), row.alive.end());
        for (uint32_t want : row.expected) EXPECT_EQ(engine::AcquireHandle(counter), want) << row.name;
    }
}

}  // namespace
