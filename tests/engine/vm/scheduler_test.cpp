// The run loop on a fake clock: turn order, threads created during a pass,
// end processing with exit points and end functions, input delivery to the
// event handlers, the idle sleep, the frame-skip divisor and the exits.
#include "engine/files/crc.h"
#include "interp_fixture.h"

using namespace engine;

namespace {

// Runs small assembled scripts through the whole run loop and judges it by the order of the values
// they capture. Test builtins let a script yield, start a thread or wait for ever, while hooks
// inject input, end requests and the break flag at a chosen pass. g_passes counts the passes and
// ends a run at g_stop_after, so a script that never finishes returns kVmLoad rather than kVmStop.
// Threads that finish are destroyed by the loop, so a test then clears the fixture's pointer.
constexpr uint32_t kYieldId = 0x7e570020;   // finishes on its second execution
constexpr uint32_t kSpawnId = 0x7e570021;   // creates a thread at function "child"
constexpr uint32_t kForeverId = 0x7e570022; // never finishes (waits for an event)

// Uses wake_time to tell its two executions apart. On the first it is 0: the frame gets the next
// tick, for example 1001 at tick 1000, and the return value 1 leaves the instruction unfinished,
// so it is executed again.
int YieldOnce(int32_t, int) {
    TCallFrame* f = CurrentFrame();
    if (f->wake_time == 0) {
        f->wake_time = GetVmTick() + 1;
        return 1;
    }
    // Back to 0, or the next yield in the same frame would take itself for a second execution and
    // finish at once.
    f->wake_time = 0;
    PushInt(0);
    return 0;
}

// The new thread has no instruction pointer until one is stored here, so the script must define a
// function "child". The name is looked up from the caller's position, and the new id becomes the
// command's result.
int Spawn(int32_t, int) {
    TScriptThread* t = CreateScriptThread(-1);
    t->frames[0].ip = LookupFunctionAddress(CalcCrc32("child"), CurrentFrame()->ip);
    PushInt(t->id);
    return 0;
}

// Pushes no result because the command never completes; only a handler or the end of the thread
// gets past it.
int Forever(int32_t, int) {
    CurrentFrame()->wake_time = kWaitForEvent;
    return 1;
}

int g_passes = 0;
// Tests whose script stays waiting lower this, so that they end after a few passes.
int g_stop_after = 0;
// Ends the run with 2 after a number of passes, so loops that would wait for
// ever still end.
int StopAfterPasses() { return ++g_passes >= g_stop_after; }

class Scheduler : public vmtest::InterpTest {
protected:
    void SetUp() override {
        InterpTest::SetUp();
        RegisterBuiltin(kYieldId, "yield", TBuiltinKind::kWaiting, YieldOnce);
        RegisterBuiltin(kSpawnId, "spawn", TBuiltinKind::kOrdinary, Spawn);
        RegisterBuiltin(kForeverId, "forever", TBuiltinKind::kWaiting, Forever);
        g_passes = 0;
        // Far above what a finishing script here needs, so reaching it shows up as kVmLoad in the
        // tests that expect kVmStop.
        g_stop_after = 1000;
        RunHooks.dispatch_system_request = StopAfterPasses;
    }
    std::vector<int32_t> Ints() const {
        std::vector<int32_t> v;
        for (const auto& c : vmtest::CapturedCells()) v.push_back(c.i);
        return v;
    }
};

TEST_F(Scheduler, NewestFirstAndNewThreadsWaitForTheNextPass) {
    // Both threads yield between captures, which makes the turn order visible. After the child's
    // 10 and main's 2, both wake again and the newer thread is first once more, giving 11 and then
    // 3.
    Start(R"(
        .entry main
        .func "child" child
        main:
        push.i 1
        builtin.pop capture 1
        builtin.pop 0x7e570021 0
        builtin.pop 0x7e570020 0
        push.i 2
        builtin.pop capture 1
        builtin.pop 0x7e570020 0
        push.i 3
        builtin.pop capture 1
        ret
        child:
        push.i 10
        builtin.pop capture 1
        builtin.pop 0x7e570020 0
        push.i 11
        builtin.pop capture 1
        ret
    )");
    EXPECT_EQ(RunInterpreter(), kVmStop);
    // Pass 1: main only. Pass 2: the child (newest) before main.
    EXPECT_EQ(Ints(), (std::vector<int32_t>{1, 10, 2, 11, 3}));
    // Both threads ran to their ret, so the loop has destroyed them and no current thread remains.
    EXPECT_EQ(GetThreadCount(), 0);
    EXPECT_EQ(CurrentThread(), nullptr);
    thread = nullptr;
}

TEST_F(Scheduler, ExitPointRunsWhenTheThreadIsAskedToEnd) {
    Start(R"(
        .entry main
        main:
        exit.at ex
        builtin.pop 0x7e570022 0
        push.i 1
        builtin.pop capture 1
        ret
        ex:
        push.i 9
        builtin.pop capture 1
        ret
    )");
    // Asks for the end while no pass has been counted yet and the thread is still running; once
    // its state has changed, the condition no longer holds and the request isn't repeated.
    RunHooks.pump_messages = [] {
        if (TScriptThread* t = GetThreadListHead(); t && t->state == kThreadRunning && g_passes == 0) {
            EndAllThreads();
        }
    };
    EXPECT_EQ(RunInterpreter(), kVmStop);
    // The missing 1 shows that the endless wait was abandoned rather than completed: control went
    // straight to the exit point.
    EXPECT_EQ(Ints(), (std::vector<int32_t>{9}));
    thread = nullptr;
}

TEST_F(Scheduler, EndFunctionRunsOnceAfterTheThreadEnded) {
    Start(R"(
        .entry main
        .func "endf" endf
        main:
        push.i 1
        builtin.pop capture 1
        ret
        endf:
        push.i 99
        builtin.pop capture 1
        ret
    )");
    // Set directly in the thread, without a script command. The field holds a code address, so the
    // lookup has to come after the script is loaded.
    thread->end_function = LookupFunctionAddress(CalcCrc32("endf"), nullptr);
    EXPECT_EQ(RunInterpreter(), kVmStop);
    // A second 99 would mean that the ret of the end function had started the end function again.
    EXPECT_EQ(Ints(), (std::vector<int32_t>{1, 99}));
    thread = nullptr;
}

TEST_F(Scheduler, EndingTheMainThreadEndsEveryOther) {
    // A new thread first runs in the pass after its creation. Main therefore yields once, which
    // lets the child reach its exit.at before main returns; a child without an exit point would
    // have nothing to capture.
    Start(R"(
        .entry main
        .func "child" child
        main:
        builtin.pop 0x7e570021 0
        builtin.pop 0x7e570020 0
        ret
        child:
        exit.at ex
        builtin.pop 0x7e570022 0
        ex:
        push.i 5
        builtin.pop capture 1
        ret
    )");
    EXPECT_EQ(RunInterpreter(), kVmStop);
    EXPECT_EQ(Ints(), (std::vector<int32_t>{5}));  // the child's exit code ran
    EXPECT_EQ(GetThreadCount(), 0);
    thread = nullptr;
}

uint32_t g_decide_at_pass = 0;
// Answers for the decide input alone and at one pass count, so the trigger arrives once. 4321 is
// just a recognisable non-zero value that can be found again in the thread's decide_flag.
uint32_t DecideOnce(int input) {
    return input == 130 && static_cast<uint32_t>(g_passes) == g_decide_at_pass ? 4321u : 0u;
}

TEST_F(Scheduler, DecideInputFiresAHandlerAheadOfTheInstruction) {
    // The handler lies after the waiting instruction, so it may fire. The result holds 2 but not
    // 1: the handler replaces the wait, and the code after the wait is not resumed.
    Start(R"(
        .entry main
        main:
        on.decide h
        builtin.pop 0x7e570022 0
        push.i 1
        builtin.pop capture 1
        ret
        h:
        push.i 2
        builtin.pop capture 1
        ret
    )");
    g_decide_at_pass = 1;
    RunHooks.take_input_trigger = DecideOnce;
    EXPECT_EQ(RunInterpreter(), kVmStop);
    EXPECT_EQ(Ints(), (std::vector<int32_t>{2}));
    thread = nullptr;
}

int g_trigger_input = 0;
// Like DecideOnce, but for whichever input the current row has stored.
uint32_t TriggerOnce(int input) {
    return input == g_trigger_input && g_passes == 1 ? 99u : 0u;
}

// Each input fires its own handler only: decide (130), cancel (131), skip
// (136), with all three handlers set or only another one.
TEST_F(Scheduler, EachInputFiresItsOwnHandler) {
    const struct {
        const char* name;
        const char* setters;
        int input;
        int expected;  // the handler's capture, 0: none fired
    } rows[] = {
        {"decide, all set", "on.decide hd\non.cancel hc\non.skip hs\n", 130, 1},
        {"cancel, all set", "on.decide hd\non.cancel hc\non.skip hs\n", 131, 2},
        {"skip, all set", "on.decide hd\non.cancel hc\non.skip hs\n", 136, 3},
        {"cancel, only skip set", "on.skip hs\n", 131, 0},
        {"skip, only cancel set", "on.cancel hc\n", 136, 0},
        {"decide, only cancel set", "on.cancel hc\n", 130, 0},
        {"cancel, only decide set", "on.decide hd\n", 131, 0},
        {"skip, only skip set", "on.skip hs\n", 136, 3},
        {"cancel, only cancel set", "on.cancel hc\n", 131, 2},
    };
    for (const auto& r : rows) {
        FreeAllScriptObjects();
        // Reuses the thread of a row in which no handler fired; that thread is still waiting in
        // its old script.
        ResetThread(thread);
        // ResetThread keeps the trigger flags, so a trigger that no handler took in one row would
        // otherwise fire a handler in the next.
        thread->decide_flag = thread->skip_flag = thread->cancel_flag = 0;
        vmtest::CapturedCells().clear();
        Start(std::string(".entry main\nmain:\n") + r.setters +
              "builtin.pop 0x7e570022 0\nret\n"
              "hd: push.i 1\nbuiltin.pop capture 1\nret\n"
              "hc: push.i 2\nbuiltin.pop capture 1\nret\n"
              "hs: push.i 3\nbuiltin.pop capture 1\nret\n");
        g_passes = 0;
        // Rows that expect 0 wait for ever, so they need a small bound. The result of the run is
        // not checked, because both endings are valid here.
        g_stop_after = 5;
        g_trigger_input = r.input;
        RunHooks.take_input_trigger = TriggerOnce;
        RunInterpreter();
        EXPECT_EQ(Ints(), r.expected ? std::vector<int32_t>{r.expected} : std::vector<int32_t>{}) << r.name;
        // When a handler ran, the script finished and its thread is gone, so the next row needs a
        // new main thread. Otherwise the old one is kept. The comma puts both steps under the
        // condition.
        if (!GetThreadListHead()) thread = CreateScriptThread(0), SelectThread(thread);
    }
}

TEST_F(Scheduler, AHandlerBehindTheInstructionNeverFires) {
    // The label h stands in front of on.decide, so the handler's address is lower than that of the
    // waiting instruction.
    Start(R"(
        .entry main
        main:
        h:
        on.decide h
        builtin.pop 0x7e570022 0
        ret
    )");
    g_decide_at_pass = 1;
    g_stop_after = 5;
    RunHooks.take_input_trigger = DecideOnce;
    EXPECT_EQ(RunInterpreter(), kVmLoad);  // still waiting when the test stops it
    EXPECT_TRUE(vmtest::CapturedCells().empty());
    EXPECT_EQ(thread->decide_flag, 4321u);  // delivered, kept for the next handler
}

TEST_F(Scheduler, IdleSleepIsOneMillisecondOnlyWhileEveryThreadWaitsAhead) {
    // A wake time equal to the present counts as due: at 1000 a thread with 1000 gives 0, one with
    // 1005 gives 1. In the wrap row the clock stands at 0xFFFFFFF0 and the wake time 5 is 21 ticks
    // ahead, although it is the smaller number.
    const struct {
        const char* name;
        uint32_t wakes[2];
        uint32_t expected;
    } rows[] = {
        {"all ahead", {1005, 2000}, 1},
        {"one runnable", {1005, 0}, 0},
        {"one due", {1005, 1000}, 0},
        {"one overdue", {1005, 990}, 0},
        {"events only", {kWaitForEvent, kWaitForEvent}, 1},
        {"across the clock wrap", {5, kWaitForEvent}, 1},
    };
    TScriptThread* other = CreateScriptThread(-1);
    for (const auto& r : rows) {
        vmtest::FakeNow() = r.wakes[0] == 5 ? 0xFFFFFFF0u : 1000;
        // Written straight into the frames; no script is loaded, because only the wake times
        // matter to this calculation.
        thread->frames[0].wake_time = r.wakes[0];
        other->frames[0].wake_time = r.wakes[1];
        EXPECT_EQ(GetIdleSleepTime(), r.expected) << r.name;
    }
    // The last row left both threads waiting ahead, which alone would give 1, so the 0 comes from
    // skipping.
    RunHooks.should_skip_wait = [] { return 1; };
    EXPECT_EQ(GetIdleSleepTime(), 0u);
}

// Global, like g_skipping, because the hooks below have no captures.
int g_composed = 0;
int g_skipping = 0;

TEST_F(Scheduler, FrameSkipDivisorComposesEveryNthFrameWhileSkipping) {
    Start(R"(
        .entry main
        main:
        builtin.pop 0x7e570022 0
        ret
    )");
    RunHooks.get_def_int = [](const char* key, int fallback) { return std::string(key) == "AGGSKIP" ? 5 : fallback; };
    // Lets every frame through, so that the divisor alone decides what is composed.
    RunHooks.allow_frame = [](int) { return 1; };
    RunHooks.compose_frame = [] { ++g_composed; };
    RunHooks.should_skip_wait = [] { return g_skipping; };
    g_composed = 0;
    g_skipping = 1;
    g_stop_after = 12;
    EXPECT_EQ(RunInterpreter(), kVmLoad);
    EXPECT_EQ(VmClock.frame_counter, 12u);
    EXPECT_EQ(g_composed, 3);  // 5 is capped at 3, so every 4th frame: 0, 4, 8
    RunHooks.forced_skip_on = [] { return 1; };
    g_composed = 0;
    // The counter already stands at the limit; without this the second run would stop after a
    // single pass and prove much less about forced skip, which composes no frame at all.
    g_passes = 0;
    EXPECT_EQ(RunInterpreter(), kVmLoad);
    EXPECT_EQ(g_composed, 0);
}

TEST_F(Scheduler, ReturnToTitleEndsTheRunWith5) {
    Start(R"(
        .entry main
        main:
        builtin.pop 0x7e570022 0
        ret
    )");
    // If the break flag were ignored, this bound would end the run with kVmLoad and fail the
    // check.
    g_stop_after = 3;
    VmClock.break_flag = 0;
    // Raises the flag after one counted pass, so the loop has to notice it in the middle of a run.
    RunHooks.pump_messages = [] { VmClock.break_flag = g_passes >= 1; };
    EXPECT_EQ(RunInterpreter(), kVmStop);
    EXPECT_EQ(GetThreadCount(), 1);  // the threads are left for the reset
}

// Destroys the thread whose instruction is being executed. It pushes no result, since the stack
// that would hold it is gone.
int DestroySelf(int32_t, int) {
    DestroyThread(CurrentThread());
    return 0;
}

TEST_F(Scheduler, ACommandThatDestroysItsOwnThreadEndsTheTurnSafely) {
    RegisterBuiltin(0x7e570023, "destroy_self", TBuiltinKind::kOrdinary, DestroySelf);
    // The child holds a string on its stack when it is destroyed, so the stack isn't empty at that
    // moment. Main has to carry on afterwards and capture its 1.
    Start(R"(
        .entry main
        .func "child" child
        main:
        builtin.pop 0x7e570021 0
        builtin.pop 0x7e570020 0
        push.i 1
        builtin.pop capture 1
        ret
        child:
        push.s "held"
        builtin.pop 0x7e570023 0
        push.i 2
        builtin.pop capture 1
        ret
    )");
    EXPECT_EQ(RunInterpreter(), kVmStop);
    EXPECT_EQ(Ints(), (std::vector<int32_t>{1}));  // the child never went on
    thread = nullptr;
}

TEST_F(Scheduler, NoThreadsMeansStop) {
    // The pointer is cleared as well, so that the fixture isn't left with a destroyed thread.
    DestroyThread(thread);
    thread = nullptr;
    EXPECT_EQ(RunInterpreter(), kVmStop);
}

}  // namespace
