// The script machine's own commands: waits, input, the cursor, the screen
// mode, read marks and the end command; and the waiting convention's
// deadline rules that every waiting command of every subsystem shares.
#pragma once

#include <cstdint>
#include <string_view>

namespace engine {

// Registers the commands of this family with the dispatcher (idempotent).
void RegisterEngineCommands();

// A deadline in the frame's wake time is reached when the tick is at or past
// it, by signed difference (so the 49.7-day wrap of the millisecond clock
// does not end waits early), or when the tick lies more than 12 hours below
// it (a clock that jumped back).
constexpr uint32_t kTwelveHoursMs = 43200000;
inline bool DeadlineReached(uint32_t tick, uint32_t deadline) {
    const int32_t d = static_cast<int32_t>(tick - deadline);
    return d >= 0 || d < -static_cast<int32_t>(kTwelveHoursMs);
}
// A computed deadline that would read as one of the two markers (0 not
// started, -1 waits for an event) is moved by one millisecond.
inline uint32_t AsDeadline(uint32_t t) {
    if (t == 0) return 1;
    if (t == 0xFFFFFFFFu) return 0xFFFFFFFEu;
    return t;
}

// Argument k (from 1) of the current built-in, read as the type it expects.
int32_t ArgInt(int k);
std::string_view ArgText(int k);

// The services these commands call in the shell; defaults keep a script
// running headless (nothing down, no cursor changes, window mode).
struct TEngineCommandHooks {
    int (*is_input_down)(int input);
    int (*block_input)();  // answers 1 when input was blocked before
    void (*unblock_input)();
    void (*refresh_menu)();
    void (*set_mouse_position)(int x, int y);
    void (*warp_mouse)(int x, int y);
    int (*is_mouse_in_client)();
    int (*show_cursor)(int show);  // answers 1 when the cursor was shown before
    void (*set_full_screen)(int on);
    int (*is_full_screen)();
    void (*system_end)();  // the exit steps, then the end of the process (code 0)
};
extern TEngineCommandHooks EngineCommandHooks;
void ResetEngineCommandHooks();

}  // namespace engine
