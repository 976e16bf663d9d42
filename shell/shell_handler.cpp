#include "shell/shell_handler.h"

#include <cstring>
#include <string>

#include "engine/config/deffile.h"
#include "engine/config/registry.h"
#include "engine/debug/devtools.h"
#include "engine/config/settings.h"
#include "engine/config/settings_globals.h"
#include "engine/debug/debug_log.h"
#include "engine/system/mainwindow.h"
#include "engine/system/msgbox.h"
#include "engine/vm/interpreter.h"
#include "engine/vm/run_modes.h"
#include "platform/menu.h"
#include "platform/message.h"
#include "platform/sjis.h"
#include "platform/window.h"
#include "shell/exit_steps.h"
#include "shell/menu_shell.h"
#include "shell/shell_seams.h"
#include "shell/shell_state.h"

namespace shell {

using namespace platform;

namespace {

const char* G() { return engine::GetRegGlobalKey(); }
const char* L() { return engine::GetRegLocalKey(); }

void Exit() {
    MenuShell.exiting = true;
    RunExitSteps();
}

void CloseRequested() {
    // A game with its own exit screen gets request 95 and decides itself.
    if (MenuDefKey("GUIEXITDLG") != 0) {
        PostRequest(95);
        return;
    }
    if (Shell.exit_confirm_guard) return;
    Shell.exit_confirm_guard = true;
    static const std::string question = Utf8ToCp932("終了してよろしいですか？");
    if (engine::AskYesNo("%s", question.c_str())) {
        Exit();
        return;
    }
    // Still running: the crash marker and window-mode marker go back.
    engine::WriteRegStringFlush(G(), L(), "AbnormalTerminateFlg", "1");
    engine::WriteRegStringFlush(G(), L(), "WinStat", "0");
    Shell.exit_confirm_guard = false;
}

bool HasExtension(const std::string& path, const char* ext) {
    size_t n = std::strlen(ext);
    return path.size() >= n && EqualNoCase(std::string_view(path).substr(path.size() - n), ext);
}

void Dropped(HDROP drop) {
    std::string path = DragQueryFileCount(drop) ? DragQueryFile(drop, 0) : std::string();
    DragFinish(drop);
    // A path too long to keep, or one the code page cannot carry (it comes
    // empty), is a file of another kind: it is never cut and compiled.
    bool script = !path.empty() && path.size() <= 259 && (HasExtension(path, ".kvs") || HasExtension(path, ".txt"));
    if (!script) {
        engine::SetDroppedFileName("");
        return;
    }
    engine::SetDroppedFileName(path.c_str());
    ShellServices.close_movie();
    size_t slash = path.find_last_of("\\/");
    MenuShell.compiler_folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
    MenuServices.run_script_compiler(path.c_str());
}

int SysCommand(WPARAM command) {
    WPARAM kind = command & 0xFFF0;
    bool saver = (command & 0xFFFF) == SC_MONITORPOWER || kind == SC_MONITORPOWER || kind == SC_SCREENSAVE;
    if (saver && (engine::IsAutoMode() || MenuServices.is_joystick_in_use())) {
        engine::SetHandlerResult(1);
        return 1;
    }
    return 0;
}

}  // namespace

int ShellMessageHandler(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (MenuShell.exiting) {
        // After the exit steps nothing more acts: input still queued is
        // dispatched before the quit message ends the pump.
        switch (message) {
        case WM_COMMAND: case WM_KEYDOWN: case WM_SYSKEYDOWN: case WM_DROPFILES: case WM_CLOSE:
        case kForcedExitMessage:
            if (message == WM_DROPFILES) DragFinish(static_cast<HDROP>(wParam));
            engine::SetHandlerResult(0);
            return 1;
        default: break;
        }
    }
    switch (message) {
    case WM_CLOSE:
        CloseRequested();
        // Handled with result 0: the default procedure never destroys the window.
        engine::SetHandlerResult(0);
        return 1;
    case kForcedExitMessage:
        Exit();
        return 1;
    case WM_TIMER:
        // The shell's 100 ms timer has nothing to do.
        return wParam == kShellTimerId ? 1 : 0;
    case WM_COMMAND:
        return HandleMenuCommand(window, static_cast<unsigned>(wParam));
    case WM_KEYDOWN:
        return HandleMenuKey(window, static_cast<UINT>(wParam));
    case WM_SYSKEYDOWN:
        return HandleMenuSysKey(window, wParam, lParam);
    case WM_MENUSELECT:
        // The menu closed: a hidden bar goes away again.
        if (lParam == 0 && HIWORD(wParam) == 0xFFFF && MenuShell.detached_menu && GetMenu(window))
            SetMenu(window, 0);
        return 0;
    case WM_INITMENU:
        RefreshMenu();
        return 0;
    case WM_SYSCOMMAND:
        return SysCommand(wParam);
    case WM_NCHITTEST:
        engine::SetHandlerResult(static_cast<int>(DefWindowProc(window, message, wParam, lParam)));
        return 1;
    case WM_DROPFILES:
        Dropped(static_cast<HDROP>(wParam));
        return 0;
    case kCompilerDoneMessage:
        MenuServices.set_compiler_done(1);
        if (MenuServices.get_drop_accept() == 2 && !engine::GetDroppedFileName().empty()) {
            engine::EndAllThreads();
            ShellServices.close_movie();
        }
        return 0;
    case kCompilerFailedMessage:
        engine::SetDroppedFileName("");
        MenuServices.set_compiler_done(1);
        return 0;
    default:
        return 0;
    }
}

}  // namespace shell
