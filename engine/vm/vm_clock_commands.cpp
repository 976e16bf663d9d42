// The virtual clock's commands: vm_speed_set and vm_clock_hold.
#include "engine/vm/builtin.h"
#include "engine/vm/thread.h"
#include "engine/vm/value.h"
#include "engine/vm/vm_clock.h"

namespace engine {

namespace {

int CmdVmSpeedSet(int32_t argc, int) {
    // Without its argument the call changes nothing.
    if (argc >= 1) SetVmSpeed(BitsToFloat(GetStackTop()->bits));
    PushInt(0);
    return 0;
}

int CmdVmClockHold(int32_t, int) {
    HoldVmClock();
    PushInt(0);
    return 0;
}

}  // namespace

void RegisterVmClockCommands() {
    RegisterBuiltin(0x806261ce, "vm_speed_set", TBuiltinKind::kOrdinary, CmdVmSpeedSet);
    RegisterBuiltin(0x42f6fddf, "vm_clock_hold", TBuiltinKind::kOrdinary, CmdVmClockHold);
}

}  // namespace engine
