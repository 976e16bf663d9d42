// The virtual clock: every wait, animation, fade and input time stamp of the
// engine reads the tick latched at the start of the current pass, so all of
// them see the same time within a pass. Scripts can run the clock faster or
// slower, take the time a long operation took off it, and freeze it for a
// burst of passes that run without drawing. All clock arithmetic is 32-bit
// with wrap-around.
#pragma once

#include <cstdint>

namespace engine {

struct TVmClock {
    uint32_t speed_base = 0;     // real time the speed factor started from; 0 = real speed
    int burst = 0;               // a burst pass: no composition, pumping or sleep
    int32_t offset = 0;          // added to the clock
    uint32_t tick = 0;           // latched at pass start
    int break_flag = 0;          // set by a confirmed return to the title
    uint32_t frame_counter = 0;  // frames due so far
    int redraw_request = 0;      // a script asked for a frame
    double speed_factor = 1.0;
    uint32_t burst_start = 0;    // real time at which the current burst began
};
extern TVmClock VmClock;

// Milliseconds of the clock's time source; tests install a fake one.
using VmTimeSource = uint32_t (*)();
void SetVmTimeSource(VmTimeSource source);  // null = the system clock
// The time source read now (real time).
uint32_t ReadRealTime();

// Computes and latches the tick for a new pass. While a burst is on the tick
// does not advance; the burst ends by itself 500 ms of real time after it
// began. Answers the tick.
uint32_t LatchVmTick();
// The tick of the current pass.
uint32_t GetVmTick();
// The clock read now, without latching: real time, scaled from the speed
// base by the speed factor, plus the offset.
uint32_t ReadVmClock();

// The next passes run as burst passes until a time_wait finishes, the
// clock is reset, or 500 ms of real time have passed since the burst began.
void BeginBurst();
void EndBurst();

// vm_speed_set: the clock runs `factor` times as fast as real time from now
// on. The clock never steps back: 1.0 continues from the latched tick, any
// other factor from the clock's value now.
void SetVmSpeed(double factor);
// vm_clock_hold: takes the time spent since the pass started (0 to 1000 ms)
// off the clock.
void HoldVmClock();

// The game reset: burst off, real speed, no offset, the skip-suppress
// counter cleared, input unblocked, the mouse cursor restored and the
// read-all names emptied.
void ResetVmClock();

// Registers vm_speed_set and vm_clock_hold with the dispatcher.
void RegisterVmClockCommands();

}  // namespace engine
