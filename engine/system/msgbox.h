// The program's message boxes, owned by the main window and captioned with
// its current title. printf-style, at most four arguments, 1024-byte text.
//
// From a thread other than the main thread a box is handed to the main
// thread and shown there the next time it pumps messages; the calling thread
// returns at once without an answer (AskYesNo answers 0), so a worker never
// waits for the user. Cancel of such a Retry/Cancel box ends the program on
// the main thread.
#pragma once

#define SORVEK_PRINTF_LIKE __attribute__((format(printf, 1, 2)))

namespace engine {

// Retry/Cancel error box: returns on Retry; Cancel runs the exit hook and ends
// the process with code -1.
void ShowRetryCancelBox(const char* format, ...) SORVEK_PRINTF_LIKE;
// Error box (OK): returns; a caller whose condition is fatal ends the program.
void ShowErrorBox(const char* format, ...) SORVEK_PRINTF_LIKE;
void ShowWarningBox(const char* format, ...) SORVEK_PRINTF_LIKE;
void ShowInfoBox(const char* format, ...) SORVEK_PRINTF_LIKE;
// Yes/No question: 1 for Yes, 0 for No.
int AskYesNo(const char* format, ...) SORVEK_PRINTF_LIKE;

// False on a thread whose boxes cannot be answered (any but the main
// thread): a retry loop there must give up instead of retrying.
bool CanWaitForBox();

}  // namespace engine
