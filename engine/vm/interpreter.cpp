// The run loop: passes, turns, end processing, frames, messages, system
// requests, input delivery and the idle sleep.
#include "engine/vm/interpreter.h"

#include <algorithm>

#include "engine/system/msgbox.h"
#include "engine/vm/exec.h"
#include "engine/vm/input_codes.h"
#include "engine/vm/object.h"
#include "engine/vm/run_hooks.h"
#include "engine/vm/thread.h"
#include "engine/vm/vm_clock.h"
#include "engine/vm/vm_messages.h"

namespace engine {

int VmState = kVmRunOn;

int SetVmState(int value) {
    VmState = value;
    return value;
}

namespace {

// A null handler compares as 0 and so is not ahead of any ip, which lets callers pass unset
// handlers.
bool Ahead(CodeAddress handler, CodeAddress ip) {
    return reinterpret_cast<uintptr_t>(handler) > reinterpret_cast<uintptr_t>(ip);
}

// Step 3: one turn for every thread of the snapshot. Answers 2 or 5 to leave
// the loop, else 0.
int RunTurns() {
    for (TScriptThread* t : SnapshotThreads()) {
        // An earlier turn in this pass may have destroyed this thread, so the pointer is looked up
        // before anything reads through it. Threads created during the pass are not in the
        // snapshot and wait for the next one.
        if (!FindThreadByPointer(t)) continue;
        SelectThread(t);
        VmState = kVmRunOn;
        const bool is_main = t->id == 0;
        ExecuteTurn();
        if (!FindThreadByPointer(t)) {
            // A command destroyed the thread during its own turn.
            if (is_main) VmState = kVmStop;
        } else if (t->state < 0) {
            if (is_main) VmState = kVmStop;
            DestroyThread(t);
        }
        if (VmState == kVmLoad || VmState == kVmStop) return VmState;
    }
    return 0;
}

// State 1: frames with an exit point continue there; the others are left
// without code.
void StartEnding(TScriptThread* t) {
    bool any_exit = false;
    for (int32_t d = 0; d <= t->depth; ++d) {
        TCallFrame& f = t->frames[d];
        if (f.exit_point) {
            f.ip = f.exit_point;
            f.exit_point = nullptr;
            f.wake_time = 0;
            f.wait_counter = 0;
            any_exit = true;
        } else {
            f.ip = nullptr;
        }
    }
    // With depth 2 and an exit point in frame 1 alone, frame 1 restarts there and frames 0 and 2
    // lose their ip. With no exit point at all the state stays kThreadEndRequested, which tells
    // ProcessEndingThreads to call FinishEnded.
    if (any_exit) t->state = kThreadRunningExit;
}

// State 3: run the end function once, else destroy.
void FinishEnded(TScriptThread* t) {
    if (!t->end_function) {
        DestroyThread(t);
        return;
    }
    const int32_t sp = t->frames[t->depth].sp;
    GrowStackFor(t, sp + 1);
    // The 0 stands as an argument count, as a call would push it. With sp at 10 the count goes to
    // cell 10 and frame 0 starts with sp and base at 11, above whatever the old frames left.
    t->stack[sp] = MakeInt(0);
    t->frames[0] = TCallFrame{};
    t->frames[0].sp = t->frames[0].base = sp + 1;
    SetThreadDepth(t, 0);
    t->frames[0].ip = t->end_function;
    t->end_function = nullptr;
    t->state = kThreadRunningEndFunction;
}

// Step 4. Answers 5 when no thread is left.
int ProcessEndingThreads() {
    if (!EndOrphanThreads()) return 0;
    std::vector<TScriptThread*> list = SnapshotThreads();
    if (list.empty()) return kVmStop;
    bool main_ending = false;
    for (TScriptThread* t : list) {
        if (!FindThreadByPointer(t)) continue;
        switch (t->state) {
        case kThreadDestroy:
            main_ending |= t->id == 0;
            DestroyThread(t);
            break;
        case kThreadEndRequested:
            main_ending |= t->id == 0;
            StartEnding(t);
            if (t->state == kThreadEndRequested) FinishEnded(t);
            break;
        case kThreadEnded:
            FinishEnded(t);
            break;
        default:
            break;
        }
    }
    if (main_ending) {
        // Done after the loop, so these requests are first handled in a later pass. Threads
        // already in exit code or an end function are left to finish.
        for (TScriptThread* t : SnapshotThreads()) {
            if (t->state == kThreadRunning) t->state = kThreadEndRequested;
        }
    }
    return 0;
}

int g_frame_skip_divisor = -1;  // AGGSKIP, read once on first use

int FrameSkipDivisor() {
    int& divisor = g_frame_skip_divisor;
    if (divisor < 0) {
        const int v = RunHooks.get_def_int("AGGSKIP", 0);
        // 0 or less gives 0, no dropping; 1, 2 and 3 give 2, 3 and 4; larger values count as 3.
        divisor = v <= 0 ? 0 : std::min(v, 3) + 1;
    }
    return divisor;
}

void ComposeIfDue() {
    if (!RunHooks.allow_frame(VmClock.redraw_request)) return;
    const int n = FrameSkipDivisor();
    bool compose = !RunHooks.forced_skip_on();
    if (compose && n > 0 && RunHooks.skip_suppress_count() == 0 && RunHooks.should_skip_wait()) {
        // With n at 3 the frames numbered 0, 3 and 6 are composed. The counter below moves on for
        // dropped frames too; otherwise it would stick at a value that is no multiple of n.
        compose = VmClock.frame_counter % static_cast<uint32_t>(n) == 0;
    }
    if (compose) RunHooks.compose_frame();
    ++VmClock.frame_counter;
    VmClock.redraw_request = 0;
    RunHooks.track_full_screen_menu();
}

// Step 6. Answers 5 when no thread is left.
int DeliverInput() {
    std::vector<TScriptThread*> list = SnapshotThreads();
    if (list.empty()) return kVmStop;
    RunHooks.snapshot_input();
    const uint32_t decide = RunHooks.take_input_trigger(INPUT_DECIDE);
    const uint32_t cancel = RunHooks.take_input_trigger(INPUT_CANCEL);
    const uint32_t skip = RunHooks.take_input_trigger(INPUT_SKIP);
    for (TScriptThread* t : list) {
        if (decide) t->decide_flag = decide;
        if (cancel) t->cancel_flag = cancel;
        if (skip) t->skip_flag = skip;
        const bool skipping = RunHooks.should_skip_wait() != 0;
        if (!decide && !cancel && !skip && !skipping) continue;
        for (int32_t d = 0; d <= t->depth; ++d) {
            TCallFrame& f = t->frames[d];
            CodeAddress target = nullptr;
            // Waits being skipped count as a decide press. A press whose handler is not ahead
            // falls through to the next one: with ip at 100, a decide handler at 80 and a cancel
            // handler at 140, pressing both goes to 140.
            if ((decide || skipping) && Ahead(f.decide_handler, f.ip)) {
                target = f.decide_handler;
            } else if (cancel && Ahead(f.cancel_handler, f.ip)) {
                target = f.cancel_handler;
            } else if (skip && Ahead(f.skip_handler, f.ip)) {
                target = f.skip_handler;
            }
            if (!target) continue;
            f.ip = target;
            f.decide_handler = f.cancel_handler = f.skip_handler = nullptr;
            f.wake_time = 0;
            // Only a jump in the top frame uses up the flags; a jump in a lower frame takes effect
            // when control returns there.
            if (d == t->depth) t->decide_flag = t->cancel_flag = t->skip_flag = 0;
        }
    }
    return 0;
}

}  // namespace

int RunInterpreter() {
    VmClock.break_flag = 0;
    for (;;) {
        LatchVmTick();
        if (SnapshotThreads().empty()) return kVmStop;
        if (int r = RunTurns()) return r;
        if (ProcessEndingThreads()) return kVmStop;
        // In a burst, passes follow each other without a frame, message pump or sleep; turns, end
        // processing and input still happen.
        if (!VmClock.burst) {
            ComposeIfDue();
            RunHooks.poll_joystick();
            RunHooks.pump_messages();
            if (!RunHooks.update_freeze()) {
                RunHooks.notify_request_during_menu();
                if (RunHooks.dispatch_system_request()) {
                    VmState = kVmLoad;
                    return kVmLoad;
                }
                if (VmClock.break_flag) return kVmStop;
            }
        }
        if (DeliverInput()) return kVmStop;
        if (VmClock.burst) continue;
        RunHooks.update_watch();
        if (const uint32_t ms = GetIdleSleepTime()) RunHooks.sleep_ms(ms);
    }
}

uint32_t GetIdleSleepTime() {
    if (RunHooks.should_skip_wait()) return 0;
    // Threads waiting for an event leave the 1 as it is, a wake time 500 ms ahead is cut to 1, and
    // one 3 ms past gives -3, answered as 0.
    int64_t answer = 1;
    const uint32_t now = ReadVmClock();
    for (TScriptThread* t = GetThreadListHead(); t; t = t->next) {
        const uint32_t wake = t->frames[t->depth].wake_time;
        if (wake == 0) return 0;
        if (wake != kWaitForEvent) {
            // Signed difference, so the wrap of the millisecond clock is harmless.
            answer = std::min<int64_t>(answer, static_cast<int32_t>(wake - now));
        }
    }
    return answer > 0 ? static_cast<uint32_t>(answer) : 0;
}

void CallScriptFunction(uint32_t function_key, int32_t argument_count, int discard) {
    TScriptThread* t = CurrentThread();
    if (!t) return;
    CurrentFrame()->discard_result = discard ? 1 : 0;
    PushInt(argument_count);
    PushFrame(t);
    // The arguments and their count pass to the callee. With sp at 8 before two arguments, it is
    // 11 after the count; taking off 3 brings the caller back to 8, where a kept result belongs.
    t->frames[t->depth - 1].sp -= argument_count + 1;
    CurrentFrame()->ip = FindFunctionAddressFrom(function_key, CurrentFrame()->ip);
}

void EndAllThreads() {
    for (TScriptThread* t = GetThreadListHead(); t; t = t->next) {
        if (t->state == kThreadRunning) t->state = kThreadEndRequested;
    }
    VmState = kVmEndTurn;
}

void RequestReturnToTitle() {
    if (!AskYesNo(kMsgReturnToTitle)) return;
    RunHooks.close_movie();
    // Merely a request: the current turn goes on, and RunInterpreter leaves when it next reaches
    // its break check outside a burst or freeze.
    VmClock.break_flag = 1;
}

void MarkLineRead() { RunModeFlags.line_read = 1; }

void ForgetRunLoopSettings() { g_frame_skip_divisor = -1; }

void AbortThreadForBadCode(const char* what) {
    vmexec::Exec x{};
    vmexec::Reload(x);
    vmexec::ResolveBlock(x);
    vmexec::AbortBadCode(x, what);
}

}  // namespace engine
