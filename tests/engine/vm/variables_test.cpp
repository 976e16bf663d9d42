// Variable tables: growth, slot caches, precedence and stores.
#include <zlib.h>

#include <string>

#include "vm_fixture.h"

using namespace engine;

namespace {

uint32_t Key(const std::string& name) {
    // The name key is the standard CRC-32; zlib is the outside oracle.
    return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(name.data()),
                                       static_cast<uInt>(name.size())));
}

// Builds the cell that lookups take: only its key and scope matter here. It is typed int with
// value 0, so it owns no object and needs no release.
TScriptValue Descriptor(uint32_t key, uint16_t scope) {
    TScriptValue d = MakeInt(0, key);
    d.scope = scope;
    return d;
}

// The tests expect absolute indexes and counts, such as the sixth global landing at index 5, so
// they rely on the fixture to supply empty tables and a current thread.
class Variables : public vmtest::VmFixture {};

struct GrowthRow {
    const char* name;
    int32_t initial;
    int32_t appends;
    int32_t capacity;
};

// Capacity grows in steps of 256, on the append that would bring the count to capacity minus 8.
// With 1024 that is append 1016, giving 1280; the next is append 1272, giving 1536. A table of
// capacity 0 gets its first 256 before the entry is written.
TEST_F(Variables, GrowthRule) {
    const GrowthRow rows[] = {
        {"1015th append keeps 1024", 1024, 1015, 1024},
        {"1016th append grows to 1280", 1024, 1016, 1280},
        {"next growth at 1272", 1024, 1272, 1536},
        {"empty table makes room first", 0, 1, 256},
        {"256 grows at 248", 256, 248, 512},
    };
    for (const GrowthRow& r : rows) {
        TVariableTable t;
        InitVariableTable(t, r.initial);
        for (int32_t k = 0; k < r.appends; ++k) AppendVariable(t, 1000 + k, kScopeGlobal);
        EXPECT_EQ(t.count, r.appends) << r.name;
        EXPECT_EQ(t.capacity, r.capacity) << r.name;
        // The last key appended must sit at the last index, which shows that entries keep their
        // order and stay findable after the table has grown.
        EXPECT_EQ(FindInTable(t, 1000 + r.appends - 1), r.appends - 1) << r.name;
        FreeVariableTable(t);
    }
}

TEST_F(Variables, FirstPersistentStoreCreatesCapacity256) {
    ASSERT_EQ(PersistentVariables.capacity, 0);
    TScriptValue v = MakeInt(7, Key("$score@SYS"));
    v.scope = kScopePersistent;
    TScriptValue* e = StoreVariable(v, nullptr);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(PersistentVariables.capacity, 256);
    EXPECT_EQ(PersistentVariables.count, 1);
    EXPECT_EQ(e->i, 7);
}

struct SlotRow {
    const char* name;
    int16_t slot;
};

// A slot is trusted only if it lies within the count and the entry there has the wanted key.
// Otherwise the table is scanned and the index found is written back. Slot 3, for example, is in
// range but holds v3, so the scan finds v7 and the slot becomes 7.
TEST_F(Variables, SlotCacheIsAHintRewrittenOnEveryMiss) {
    for (int k = 0; k < 10; ++k) AppendVariable(GlobalVariables, Key("v" + std::to_string(k)), 1);
    const uint32_t wanted = Key("v7");
    const SlotRow rows[] = {
        {"right", 7}, {"negative", -1}, {"most negative", INT16_MIN},
        {"past the count", 10}, {"far past", 30000}, {"other key", 3}, {"zero", 0},
    };
    for (const SlotRow& r : rows) {
        uint8_t code[2];
        WriteSlot(code, r.slot);
        TScriptValue* e = FindVariable(Descriptor(wanted, kScopeGlobal), code);
        ASSERT_EQ(e, &GlobalVariables.entries[7]) << r.name;
        EXPECT_EQ(ReadSlot(code), 7) << r.name;
    }
    uint8_t code[2];
    WriteSlot(code, 4);
    EXPECT_EQ(FindVariable(Descriptor(Key("absent"), kScopeGlobal), code), nullptr);
    EXPECT_EQ(ReadSlot(code), 4);  // a failed scan leaves the hint alone
}

TEST_F(Variables, StoreOfANewVariableWritesItsIndexIntoTheSlot) {
    // Keys 100 to 104 fill indexes 0 to 4, so the absent key 555 must be appended at index 5.
    for (int k = 0; k < 5; ++k) AppendVariable(GlobalVariables, 100 + k, kScopeGlobal);
    uint8_t code[2];
    WriteSlot(code, -7);
    TScriptValue v = MakeInt(1, 555);
    v.scope = kScopeGlobal;
    StoreVariable(v, code);
    EXPECT_EQ(ReadSlot(code), 5);
    // The thread scope ignores the slot operand altogether.
    WriteSlot(code, 3);
    // The same key is new to the thread's own table, so it becomes entry 0 there, while the slot
    // keeps its 3.
    v.scope = kScopeThread;
    StoreVariable(v, code);
    EXPECT_EQ(ReadSlot(code), 3);
    EXPECT_EQ(FindVariable(Descriptor(555, kScopeThread), code), &thread->variables.entries[0]);
}

