// The virtual clock as far as the run loop and the waiting commands need it:
// the tick latched at the start of every pass, the burst, break and redraw
// flags, and the frame counter. The clock's speed factor and holds are not
// here yet; the tick follows its time source one to one.
#pragma once

#include <cstdint>

namespace engine {

struct TVmClock {
    uint32_t tick;           // latched at pass start
    int burst;               // a burst pass: no composition, pumping or sleep
    int break_flag;          // set by a confirmed return to the title
    int redraw_request;      // a script asked for a frame
    uint32_t frame_counter;  // frames due so far
};
extern TVmClock VmClock;

// Milliseconds of the clock's time source; tests install a fake one.
using VmTimeSource = uint32_t (*)();
void SetVmTimeSource(VmTimeSource source);  // null = the system clock

// Computes and latches the tick for a new pass (it does not advance while a
// burst pass is on). Answers it.
uint32_t LatchVmTick();
// The tick of the current pass.
uint32_t GetVmTick();
// The clock read now, without latching.
uint32_t ReadVmClock();

}  // namespace engine
