#include "engine/vm/vm_clock.h"

#include <chrono>
#include <cmath>

#include "engine/vm/engine_commands.h"
#include "engine/vm/read_all.h"
#include "engine/vm/run_modes.h"

namespace engine {

TVmClock VmClock;

namespace {

constexpr uint32_t kBurstLimitMs = 500;
constexpr int32_t kHoldLimitMs = 1000;

uint32_t SystemMilliseconds() {
    using namespace std::chrono;
    return static_cast<uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
VmTimeSource g_source = SystemMilliseconds;

// truncate(elapsed x factor), wrapped to 32 bits. Any factor a script gives
// (negative, huge, not a number) yields a defined value.
uint32_t ScaleElapsed(uint32_t elapsed, double factor) {
    constexpr double kWrap = 4294967296.0;
    double p = std::trunc(static_cast<double>(elapsed) * factor);
    if (!std::isfinite(p)) return 0;
    p = std::fmod(p, kWrap);
    if (p < 0) p += kWrap;
    return static_cast<uint32_t>(static_cast<uint64_t>(p));
}

}  // namespace

void SetVmTimeSource(VmTimeSource source) { g_source = source ? source : SystemMilliseconds; }

uint32_t ReadRealTime() { return g_source(); }

uint32_t ReadVmClock() {
    const uint32_t now = g_source();
    uint32_t value = now;
    if (VmClock.speed_base != 0) {
        uint32_t elapsed = now - VmClock.speed_base;
        // A base of 1 stands in for real time 0 (0 means "no base"); until
        // the real clock reaches it, no time has passed.
        if (elapsed == 0xFFFFFFFFu) elapsed = 0;
        value = VmClock.speed_base + ScaleElapsed(elapsed, VmClock.speed_factor);
    }
    return value + static_cast<uint32_t>(VmClock.offset);
}

uint32_t LatchVmTick() {
    if (VmClock.burst) {
        // compatibility fix: the burst is timed on real time from its own
        // start; the held or scaled engine clock would end it early or never.
        if (g_source() - VmClock.burst_start > kBurstLimitMs) VmClock.burst = 0;
        return VmClock.tick;
    }
    VmClock.tick = ReadVmClock();
    return VmClock.tick;
}

uint32_t GetVmTick() { return VmClock.tick; }

void BeginBurst() {
    if (!VmClock.burst) VmClock.burst_start = g_source();
    VmClock.burst = 1;
}

void EndBurst() { VmClock.burst = 0; }

void SetVmSpeed(double factor) {
    const uint32_t now = g_source();
    if (factor == 1.0) {
        VmClock.offset = static_cast<int32_t>(VmClock.tick - now);
        VmClock.speed_base = 0;
    } else {
        // Scaling restarts from the clock's value now, so a change between
        // two factors never makes the clock jump (back to real time + offset).
        const uint32_t value = ReadVmClock();
        VmClock.speed_base = now != 0 ? now : 1;
        VmClock.offset = static_cast<int32_t>(value - VmClock.speed_base);
    }
    VmClock.speed_factor = factor;
}

void HoldVmClock() {
    // As the next pass would latch it: a burst keeps the tick where it is.
    const uint32_t value = VmClock.burst ? VmClock.tick : ReadVmClock();
    int32_t d = static_cast<int32_t>(value - VmClock.tick);
    if (d < 0) d = 0;
    if (d > kHoldLimitMs) d = kHoldLimitMs;
    VmClock.offset = static_cast<int32_t>(static_cast<uint32_t>(VmClock.offset) - static_cast<uint32_t>(d));
}

void ResetVmClock() {
    VmClock.burst = 0;
    VmClock.speed_factor = 1.0;
    VmClock.speed_base = 0;
    VmClock.offset = 0;
    RunModeFlags.skip_suppress = 0;
    EngineCommandHooks.unblock_input();
    EngineCommandHooks.show_cursor(1);
    SetReadAllNames("");
}

}  // namespace engine
