// The program's message boxes, owned by the main window and captioned with
// its current title. printf-style, at most four arguments, 1024-byte text.
#pragma once

namespace engine {

// Retry/Cancel error box: returns on Retry; Cancel runs the exit hook and ends
// the process with code -1.
void ShowRetryCancelBox(const char* format, ...);
// Error box (OK): returns; a caller whose condition is fatal ends the program.
void ShowErrorBox(const char* format, ...);
void ShowWarningBox(const char* format, ...);
void ShowInfoBox(const char* format, ...);
// Yes/No question: 1 for Yes, 0 for No.
int AskYesNo(const char* format, ...);

}  // namespace engine
