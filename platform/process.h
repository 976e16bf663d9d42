// Process exit: handlers registered here run explicitly, in reverse order of
// registration (the first registered runs last), before the process ends, so
// nothing depends on the order of static destruction.
#pragma once

#include <functional>

namespace platform {

void AddExitHandler(std::function<void()> handler);
// Runs the handlers once (later calls do nothing). Main thread only.
void RunExitHandlers();
// Runs the exit handlers, flushes the C streams and ends the process with
// code. On a thread other than the main thread the request is handed to the
// main thread (a quit message with the code) and the calling thread parks
// until the process ends: exit steps never run on a worker.
[[noreturn]] void ExitProcess(int code);
// In a coverage build, writes the line counters now: the program's own
// exits end the process without the C library's exit steps, which would
// otherwise write them. Nothing in other builds.
void FlushCoverage();

// For tests: forgets the handlers and the "already ran" mark.
void ResetExitHandlersForTests();

}  // namespace platform
