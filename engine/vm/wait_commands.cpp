// The waiting commands of the script machine. Each keeps its state in the
// current frame (wake time 0 = not started, -1 = waits for an event only)
// and answers nonzero to run again next pass with its arguments in place.
#include "engine/vm/engine_commands.h"
#include "engine/vm/input_codes.h"
#include "engine/vm/interpreter.h"
#include "engine/vm/run_hooks.h"
#include "engine/vm/thread.h"
#include "engine/vm/vm_clock.h"

namespace engine {

namespace {


int Finish(TCallFrame* f, int32_t result) {
    f->wake_time = 0;
    f->wait_counter = 0;
    PushInt(result);
    return 0;
}

// The trigger bits of input_wait_triggers / input_get_triggers.
int32_t TriggerBits() {
    TScriptThread* t = CurrentThread();
    int32_t bits = 0;
    if (t->decide_flag) bits |= 1;
    if (t->cancel_flag) bits |= 2;
    if (t->skip_flag) bits |= 4;
    if (RunHooks.take_input_trigger(INPUT_WHEEL_FORWARD)) bits |= 8;
    if (RunHooks.take_input_trigger(INPUT_WHEEL_BACKWARD)) bits |= 16;
    if (RunHooks.take_input_trigger(INPUT_ERASE)) bits |= 32;
    return bits;
}

}  // namespace

int CmdTimeWait(int32_t, int) {
    TCallFrame* f = CurrentFrame();
    const uint32_t tick = GetVmTick();
    if (f->wake_time == 0) {
        const int32_t n = ArgInt(1);
        if (n >= 0) {
            f->wake_time = AsDeadline(tick + static_cast<uint32_t>(n));
            if (n == 0 && RunHooks.get_def_int("NOUPDATEONWAIT0", 0)) BeginBurst();
        } else if (n == -2) {
            // The next pass runs as a burst pass.
            f->wake_time = AsDeadline(tick - 10);
            BeginBurst();
        } else {
            f->wake_time = kWaitForEvent;
        }
        return 1;
    }
    const TScriptThread* t = CurrentThread();
    bool done = t->state != kThreadRunning;
    if (!done && t->id == 0 && RunHooks.should_skip_wait()) done = true;
    if (!done && f->wake_time != kWaitForEvent && DeadlineReached(tick, f->wake_time)) done = true;
    if (!done) return 1;
    EndBurst();
    return Finish(f, 0);
}

int CmdWaitPeriodic(int32_t, int) {
    TCallFrame* f = CurrentFrame();
    const uint32_t tick = GetVmTick();
    if (f->wake_time == 0) {
        const uint32_t r = static_cast<uint32_t>(ArgInt(1));
        const int64_t interval = ArgInt(2);
        const int64_t late = static_cast<int32_t>(tick - r);
        // Too far from the reference (either way): start afresh from now.
        const uint32_t start = (late < 0 ? -late : late) >= 10 * interval ? tick : r;
        f->wake_time = AsDeadline(start + static_cast<uint32_t>(interval));
        return 1;
    }
    if (!DeadlineReached(tick, f->wake_time)) return 1;
    const uint32_t caught_up = tick - 10;
    const uint32_t result =
        static_cast<int32_t>(caught_up - f->wake_time) > 0 ? caught_up : f->wake_time;
    return Finish(f, static_cast<int32_t>(result));
}

int CmdFrameWait(int32_t argc, int) {
    TCallFrame* f = CurrentFrame();
    const uint32_t tick = GetVmTick();
    if (f->wake_time == 0) {
        // The flag is this command's own argument (none given: 0).
        const int32_t no_redraw = argc >= 1 ? ArgInt(1) : 0;
        f->wake_time = AsDeadline(tick + 1);
        f->wait_counter = VmClock.frame_counter;
        if (no_redraw == 0) VmClock.redraw_request = 1;
        return 1;
    }
    if (RunHooks.update_freeze()) return Finish(f, 0);
    if (!DeadlineReached(tick, f->wake_time + 1)) return 1;  // while tick <= wake time
    if (VmClock.frame_counter == f->wait_counter) {
        f->wake_time = AsDeadline(tick + 1);
        return 1;
    }
    return Finish(f, 0);
}

int CmdInputWaitTriggers(int32_t, int) {
    TCallFrame* f = CurrentFrame();
    const uint32_t tick = GetVmTick();
    if (f->wake_time == 0) {
        // Presses from before the wait (a wheel turned just now) do not count.
        RunHooks.take_input_trigger(INPUT_WHEEL_FORWARD);
        RunHooks.take_input_trigger(INPUT_WHEEL_BACKWARD);
        RunHooks.take_input_trigger(INPUT_ERASE);
    } else if (!DeadlineReached(tick, f->wake_time)) {
        return 1;
    }
    const int32_t bits = TriggerBits();
    if (bits == 0) {
        f->wake_time = AsDeadline(tick + 1);
        return 1;
    }
    TScriptThread* t = CurrentThread();
    t->decide_flag = t->cancel_flag = t->skip_flag = 0;
    return Finish(f, bits);
}

int CmdInputWaitRelease(int32_t, int) {
    TCallFrame* f = CurrentFrame();
    const uint32_t tick = GetVmTick();
    if (f->wake_time != 0 && !DeadlineReached(tick, f->wake_time)) return 1;
    const auto& hooks = EngineCommandHooks;
    if (hooks.is_input_down(INPUT_DECIDE) || hooks.is_input_down(INPUT_CANCEL) ||
        hooks.is_input_down(INPUT_SKIP) || hooks.is_input_down(INPUT_ERASE)) {
        f->wake_time = AsDeadline(tick + 1);  // look again a millisecond later
        return 1;
    }
    TScriptThread* t = CurrentThread();
    t->decide_flag = t->cancel_flag = t->skip_flag = 0;
    return Finish(f, 0);
}

int CmdInputGetTriggers(int32_t, int) {
    PushInt(TriggerBits());
    return 0;
}

}  // namespace engine
