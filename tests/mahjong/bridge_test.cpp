// The bridge between the game state and the script variables, over an
// in-memory stand-in for the variable tables.
#include <map>
#include <variant>

#include <gtest/gtest.h>

#include "mahjong/bridge.h"
#include "mahjong/hand.h"
#include "tests/mahjong/hand_notation.h"
#include "tests/mahjong/variable_names.h"
#include "tests/support/headless_fixture.h"

namespace {

using namespace mahjong;

using Value = std::variant<int, std::vector<int>>;

// Checks that the game state and the script variables agree after a load or a store, using a map
// from variable name to an int or an int array. Its four callbacks answer kMissing for an unknown
// name and kWrongType when the variant holds the other type. Except for the one without access,
// the Bridge tests fill the map, install the callbacks, load and store a state, then compare map,
// state and list of missing names. The installed callbacks outlast a test body, so the fixture
// takes them out afterwards. The last test leaves the variables aside and evaluates a state filled
// by hand.
struct FakeVariables {
    std::map<std::string, Value> vars;

    // The callbacks keep a pointer to this object, so it has to stay alive and in place while a
    // load or store can reach them. Copying the struct copies the numbers only; callbacks made
    // earlier go on using the original.
    TMahjongVariableAccess Access() {
        TMahjongVariableAccess a;
        a.read_int = [this](const char* name, int& value) {
            auto it = vars.find(name);
            if (it == vars.end()) return VarStatus::kMissing;
            if (!std::holds_alternative<int>(it->second)) return VarStatus::kWrongType;
            value = std::get<int>(it->second);
            return VarStatus::kOk;
        };
        a.read_array = [this](const char* name, std::span<int> out, size_t& copied) {
            auto it = vars.find(name);
            if (it == vars.end()) return VarStatus::kMissing;
            auto* v = std::get_if<std::vector<int>>(&it->second);
            if (!v) return VarStatus::kWrongType;
            // Clips to the shorter side and reports how much arrived: with 42 slots wanted and 28
            // held, copied is 28 and out[28] onwards keeps its old content.
            copied = std::min(out.size(), v->size());
            std::copy_n(v->begin(), copied, out.begin());
            return VarStatus::kOk;
        };
        a.write_int = [this](const char* name, int value) {
            auto it = vars.find(name);
            // A write never creates a variable, so a name erased by a test is still absent after a
            // store.
            if (it == vars.end()) return VarStatus::kMissing;
            if (!std::holds_alternative<int>(it->second)) return VarStatus::kWrongType;
            it->second = value;
            return VarStatus::kOk;
        };
        a.write_array = [this](const char* name, std::span<const int> values) {
            auto it = vars.find(name);
            if (it == vars.end()) return VarStatus::kMissing;
            auto* v = std::get_if<std::vector<int>>(&it->second);
            if (!v) return VarStatus::kWrongType;
            // The array keeps its length: surplus values are dropped, and entries beyond a shorter
            // input stay as they were.
            std::copy_n(values.begin(), std::min(values.size(), v->size()), v->begin());
            return VarStatus::kOk;
        };
        return a;
    }
};

// Fills every variable with distinct numbers.
FakeVariables Numbered() {
    FakeVariables f;
    // The numbers run on through kVariables and through array entries, so the first int gets 1000
    // and the array after it starts at 1001. Two fields exchanged or shifted by one therefore show
    // up as a wrong number.
    int n = 1000;
    for (auto [name, size] : mjtest::kVariables) {
        if (size == 0) {
            f.vars[name] = n++;
        } else {
            std::vector<int> v(size);
            for (int& x : v) x = n++;
            f.vars[name] = v;
        }
    }
    return f;
}

class Bridge : public testsupport::HeadlessTest {
protected:
    void TearDown() override {
        // The FakeVariables of a test is a local of its body and is already destroyed here, so the
        // callbacks must go before anything can call them again.
        ResetMahjongVariableAccess();
        HeadlessTest::TearDown();
    }
    // Has to run before the load that raises the box. The literal is UTF-8, while the box text is
    // compared in code page 932.
    static void ExpectMissingBox(const std::string& name) {
        std::string text = platform::Utf8ToCp932("item[" + name + "]が発見できませんでした");
        platform::headless::ExpectBox({text, "", 0x40010, platform::IDOK});
    }
};

TEST_F(Bridge, RoundTripKeepsEveryVariable) {
    FakeVariables vars = Numbered();
    SetMahjongVariableAccess(vars.Access());
    TMahjongState state;
    LoadMahjongState(state);
    EXPECT_TRUE(MissingMahjongVariables().empty());
    EXPECT_EQ(state.my_score, 1000);
    EXPECT_EQ(state.my_pre_te[0], 1001);
    // Index 119 is the last entry of three rows of 40, so a length cut short in the bridge is
    // noticed here.
    EXPECT_EQ(state.com_sute[119], std::get<std::vector<int>>(vars.vars["@M_com_sute#@GLOBAL"])[119]);
    EXPECT_EQ(state.in_suv, std::get<int>(vars.vars["@InSuv@GLOBAL"]));
    // The results are never loaded.
    EXPECT_EQ(state.yaku_score, 0);
    EXPECT_EQ(state.yaku_no[0], 0);

    // The installed callbacks still point at vars, so the store below changes vars while this copy
    // keeps the loaded numbers.
    FakeVariables before = vars;
    state.yaku_score = 77;
    state.yaku_no[0] = 39;
    StoreMahjongState(state);
    EXPECT_TRUE(MissingMahjongVariables().empty());
    for (auto [name, size] : mjtest::kVariables) {
        std::string n = name;
        // A prefix test: the result variables are meant to differ after the store, so they are
        // left out here and two of them are checked below.
        if (n.rfind("@M_yaku_", 0) == 0) continue;
        EXPECT_EQ(vars.vars[n], before.vars[n]) << n;
    }
    EXPECT_EQ(std::get<int>(vars.vars["@M_yaku_score@GLOBAL"]), 77);
    EXPECT_EQ(std::get<std::vector<int>>(vars.vars["@M_yaku_no#@GLOBAL"])[0], 39);
}

TEST_F(Bridge, RuleSwitchesAreNotStored) {
    FakeVariables vars = Numbered();
    SetMahjongVariableAccess(vars.Access());
    TMahjongState state;
    LoadMahjongState(state);
    state.kuitan = -5;
    state.con_en = -5;
    state.in_suv = -5;
    // The control value: its arrival in the map proves that the store ran, so the three unchanged
    // switches mean something. Numbered() starts at 1000, so -5 can only come from here.
    state.my_score = -5;
    StoreMahjongState(state);
    EXPECT_NE(std::get<int>(vars.vars["#kuitan@CONFIG"]), -5);
    EXPECT_NE(std::get<int>(vars.vars["@ConEn@GLOBAL"]), -5);
    EXPECT_NE(std::get<int>(vars.vars["@InSuv@GLOBAL"]), -5);
    EXPECT_EQ(std::get<int>(vars.vars["@M_my_score@GLOBAL"]), -5);
}

TEST_F(Bridge, MissingOrMistypedVariablesKeepTheirFields) {
    FakeVariables vars = Numbered();
    vars.vars.erase("@M_dora#@GLOBAL");
    vars.vars["@M_my_kaze@GLOBAL"] = std::vector<int>{1, 2};  // an array where an int belongs
    vars.vars["@M_com_kaze#@GLOBAL"] = 3;                     // an int where an array belongs
    SetMahjongVariableAccess(vars.Access());
    TMahjongState state;
    // -7 is in neither the map nor a default state, so finding it after the load shows that the
    // field was not touched, not even cleared.
    state.dora.fill(-7);
    state.my_kaze = -7;
    state.com_kaze = {-7, -7, -7};
    // One box per missing variable and command, though both load and store meet it.
    for (const char* name : {"@M_my_kaze@GLOBAL", "@M_dora#@GLOBAL", "@M_com_kaze#@GLOBAL"}) ExpectMissingBox(name);
    LoadMahjongState(state);
    StoreMahjongState(state);
    std::vector<std::string> expect = {"@M_my_kaze@GLOBAL", "@M_dora#@GLOBAL", "@M_com_kaze#@GLOBAL"};
    EXPECT_EQ(MissingMahjongVariables(), expect);
    EXPECT_EQ(state.dora[0], -7);
    EXPECT_EQ(state.my_kaze, -7);
    EXPECT_EQ(state.com_kaze[2], -7);
    // Both calls have run by now: the three boxes have been shown, and the store added none.
    EXPECT_EQ(platform::headless::PendingBoxExpectations(), 0u);
    // The next command reports them again.
    for (const char* name : {"@M_my_kaze@GLOBAL", "@M_dora#@GLOBAL", "@M_com_kaze#@GLOBAL"}) ExpectMissingBox(name);
    LoadMahjongState(state);
}

TEST_F(Bridge, SmallerArrayFillsOnlyItsPart) {
    FakeVariables vars = Numbered();
    // 28 entries are two rows of 14, while the state has room for three rows, 42 entries. Indices
    // 27 and 28 below are the two sides of that border.
    vars.vars["@M_com_pre_te#@GLOBAL"] = std::vector<int>(28, 5);  // two computers
    SetMahjongVariableAccess(vars.Access());
    TMahjongState state;
    state.com_pre_te.fill(600);
    LoadMahjongState(state);
    EXPECT_EQ(state.com_pre_te[0], 5);
    EXPECT_EQ(state.com_pre_te[27], 5);
    EXPECT_EQ(state.com_pre_te[28], 600);
    EXPECT_EQ(state.com_pre_te[41], 600);
    state.com_pre_te[27] = 9;
    StoreMahjongState(state);
    EXPECT_EQ(std::get<std::vector<int>>(vars.vars["@M_com_pre_te#@GLOBAL"]).size(), 28u);
    EXPECT_EQ(std::get<std::vector<int>>(vars.vars["@M_com_pre_te#@GLOBAL"])[27], 9);
}

TEST_F(Bridge, WithoutAccessEverythingIsMissing) {
    TMahjongState state;
    state.my_score = 4;
    // 66 is the number of variables a load asks for, each with its own box. A variable added to
    // the bridge changes this count and the one at the end of the test.
    for (int i = 0; i < 66; ++i) platform::headless::ExpectBox({"", "", 0x40010, platform::IDOK});
    LoadMahjongState(state);
    EXPECT_EQ(state.my_score, 4);
    EXPECT_EQ(MissingMahjongVariables().size(), 66u);
}

// EvaluatePlayerHand reads the hand, flags and dora of a player from the state.
TEST(EvaluatePlayerHand, ReadsThePlayersFields) {
    TMahjongState state;
    state.maj_mode = 4;
    state.dora.fill(-1);
    state.dora_ura.fill(-1);
    auto parsed = mjtest::ParseHand("23m 456789p 234s 55s +1m");
    state.com_pre_te.fill(600);
    // Computer 2 owns the third row of 14, which starts at 2 x 14 = 28. The rows before it stay at
    // 600, so reading the wrong row finds no hand.
    std::copy(parsed.tiles.begin(), parsed.tiles.end(), state.com_pre_te.begin() + 28);
    state.com_kaze = {0, 1, 2};
    state.com_is_reach = {0, 0, 1};
    state.is_tumo = 1;
    state.dora[0] = 30;      // 3m: dora 4m, not held
    state.dora[1] = 10;      // 1m: dora 2m, held once
    state.dora_ura[0] = 40;  // 4m: ura 5m, not held
    state.dora_ura[1] = 230; // 3s: ura 4s, held once

    // con_en 0 lets all four indicators count whatever the other two switches say. With con_en 1,
    // kandora 0 keeps only the first indicator of each kind, and uradora 0 drops the ura ones. In
    // the last row 30 and 10 remain; only 2m is held, giving one dora.
    struct Row { const char* name; int con_en, kandora, uradora; std::vector<int> dora; const char* yaku; };
    const Row rows[] = {
        {"all indicators without the switches", 0, 0, 0, {30, 10, 40, 230}, "立直 1, 平和 1, 自摸 1, ドラドラ 2"},
        {"only the first of each without kan dora", 1, 0, 1, {30, 40}, "立直 1, 平和 1, 自摸 1"},
        {"no ura dora by the switch", 1, 1, 0, {30, 10}, "立直 1, 平和 1, 自摸 1, ドラ 1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        state.con_en = row.con_en;
        state.kandora = row.kandora;
        state.uradora = row.uradora;
        state.tumopin = 1;
        EXPECT_GT(EvaluatePlayerHand(state, 2), 0);
        const TMahjongHand& hand = GetMahjongHand();
        EXPECT_EQ(hand.seat_wind, 2);
        EXPECT_EQ(mjtest::PrintYaku(hand.yaku), row.yaku);
        std::vector<int> dora;
        // Unused entries of the dora list are negative; what remains must match the row in order
        // as well.
        for (int d : hand.dora) if (d >= 0) dora.push_back(d);
        EXPECT_EQ(dora, row.dora);
    }
    // The own player's fields: an empty hand does not win.
    state.my_pre_te.fill(600);
    // Index 3 is the own player and reads my_pre_te; 4 and -1 name nobody and give 0 too.
    EXPECT_EQ(EvaluatePlayerHand(state, 3), 0);
    EXPECT_EQ(EvaluatePlayerHand(state, 4), 0);
    EXPECT_EQ(EvaluatePlayerHand(state, -1), 0);
}

}  // namespace
