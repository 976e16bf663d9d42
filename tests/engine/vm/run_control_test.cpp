// Native entry into script code, the return to the title, the end command.
#include "engine/files/crc.h"
#include "engine/vm/vm_messages.h"
#include "interp_fixture.h"
#include "tests/support/headless_fixture.h"

using namespace engine;

namespace {

class RunControl : public vmtest::InterpTest {};

TEST_F(RunControl, CallScriptFunctionRunsWhenTheThreadContinues) {
    TScriptObject* obj = Load("native", R"(
        .func "twice" twice
        twice:
        args 0
        load int|frame 0 -2
        push.i 2
        mul.i
        ret
        park:
        ret
    )");
    ASSERT_NE(obj, nullptr);
    // A thread parked in the object, as a hit-area poll finds it.
    thread->frames[0].ip = obj->code.data() + obj->code.size() - 2;
    PushInt(-9);
    PushInt(21);  // the argument, pushed by the native caller
    CallScriptFunction(CalcCrc32("twice"), 1, 0);
    EXPECT_EQ(thread->depth, 1);
    Turn();  // runs twice(), returns into the parked frame, whose ret ends the turn
    EXPECT_EQ(thread->depth, 0);
    ASSERT_EQ(Sp(), 3);
    EXPECT_EQ(thread->stack[2].i, 42);  // the result kept where the argument was
    EXPECT_EQ(thread->stack[1].i, -9);
}

TEST_F(RunControl, SystemEndEndsTheProcessWithCode0) {
    Start(".entry main\nmain:\nbuiltin.pop system_end 0\nret\n");
    EXPECT_EXIT(Turn(), ::testing::ExitedWithCode(0), "");
}

// An endless loop under a budget: the loop returns 5 once the budget is
// spent, and the thread is left at the next instruction, ready to go on.
TEST_F(RunControl, InstructionBudgetEndsAnEndlessLoop) {
    TScriptObject* obj = Start(".entry main\nmain:\ntop: push.i 1\npop\njmp top\n");
    ASSERT_NE(obj, nullptr);
    SetInstructionBudget(301);
    EXPECT_EQ(RunInterpreter(), kVmStop);
    EXPECT_EQ(GetInstructionBudget(), 0u);
    // 100 rounds of three instructions, then the push of round 101.
    EXPECT_EQ(thread->frames[0].ip, obj->code.data() + 6);
    const int32_t pushed = Sp();
    SetInstructionBudget(2);
    EXPECT_EQ(RunInterpreter(), kVmStop);
    EXPECT_EQ(Sp(), pushed - 1);  // the pop ran, and the jump
    SetInstructionBudget(kNoInstructionBudget);
}

class ReturnToTitle : public testsupport::HeadlessTest {};

TEST_F(ReturnToTitle, OnlyYesSetsTheBreakFlag) {
    for (int answer : {platform::IDNO, platform::IDYES}) {
        VmClock.break_flag = 0;
        platform::headless::ExpectBox({kMsgReturnToTitle, "", -1, answer});
        RequestReturnToTitle();
        EXPECT_EQ(VmClock.break_flag, answer == platform::IDYES ? 1 : 0);
    }
}

}  // namespace
