// A clean script machine per test: one selected thread, empty engine tables,
// and everything freed afterwards so LeakSanitizer sees every lost object.
#pragma once

#include <gtest/gtest.h>

#include "engine/vm/thread.h"
#include "engine/vm/value.h"
#include "engine/vm/variables.h"
#include "tests/support/script_errors.h"

namespace vmtest {

inline void DestroyAllThreads() {
    while (engine::GetThreadListHead()) engine::DestroyThread(engine::GetThreadListHead());
    engine::SelectThread(nullptr);
}

class VmFixture : public ::testing::Test {
protected:
    void SetUp() override {
        DestroyAllThreads();
        engine::InitVariableTable(engine::PersistentVariables, 0);
        engine::InitVariableTable(engine::GlobalVariables, engine::kInitialTableCapacity);
        thread = engine::CreateScriptThread(0);
        engine::SelectThread(thread);
    }
    void TearDown() override {
        DestroyAllThreads();
        engine::FreeVariableTable(engine::PersistentVariables);
        engine::FreeVariableTable(engine::GlobalVariables);
    }
    int32_t Sp() const { return engine::CurrentFrame()->sp; }
    engine::TScriptThread* thread = nullptr;
    testsupport::ScriptErrorsToStderr script_errors_;
};

}  // namespace vmtest
