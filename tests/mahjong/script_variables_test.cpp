// The bridge over the engine's own variable tables.
#include <gtest/gtest.h>

#include "engine/files/crc.h"
#include "engine/vm/variables.h"
#include "mahjong/bridge.h"
#include "platform/sjis.h"
#include "tests/support/headless_fixture.h"

namespace {

using namespace mahjong;

// Exercises the reads and writes that carry mahjong values between C++ variables and the engine's
// script tables. Each test creates its variables through the helpers, calls the bridge by name,
// then looks at both sides. A name's first character selects the table and its CRC32 is the key.
// The tables are global, so they are emptied after each test, before the base fixture is torn
// down, and the bridge's access state is reset before each one.
class ScriptVariables : public testsupport::HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        ResetMahjongVariableAccess();
    }
    void TearDown() override {
        engine::ClearVariableTable(engine::GlobalVariables);
        engine::ClearVariableTable(engine::PersistentVariables);
        HeadlessTest::TearDown();
    }
    static engine::TScriptValue& Add(const char* name) {
        engine::TVariableTable& table = name[0] == '@' ? engine::GlobalVariables : engine::PersistentVariables;
        int32_t i = engine::AppendVariable(table, engine::CalcCrc32(name), name[0] == '@' ? 1 : 0);
        return table.entries[i];
    }
    static void AddInt(const char* name, int value) { Add(name).i = value; }
    // Dimensions run from the outermost to the innermost, and the element count is their product:
    // 1, 2, 14 makes 28 ints.
    static engine::TScriptArray* AddArray(const char* name, int dim3, int dim2, int dim1) {
        engine::TScriptValue& v = Add(name);
        v.type = engine::kTypeIntArray;
        v.arr = engine::NewArray(engine::kTypeIntArray, dim3, dim2, dim1);
        return v.arr;
    }
    // Has to be called before the read that raises the box, since it only registers what is
    // expected.
    static void ExpectMissingBox(const std::string& name) {
        platform::headless::ExpectBox(
            {platform::Utf8ToCp932("item[" + name + "]が発見できませんでした"), "", 0x40010, platform::IDOK});
    }
};

TEST_F(ScriptVariables, IntsByScopeAndName) {
    AddInt("@M_my_score@GLOBAL", 250);
    AddInt("#kuitan@CONFIG", 1);
    int score = 0, kuitan = 0;
    ReadMjInt("@M_my_score@GLOBAL", score);
    ReadMjInt("#kuitan@CONFIG", kuitan);
    EXPECT_EQ(score, 250);
    EXPECT_EQ(kuitan, 1);
    WriteMjInt("@M_my_score@GLOBAL", 180);
    EXPECT_EQ(engine::FindGlobalVariable(engine::CalcCrc32("@M_my_score@GLOBAL"))->i, 180);
    // The scope comes from the first character: the same name (the same
    // key) in the other table is not found.
    const char* kWind = "@M_ba_kaze@GLOBAL";
    // Appended directly because Add would choose the global table for a name starting with "@". If
    // the bridge searched both tables, wind would become 3 instead of staying -1.
    engine::PersistentVariables.entries[engine::AppendVariable(engine::PersistentVariables, engine::CalcCrc32(kWind), 0)].i = 3;
    int wind = -1;
    ExpectMissingBox(kWind);
    ReadMjInt(kWind, wind);
    EXPECT_EQ(wind, -1);
    const char* kTonnan = "#tonnan@CONFIG";
    engine::GlobalVariables.entries[engine::AppendVariable(engine::GlobalVariables, engine::CalcCrc32(kTonnan), 1)].i = 1;
    int tonnan = -1;
    ExpectMissingBox(kTonnan);
    ReadMjInt(kTonnan, tonnan);
    EXPECT_EQ(tonnan, -1);
}

TEST_F(ScriptVariables, ArraysUseTheFirstTwoDimensions) {
    engine::TScriptArray* a = AddArray("@M_com_pre_te#@GLOBAL", 1, 2, 14);  // two computers
    for (int i = 0; i < 28; ++i) engine::ArrayInts(a)[i] = 100 + i;
    ComHandInts field;
    // 600 marks elements the read must leave alone. The script array has 28 ints and the field has
    // more, so indexes 0 to 27 are overwritten and 28 keeps its mark.
    field.fill(600);
    ReadMjArray("@M_com_pre_te#@GLOBAL", field);
    EXPECT_EQ(field[0], 100);
    EXPECT_EQ(field[27], 127);
    EXPECT_EQ(field[28], 600);
    field[27] = 5;
    WriteMjArray("@M_com_pre_te#@GLOBAL", field);
    EXPECT_EQ(engine::ArrayInts(a)[27], 5);

    // An array never given a third dimension holds no elements: nothing is
    // read or written past it.
    AddArray("@M_dora#@GLOBAL", 0, 1, 12);
    std::array<int, 12> dora;
    dora.fill(-1);
    ReadMjArray("@M_dora#@GLOBAL", dora);
    // No missing box is registered for this array: it is found, and the copy simply has nothing to
    // move.
    WriteMjArray("@M_dora#@GLOBAL", dora);
    EXPECT_EQ(dora[0], -1);
}

TEST_F(ScriptVariables, OtherTypesCountAsMissing) {
    Add("@M_my_kaze@GLOBAL").type = engine::kTypeFloat;
    engine::TScriptValue& s = Add("@M_dora#@GLOBAL");
    // MakeString replaces the whole value, so the key is passed back in and the scope is set again
    // on the next line; the lookup should fail on the type, not on a lost key.
    s = engine::MakeString("x", s.key);
    s.scope = 1;
    AddArray("@M_dora_ura#@GLOBAL", 1, 1, 12);
    // Both boxes are registered in the order in which the reads below raise them.
    ExpectMissingBox("@M_my_kaze@GLOBAL");
    ExpectMissingBox("@M_dora#@GLOBAL");
    int wind = 7;
    ReadMjInt("@M_my_kaze@GLOBAL", wind);
    std::array<int, 12> dora;
    dora.fill(-1);
    ReadMjArray("@M_dora#@GLOBAL", dora);
    EXPECT_EQ(wind, 7);
    EXPECT_EQ(dora[0], -1);
    // An array where an int belongs.
    ExpectMissingBox("@M_dora_ura#@GLOBAL");
    // A failed read leaves the caller's variable as it was, so callers keep whatever value they
    // started with.
    int x = 3;
    ReadMjInt("@M_dora_ura#@GLOBAL", x);
    EXPECT_EQ(x, 3);
}

}  // namespace
