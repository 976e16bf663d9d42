// The ways out of a run: the exit steps shared by the end of start-up, the
// confirmed close of the window, the forced-exit message, the script's exit
// command and the fatal boxes.
#pragma once

namespace shell {

// Step 1: the window state and shell settings, written only while the crash
// flag is set; the crash flag cleared; the MCI values put back; the program's
// registry keys deleted when the definition file asks for it.
void SaveShellState();
// Steps 2 to 5: save at exit, the titles, leaving full screen, no front page.
void ShutDownShell();
// Steps 1 to 6 (the quit message last).
void RunExitSteps();
// Exit hook of the fatal boxes: crash flag cleared, MCI values back, then
// steps 2 to 6; no window state is written.
void ExitOnFatalError();
// The kept MCI values go back to the machine-wide key and are emptied.
void SwapMciExtensions();

extern const char kMciExtensionsPath[];

}  // namespace shell
