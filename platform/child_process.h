// Child processes: the script compiler, the editor, the desktop's handler for
// files and addresses. Always started from an argument list, never through
// a shell; stdin is the null device and no other descriptor is inherited. A
// waiter thread per child reaps it, so no zombie is ever left.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace platform {

// Starts argv[0] (a path; no search) with the arguments, in `folder` (empty:
// the current one). `on_exit`, when given, runs on the main thread with the
// exit code once the child has ended (128 + the signal when one ended it).
// Answers the child's pid, or -1 when it could not be started (missing, not
// executable): then on_exit never runs.
int SpawnChild(const std::vector<std::string>& argv, const std::string& folder,
               std::function<void(int exitCode)> on_exit = nullptr);

// The desktop's "open" for a file or an address: xdg-open with the target as
// its one argument. The headless backend starts nothing and keeps a log of
// what would have been opened instead.
bool ShellOpen(const std::string& target);
std::vector<std::string> ShellOpenLogForTests();
void ClearShellOpenLogForTests();

// Children started and not yet reaped (tests).
int RunningChildrenForTests();

}  // namespace platform
