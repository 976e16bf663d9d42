// Cells, strings and arrays: initial values and reference-count lifecycles.
// LeakSanitizer (the sanitizer build) catches every object these lose.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/system/alloc.h"

#include "engine/vm/value.h"
#include "engine/vm/vm_memory.h"
#include "vm_fixture.h"

using namespace engine;

namespace {

struct InitRow {
    const char* name;
    uint16_t type;
};

void PrintTo(const InitRow& row, std::ostream* os) { *os << row.name; }

class InitValueTest : public ::testing::TestWithParam<InitRow> {};

TEST_P(InitValueTest, InitialPayloadAndCopyReleaseLifecycle) {
    const InitRow& row = GetParam();
    TScriptValue cell = MakeInt(0, 0x1234);
    cell.type = row.type;
    cell.raw = ~uint64_t{0};
    InitValue(cell);
    EXPECT_EQ(cell.key, 0x1234u);
    EXPECT_EQ(cell.type, row.type);
    switch (row.type) {
    case kTypeInt:
    case kTypeFloat:
        EXPECT_EQ(cell.raw, 0u);
        break;
    case kTypeString:
        ASSERT_NE(cell.str, nullptr);
        EXPECT_EQ(cell.str->refs, 1);
        EXPECT_EQ(cell.str->length, 1);
        EXPECT_EQ(cell.str->text[0], '\0');
        break;
    default: {
        TScriptArray* a = cell.arr;
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->refs, 1);
        EXPECT_EQ(a->dim3, 1);
        EXPECT_EQ(a->dim2, 1);
        EXPECT_EQ(a->dim1, 1);
        if (row.type == kTypeStringArray) {
            ASSERT_NE(ArrayStrings(a)[0], nullptr);
            EXPECT_EQ(ArrayStrings(a)[0]->length, 1);
        } else {
            EXPECT_EQ(ArrayInts(a)[0], 0);
        }
    }
    }

    // Two more copies, then release all three: each copy held one reference.
    TScriptValue copies[2];
    for (auto& c : copies) CopyValue(c, cell);
    EXPECT_EQ(copies[1].raw, cell.raw);
    if (row.type == kTypeString) {
        EXPECT_EQ(cell.str->refs, 3);
    } else if (IsArrayType(row.type)) {
        EXPECT_EQ(cell.arr->refs, 3);
    }
    ReleaseValue(copies[0]);
    ReleaseValue(copies[1]);
    if (row.type == kTypeString) {
        EXPECT_EQ(cell.str->refs, 1);
    } else if (IsArrayType(row.type)) {
        EXPECT_EQ(cell.arr->refs, 1);
    }
    ReleaseValue(cell);
    EXPECT_EQ(cell.type, kTypeInt);  // a stray second release is harmless
    ReleaseValue(cell);
}

