// Cells, strings and arrays: initial values and reference-count lifecycles.
// LeakSanitizer (the sanitizer build) catches every object these lose.
#include <cstring>

#include "engine/vm/value.h"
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
