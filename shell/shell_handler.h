// The shell's own message handler, first in the main window's chain: the
// menu commands and function keys, the close of the window with its
// question, dropped script sources, the compiler's replies, the forced-exit
// message and the shell's 100 ms timer.
#pragma once

#include <cstdint>

#include "platform/win32_types.h"

namespace shell {

constexpr platform::UINT kForcedExitMessage = 0xA00B;
// The outside compiler's replies: finished, and finished without a result.
constexpr platform::UINT kCompilerDoneMessage = 0x9002;
constexpr platform::UINT kCompilerFailedMessage = 0x9003;
constexpr uintptr_t kShellTimerId = 0x10002;

int ShellMessageHandler(platform::HWND window, platform::UINT message, platform::WPARAM wParam,
                        platform::LPARAM lParam);

}  // namespace shell