INSTANTIATE_TEST_SUITE_P(EveryType, InitValueTest,
                         ::testing::Values(InitRow{"Int", kTypeInt}, InitRow{"Float", kTypeFloat},
                                           InitRow{"String", kTypeString},
                                           InitRow{"IntArray", kTypeIntArray},
                                           InitRow{"FloatArray", kTypeFloatArray},
                                           InitRow{"StringArray", kTypeStringArray}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ScriptString, LengthCountsTheNulAndTextIsCopied) {
    TScriptString* s = NewString("abc\x83\x5c");
    EXPECT_EQ(s->length, 6);
    EXPECT_EQ(std::memcmp(s->text, "abc\x83\x5c", 6), 0);
    EXPECT_EQ(StringView(s), "abc\x83\x5c");
    ReleaseString(s);
}

// Every request against the block it gets: never less, a fixed point of the
// rounding, and at most a quarter (or 15 bytes) more, so growth by appends
// moves a string a logarithmic number of times.
TEST(StringBlocks, RequestsRoundToClassesAQuarterApart) {
    const struct {
        size_t request, block;
    } rows[] = {{1, 16},     {13, 16},     {16, 16},     {17, 32},       {128, 128},     {129, 160},
                {160, 160},  {161, 192},   {256, 256},   {257, 320},     {1000, 1024},   {1025, 1280},
                {65537, 81920}, {(size_t{1} << 28) + 13, (size_t{1} << 28) + (size_t{1} << 26)}};
    for (const auto& r : rows) EXPECT_EQ(StringBlockSize(r.request), r.block) << r.request;
    for (size_t bytes = 1; bytes <= 70000; ++bytes) {
        const size_t block = StringBlockSize(bytes);
        ASSERT_GE(block, bytes);
        ASSERT_EQ(StringBlockSize(block), block) << bytes;
        ASSERT_LE(block - bytes, std::max<size_t>(15, bytes / 4)) << bytes;
    }
}

TEST(StringBlocks, AReleasedBlockServesTheNextStringOfItsClass) {
    TScriptString* a = NewString("abcdefgh");  // 21 bytes asked, a 32-byte block
    const void* block = a;
    ReleaseString(a);
    TScriptString* b = NewString("0123456789abcdef");  // 29 bytes: the same class
    EXPECT_EQ(static_cast<const void*>(b), block);
    EXPECT_EQ(b->refs, 1);
    EXPECT_EQ(b->save_offset, 0);
    EXPECT_EQ(StringView(b), "0123456789abcdef");
    ReleaseString(b);
}

// The budget sees every string made, by the size asked for (header, text and
// NUL), whether its block is new, kept from a released string, or the left
// string's own grown in place.
TEST(StringBlocks, TheBudgetCountsEveryStringMadeAtTheSizeAsked) {
    static int passed;
    passed = 0;
    ReleaseString(NewString("a"));  // a block is kept
    SetAllocationBudget(14 + 14 + 16, [] { ++passed; });
    ReleaseString(NewString("a"));
    TScriptString* s = NewString("a");
    ASSERT_TRUE(AppendInPlace(s, "bc"));
    EXPECT_EQ(passed, 0) << "exactly spent";
    ASSERT_TRUE(AppendInPlace(s, ""));
    EXPECT_EQ(passed, 1);
    SetAllocationBudget(kNoAllocationBudget);
    EXPECT_EQ(StringView(s), "abc");
    ReleaseString(s);
}

TEST(StringBlocksDeathTest, AFailedAllocationEndsTheProcessThoughABlockIsKept) {
    for (const bool in_place : {false, true}) {
        EXPECT_EXIT(
            {
                TScriptString* s = NewString("a");
                if (!in_place) ReleaseString(s);
                SetOutOfMemoryHandler([](const char* caption) { std::fprintf(stderr, "out of memory: %s\n", caption); });
                FailNextAllocations(1);
                if (in_place) {
                    AppendInPlace(s, "b");
                } else {
                    NewString("xy");
                }
                std::fprintf(stderr, "returned\n");
            },
            ::testing::ExitedWithCode(255), "out of memory: malloc")
            << in_place;
    }
}

TEST(ScriptString, AppendsInPlaceOnlyToAnUnsharedStringWithRoom) {
    const std::string long_head(1000, 'x');  // 1013 bytes, a 1024-byte block
    const struct {
        const char* name;
        std::string head, tail;
        bool shared, in_place;
    } rows[] = {
        {"room in the block", "abcdefgh", "ijklmnop", false, true},
        {"the empty tail", "abc", "", false, true},
        {"onto the empty string", "", "abc", false, true},
        {"past the block's class", "abc", "defghijk", false, false},
        {"a string another cell holds", "abcdefgh", "ij", true, false},
        {"a long string within its class", long_head, "0123456789", false, true},
        {"a long string past its class", long_head, "0123456789ab", false, false},
    };
    for (const auto& r : rows) {
        TScriptString* s = NewString(r.head);
        if (r.shared) AddRef(s);
        EXPECT_EQ(AppendInPlace(s, r.tail), r.in_place) << r.name;
        const std::string text = r.in_place ? r.head + r.tail : r.head;
        EXPECT_EQ(StringView(s), text) << r.name;
        EXPECT_EQ(s->length, static_cast<int32_t>(text.size() + 1)) << r.name;
        EXPECT_EQ(s->text[text.size()], '\0') << r.name;
        if (r.shared) ReleaseString(s);
        ReleaseString(s);
    }
}

TEST(ScriptArray, StringArrayReleaseSkipsNullsAndDropsSharedElements) {
    TScriptArray* a = NewArray(kTypeStringArray, 1, 2, 3);
    ASSERT_NE(a, nullptr);
    TScriptString** e = ArrayStrings(a);
    // Element 1 null, element 2 shared with an outside holder.
    ReleaseString(e[1]);
    e[1] = nullptr;
    TScriptString* shared = NewString("kept");
    ReleaseString(e[2]);
    e[2] = shared;
    AddRef(shared);
    ASSERT_EQ(shared->refs, 2);

    TScriptValue cell = MakeInt(0);
    cell.type = kTypeStringArray;
    cell.arr = a;
    TScriptValue copy;
    CopyValue(copy, cell);
    ReleaseValue(cell);
    EXPECT_EQ(shared->refs, 2);  // the array still lives through `copy`
    ReleaseValue(copy);
    EXPECT_EQ(shared->refs, 1);
    ReleaseString(shared);
}

TEST(ScriptArray, ReleaseFollowsTheObjectNotACellThatLies) {
    // A cell that claims int array but holds a string array still frees the
    // element strings (the object knows its kind), and never the reverse.
    TScriptValue cell = MakeInt(0);
    cell.type = kTypeIntArray;
    cell.arr = NewArray(kTypeStringArray, 1, 1, 4);
    ReleaseValue(cell);  // LeakSanitizer would report the four strings

    TScriptValue number = MakeInt(0x41414141);
    ReleaseValue(number);  // a number is never followed as a pointer
    EXPECT_EQ(number.i, 0);
}

struct DimRow {
    int32_t d3, d2, d1;
    bool ok;
};

TEST(ScriptArray, DimensionsAreBounded) {
    const DimRow rows[] = {
        {1, 1, 1, true},   {0, 1, 1, true},       {3, 4, 5, true},
        {-1, 1, 1, false}, {1, -5, 1, false},     {1, 1, INT32_MIN, false},
        {1 << 13, 1 << 13, 2, false}, {INT32_MAX, INT32_MAX, INT32_MAX, false},
    };
    for (const DimRow& r : rows) {
        for (uint16_t kind : {kTypeIntArray, kTypeStringArray}) {
            TScriptArray* a = NewArray(kind, r.d3, r.d2, r.d1);
            EXPECT_EQ(a != nullptr, r.ok) << r.d3 << "x" << r.d2 << "x" << r.d1;
            if (a) {
                EXPECT_EQ(ArrayElementCount(a), int64_t{r.d3} * r.d2 * r.d1);
                ReleaseArray(a);
            }
        }
    }
}

TEST(ScriptValue, CellKeepsSixteenBytesAndLowBitsCarryNumbers) {
    static_assert(sizeof(TScriptValue) == 16);
    TScriptValue f = MakeFloat(1.5f);
    EXPECT_EQ(f.bits, 0x3FC00000u);
    EXPECT_EQ(f.scope, kScopeLocal);
    EXPECT_EQ(BitsToFloat(f.bits), 1.5f);
}

}  // namespace
