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
    CallScriptFunction(CalcCrc32("twice"), 1);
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
