// The services the run loop calls in other subsystems. Each is a plain
// function pointer with a harmless default (no frame due, no message, no
// request, no input), so the loop runs threads, sleeps, and returns 5 once
// no thread is left until the owning subsystem registers its own. The run
// modes and the definition file live in this layer: their hooks default to
// the real ones (ShouldSkipWait, IsForcedSkip, GetDefInt).
// Upper layers fill these in at start-up; tests replace them.
#pragma once

#include <cstdint>
#include <span>

#include "engine/vm/run_modes.h"

namespace engine {

struct TRunHooks {
    // Run modes.
    int (*should_skip_wait)();     // 1 while waits are skipped (has side effects)
    int (*forced_skip_on)();
    int (*skip_suppress_count)();
    // Frame composition and presentation.
    int (*allow_frame)(int redraw_request);
    void (*compose_frame)();
    int (*update_freeze)();
    void (*track_full_screen_menu)();
    // Shell: joystick, messages, input.
    void (*poll_joystick)();
    void (*pump_messages)();
    void (*snapshot_input)();
    uint32_t (*take_input_trigger)(int input);
    void (*close_movie)();
    // Save data: system requests posted by the menu.
    void (*notify_request_during_menu)();
    int (*dispatch_system_request)();
    // Development aids.
    void (*update_watch)();
    int (*debugger_connected)();
    void (*check_break_point)(int line);
    // The idle sleep of the loop.
    void (*sleep_ms)(uint32_t ms);
    // Definition-file integers (AGGSKIP, NOUPDATEONWAIT0).
    int (*get_def_int)(const char* key, int fallback);
    // The message-text opcodes (0x840 text, 0x841 output, 0x842 control code):
    // answers nonzero to run the same instruction again in the next pass.
    int (*text_opcode)(uint16_t opcode, std::span<const uint8_t> operand);
};

extern TRunHooks RunHooks;
// Puts every hook back to its default.
void ResetRunHooks();

}  // namespace engine
