#include "shell/shell_handler.h"

#include <string>

#include "engine/config/deffile.h"
#include "engine/config/registry.h"
#include "engine/debug/devtools.h"
#include "engine/system/mainwindow.h"
#include "engine/system/msgbox.h"
#include "platform/sjis.h"
#include "shell/exit_steps.h"
#include "shell/shell_seams.h"
#include "shell/shell_state.h"

namespace shell {

using namespace platform;

namespace {

void CloseRequested() {
    // A game with its own exit screen gets request 95 and decides itself.
    if (engine::GetDefInt("GUIEXITDLG", 0) != 0) {
        ShellServices.post_system_request(95);
        return;
    }
    if (Shell.exit_confirm_guard) return;
    Shell.exit_confirm_guard = true;
    static const std::string question = Utf8ToCp932("終了してよろしいですか？");
    if (engine::AskYesNo("%s", question.c_str())) {
        RunExitSteps();
        return;
    }
    // Still running: the crash marker and window-mode marker go back.
    engine::WriteRegStringFlush(engine::GetRegGlobalKey(), engine::GetRegLocalKey(), "AbnormalTerminateFlg", "1");
    engine::WriteRegStringFlush(engine::GetRegGlobalKey(), engine::GetRegLocalKey(), "WinStat", "0");
    Shell.exit_confirm_guard = false;
}

}  // namespace

int ShellMessageHandler(HWND, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_CLOSE:
        CloseRequested();
        // Handled with result 0: the default procedure never destroys the window.
        engine::SetHandlerResult(0);
        return 1;
    case kForcedExitMessage:
        RunExitSteps();
        return 1;
    case engine::kCompiledMessage:
    case engine::kNotCompiledMessage:
        engine::SetCompilerDoneFlag(true);
        return 1;
    case WM_TIMER:
        // The shell's 100 ms timer has nothing to do.
        return wParam == kShellTimerId ? 1 : 0;
    default:
        return 0;
    }
}

}  // namespace shell
