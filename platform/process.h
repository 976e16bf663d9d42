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

// For tests: forgets the handlers and the "already ran" mark.
void ResetExitHandlersForTests();

}  // namespace platform
