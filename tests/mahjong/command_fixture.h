// Mahjong commands as a script calls them, over real script variables: the
// tables are new for every test, every bridged variable is declared as the
// game's scripts declare it, and the commands run through CallBuiltin.
#pragma once

#include <span>
#include <vector>

#include <gtest/gtest.h>

#include "engine/debug/error.h"
#include "engine/debug/save_path.h"
#include "engine/files/archive.h"
#include "engine/files/crc.h"
#include "engine/vm/builtin.h"
#include "engine/vm/thread.h"
#include "engine/vm/variables.h"
#include "mahjong/bridge.h"
#include "tests/engine/vm/vm_fixture.h"
#include "tests/mahjong/variable_names.h"
#include "tests/support/headless_fixture.h"
#include "tests/support/test_support.h"

#include <string>

namespace mjtest {

// SetUp builds a fresh script world, tests set variables through Int and Array, and Call runs one
// command on the selected thread's stack. A derived fixture must run this SetUp before its own
// steps, because the variables do not exist earlier.
class MahjongCommandTest : public testsupport::HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        Errors().clear();
        engine::ErrorReportHooks.show_error_box = [](const char* text) { Errors().emplace_back(text); };
        engine::SetSaveRoot(save_root_.path.string());
        engine::SetReleaseMode(0);
        vmtest::DestroyAllThreads();
        engine::InitVariableTable(engine::PersistentVariables, 0);
        engine::InitVariableTable(engine::GlobalVariables, engine::kInitialTableCapacity);
        // Call works on CurrentFrame, so a script thread has to be created and selected before a
        // test can call a command.
        engine::SelectThread(engine::CreateScriptThread(0));
        mahjong::ResetMahjongVariableAccess();
        DeclareVariables();
        // These lists start at -1 instead of 0. The fill has to follow DeclareVariables, since
        // Array looks the variables up by name.
        for (const char* list : {"@M_dora#@GLOBAL", "@M_dora_ura#@GLOBAL", "@M_my_sute#@GLOBAL", "@M_com_sute#@GLOBAL"})
            for (int& d : Array(list)) d = -1;
        Int("@M_maj_mode@GLOBAL") = 4;
    }
    void TearDown() override {
        engine::ResetErrorReportHooks();
        engine::SetSaveRoot("");
        engine::SetReleaseMode(-2);
        vmtest::DestroyAllThreads();
        engine::FreeVariableTable(engine::PersistentVariables);
        engine::FreeVariableTable(engine::GlobalVariables);
        HeadlessTest::TearDown();
    }
    // The script errors reported since the test began, call chain in front.
    static std::vector<std::string>& Errors() {
        // The error hook captures nothing and reaches the list through this static function. The
        // list outlives a single test, which is why SetUp clears it.
        static std::vector<std::string> errors;
        return errors;
    }
    testsupport::TempDir save_root_;

    // The key is the CRC-32 of the full name, with the @ signs and the scope. Int and Array use
    // the result without a null check, so a name must be declared before it is used.
    static engine::TScriptValue* Var(const char* name) {
        uint32_t key = engine::CalcCrc32(name);
        return engine::FindGlobalVariable(key);
    }
    static int& Int(const char* name) { return Var(name)->i; }
    // The span looks directly at the script array, so writing to it changes the variable. Copy is
    // for values that must survive a later command.
    static std::span<int> Array(const char* name) {
        engine::TScriptArray* a = Var(name)->arr;
        return {engine::ArrayInts(a), static_cast<size_t>(engine::ArrayElementCount(a))};
    }
    static std::vector<int> Copy(const char* name) {
        auto a = Array(name);
        return {a.begin(), a.end()};
    }
    // Every bridged variable's value, to see that a refused call stored nothing.
    static std::vector<int> Snapshot() {
        // A size of 0 in kVariables marks a plain int, any other size an array. The order is that
        // of the table, so two snapshots can be compared with ==.
        std::vector<int> all;
        for (auto [name, size] : kVariables) {
            if (size == 0) all.push_back(Int(name));
            else for (int v : Array(name)) all.push_back(v);
        }
        return all;
    }
    // The arguments are pushed last to first, which leaves the first one on top. The command must
    // replace them by exactly one result: with sp at 10 and two arguments it is 12 before the call
    // and 11 after it, and taking the result off brings it back to 10.
    static int Call(uint32_t id, std::vector<int> args) {
        int32_t before = engine::CurrentFrame()->sp;
        for (auto it = args.rbegin(); it != args.rend(); ++it) engine::PushInt(*it);
        engine::CallBuiltin(id, static_cast<int32_t>(args.size()), 0);
        EXPECT_EQ(engine::CurrentFrame()->sp, before + 1);
        int result = engine::GetStackTop()->i;
        --engine::CurrentFrame()->sp;
        return result;
    }
};

}  // namespace mjtest
