#include "engine/vm/run_hooks.h"

#include <chrono>
#include <thread>

#include "engine/config/deffile.h"
#include "engine/vm/run_modes.h"

namespace engine {

namespace {
int Zero() { return 0; }
int ZeroOf(int) { return 0; }
void Nothing() {}
void NothingOf(int) {}
uint32_t NoTrigger(int) { return 0; }
void SleepMs(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
int NoText(uint16_t, std::span<const uint8_t>) { return 0; }

constexpr TRunHooks kDefaults = {
    ShouldSkipWait, IsForcedSkip, GetSkipSuppressCount,  // run modes
    ZeroOf, Nothing, Zero, Nothing,   // frames
    Nothing, Nothing, Nothing, NoTrigger, Nothing,  // shell
    Nothing, Zero,                    // system requests
    Nothing, Zero, NothingOf,         // development aids
    SleepMs, GetDefInt, NoText,
};
}  // namespace

// Constant-initialised, so a hook set by another file's start-up code is never
// overwritten by ours.
TRunHooks RunHooks = kDefaults;

void ResetRunHooks() { RunHooks = kDefaults; }

}  // namespace engine
