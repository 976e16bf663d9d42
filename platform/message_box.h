// The system message box: text and caption in CP932, Win32 MB_* flags,
// answers IDOK, IDCANCEL, IDYES, IDNO, IDRETRY... Runs a nested loop on the
// main thread that keeps paint, timers and posted messages going while input
// to the windows is withheld. Main thread only (the engine's boxes hand
// requests from other threads to the main thread first).
#pragma once

#include <string_view>

#include "platform/win32_types.h"

namespace platform {

int MessageBox(HWND owner, std::string_view text, std::string_view caption, UINT flags);

// The answer a box gives when nobody can answer it: Cancel where there is a
// Cancel button, No for Yes/No, else OK.
int DefaultBoxAnswer(UINT flags);

}  // namespace platform
