#include "engine/vm/vm_clock.h"

#include <chrono>

namespace engine {

TVmClock VmClock;

namespace {
uint32_t SystemMilliseconds() {
    using namespace std::chrono;
    return static_cast<uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
VmTimeSource g_source = SystemMilliseconds;
}  // namespace

void SetVmTimeSource(VmTimeSource source) { g_source = source ? source : SystemMilliseconds; }

uint32_t LatchVmTick() {
    if (!VmClock.burst) VmClock.tick = g_source();
    return VmClock.tick;
}

uint32_t GetVmTick() { return VmClock.tick; }

uint32_t ReadVmClock() { return g_source(); }

}  // namespace engine