struct PrecedenceRow {
    const char* name;
    bool persistent, global, local;
    int expected;  // the value found: 0 persistent, 1 global, 2 thread, -1 none
};

// Each value stored equals its scope number, so the value found tells which table answered.
TEST_F(Variables, FindVariableByHashPrecedence) {
    const PrecedenceRow rows[] = {
        {"all three", true, true, true, 0},   {"global and thread", false, true, true, 1},
        {"thread only", false, false, true, 2}, {"persistent and thread", true, false, true, 0},
        {"none", false, false, false, -1},
    };
    const uint32_t key = Key("$x@GLOBAL");
    for (const PrecedenceRow& r : rows) {
        InitVariableTable(PersistentVariables, 0);
        InitVariableTable(GlobalVariables, 1024);
        InitVariableTable(thread->variables, 1024);
        const bool where[3] = {r.persistent, r.global, r.local};
        for (uint16_t scope = 0; scope < 3; ++scope) {
            if (!where[scope]) continue;
            TScriptValue v = MakeInt(scope, key);
            v.scope = scope;
            ASSERT_NE(StoreVariable(v, nullptr), nullptr);
        }
        TScriptValue* e = FindVariableByHash(key);
        EXPECT_EQ(e ? e->i : -1, r.expected) << r.name;
        // This lookup leaves out the thread's table: a key held only there gives 2 by hash but
        // nothing here.
        TScriptValue* g = FindGlobalVariable(key);
        const int global_expected = r.persistent ? 0 : r.global ? 1 : -1;
        EXPECT_EQ(g ? g->i : -1, global_expected) << r.name;
    }
}

// A store moves the cell's reference into the table without adding one, so the caller must not
// release the cell afterwards. All three stores use key 42 and replace one entry, hence the final
// count of 1.
TEST_F(Variables, StoreReleasesTheOldValueAndTakesTheCellsReference) {
    TScriptValue s = MakeString("first", 42);
    s.scope = kScopeGlobal;
    StoreVariable(s, nullptr);
    TScriptString* second = NewString("second");
    AddRef(second);  // keep our own reference to watch the count
    TScriptValue t = MakeInt(0, 42);
    t.type = kTypeString;
    t.scope = kScopeGlobal;
    t.str = second;
    TScriptValue* e = StoreVariable(t, nullptr);
    EXPECT_EQ(e->str, second);
    EXPECT_EQ(second->refs, 2);  // ours and the table's; "first" was freed
    // No type check here: storing an int over it makes it an int.
    TScriptValue n = MakeInt(9, 42);
    n.scope = kScopeGlobal;
    e = StoreVariable(n, nullptr);
    EXPECT_EQ(e->type, kTypeInt);
    EXPECT_EQ(second->refs, 1);
    ReleaseString(second);
    EXPECT_EQ(GlobalVariables.count, 1);
}

// A local is addressed by slot alone, counted from the frame's base, and its key is not consulted.
// Two pushes make slots 0 and 1 valid, so 2 is the first one refused.
TEST_F(Variables, LocalSlotsAreTheFrameCellsAboveBase) {
    PushInt(10);
    PushString("local");
    uint8_t code[2];
    WriteSlot(code, 1);
    TScriptValue* e = FindVariable(Descriptor(0, kScopeLocal), code);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->type, kTypeString);
    // No scope is set because MakeInt already yields a local cell. The store overwrites the pushed
    // string in place.
    TScriptValue v = MakeInt(5);
    EXPECT_EQ(StoreVariable(v, code), &thread->stack[CurrentFrame()->base + 1]);
    EXPECT_EQ(thread->stack[CurrentFrame()->base + 1].i, 5);

    // Slots beyond the frame's cells, negative slots and foreign scopes are
    // refused; a refused store releases its cell.
    for (int16_t bad : {int16_t{2}, int16_t{-1}, int16_t{1000}}) {
        WriteSlot(code, bad);
        EXPECT_EQ(FindVariable(Descriptor(0, kScopeLocal), code), nullptr) << bad;
        EXPECT_EQ(StoreVariable(MakeString("lost"), code), nullptr) << bad;
    }
    // Without a slot operand a local cannot be located, whereas the table scopes can still be
    // searched by key.
    EXPECT_EQ(FindVariable(Descriptor(0, kScopeLocal), nullptr), nullptr);
    TScriptValue odd = MakeString("odd", 77);
    odd.scope = 4;
    EXPECT_EQ(StoreVariable(odd, nullptr), nullptr);
    EXPECT_EQ(FindVariable(Descriptor(77, 4), nullptr), nullptr);
}

}  // namespace
