// The script commands of event hooks, calls into other script objects and
// threads: their registration and the one service they need from the sound
// layer above.
#pragma once

#include <cstdint>
#include <string>

namespace engine {

// Registers event_add ... event_raise_thread, load_library ... func_goto,
// run_next_object and the thread commands with the dispatcher (idempotent).
void RegisterHookAndThreadCommands();

// thread_end_all with a nonzero argument: the next audio reset does nothing.
// Forwards to the hook the sound layer installs; nothing without one.
void KeepAudioOnNextReset();
using KeepAudioHook = void (*)();
void SetKeepAudioHook(KeepAudioHook hook);

// Argument k as an object name: the text up to its first NUL, cut to at most
// 259 bytes at a character boundary.
std::string ObjectNameArg(int k);
// Argument k as a name: CalcCrc32 of its text up to the first NUL.
uint32_t NameKeyArg(int k);

// For the stack-managing commands of this family: a call that cannot go on
// (too few arguments) is reported, its arguments are released and an int 0
// is left when the call keeps its result. Answers 0.
int RefuseCall(const char* command, int32_t argument_count, int discard);
// The same without the report.
int FinishWithZero(int32_t argument_count, int discard);

}  // namespace engine
