#include "shell/shell_seams.h"

namespace shell {

namespace {

void Nothing() {}
void NothingInt(int) {}
void NothingPtr(void*) {}
void NothingText(const char*) {}
int Zero() { return 0; }
int One() { return 1; }

// Without the event layer an event is dropped: its arguments still leave
// the stack by the caller's own cleanup.
void NoHook(uint32_t, int) {}

constexpr TShellServices kDefaults = {
    Zero, Nothing, Nothing, Zero,
    NothingInt, Nothing, NoHook, Nothing,
    NothingPtr, Nothing, NothingInt, Zero, NothingInt, Nothing,
    Zero,
    Nothing, One, Nothing, Nothing, NothingText, Nothing, Nothing, Nothing,
    NothingInt, NothingText,
};

}  // namespace

TShellServices ShellServices = kDefaults;

void ResetShellServices() { ShellServices = kDefaults; }

}  // namespace shell
