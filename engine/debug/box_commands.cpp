// message_box, warning_box, question_box, error_box (each with its button
// variants), debug_trace and debug_trace_box.
#include "engine/debug/box_commands.h"

#include <array>
#include <iterator>
#include <string>
#include <utility>

#include "engine/debug/debug_log.h"
#include "engine/debug/error.h"
#include "engine/files/archive.h"
#include "engine/system/mainwindow.h"
#include "engine/vm/builtin.h"
#include "engine/vm/run_hooks.h"
#include "engine/vm/thread.h"
#include "platform/message_box.h"
#include "platform/window.h"

namespace engine {

using namespace platform;

namespace {

enum class Family { kPlain, kError };

struct BoxRow {
    uint32_t id;
    const char* name;
    UINT flags;
    Family family;
    int release_result;  // error boxes in release mode: no box, this result
};

constexpr BoxRow kBoxes[] = {
    {0x4d2d4277, "message_box", MB_OK, Family::kPlain, 0},
    {0x0d141855, "message_box_okcancel", MB_OKCANCEL, Family::kPlain, 0},
    {0x693d9729, "message_box_yesno", MB_YESNO, Family::kPlain, 0},
    {0xe218ba5f, "message_box_retrycancel", MB_RETRYCANCEL, Family::kPlain, 0},
    {0xd0f4b51a, "warning_box", MB_OK | MB_ICONWARNING, Family::kPlain, 0},
    {0xedfd552c, "warning_box_okcancel", MB_OKCANCEL | MB_ICONWARNING, Family::kPlain, 0},
    {0x8dc0d2cd, "warning_box_yesno", MB_YESNO | MB_ICONWARNING, Family::kPlain, 0},
    {0x67444f84, "question_box", MB_OK | MB_ICONQUESTION, Family::kPlain, 0},
    {0x1576ccec, "question_box_okcancel", MB_OKCANCEL | MB_ICONQUESTION, Family::kPlain, 0},
    {0x5f7ffd3b, "question_box_yesno", MB_YESNO | MB_ICONQUESTION, Family::kPlain, 0},
    {0x253982f4, "question_box_retrycancel", MB_RETRYCANCEL | MB_ICONQUESTION, Family::kPlain, 0},
    {0x6e7f7fb7, "question_box_retrycancel", MB_RETRYCANCEL | MB_ICONQUESTION, Family::kPlain, 0},
    {0xdf644f85, "error_box", MB_OK | MB_ICONERROR, Family::kError, 0},
    {0xb5551fdf, "error_box_okcancel", MB_OKCANCEL | MB_ICONERROR, Family::kError, 1},
    {0x65d3b77c, "error_box_yesno", MB_YESNO | MB_ICONERROR, Family::kError, 1},
    {0x4020c370, "error_box_retrycancel", MB_RETRYCANCEL | MB_ICONERROR, Family::kError, 1},
};

bool IsRelease() { return GetReleaseMode() == 1; }

void EndRunModes() { ErrorReportHooks.end_run_modes(); }

// The box owned by the main window, captioned with its title, not topmost.
int ShowBox(const std::string& text, UINT flags) {
    RunPreDialogHook();
    HWND owner = GetMainWindow();
    if (IsWindow(owner)) SetForegroundWindow(owner);
    else owner = nullptr;
    return MessageBox(owner, text, GetMainWindowCaption(), flags);
}

// 1 for the first button (OK, Yes, Retry) of a box that has two.
int ResultOf(UINT flags, int answer) {
    if ((flags & MB_TYPEMASK) == MB_OK) return 0;
    return answer == IDOK || answer == IDYES || answer == IDRETRY ? 1 : 0;
}

int RunBox(const BoxRow& row, int32_t argc) {
    if (row.family == Family::kError) {
        if (IsRelease()) {
            PushInt(row.release_result);
            return 0;
        }
        DumpCallChain(argc, nullptr, 0);
    }
    EndRunModes();
    // The screen shows the state the script has reached before the box
    // stops everything.
    RunHooks.compose_frame();
    const std::string text = FormatStackValues(argc);
    const int answer = ShowBox(text, row.flags);
    // A mode switched on while the box was open must not outlive it.
    if (row.family == Family::kError) EndRunModes();
    PushInt(ResultOf(row.flags, answer));
    return 0;
}

template <size_t N>
int BoxCommand(int32_t argc, int) {
    return RunBox(kBoxes[N], argc);
}

template <size_t... I>
constexpr auto MakeHandlers(std::index_sequence<I...>) {
    return std::array<BuiltinHandler, sizeof...(I)>{BoxCommand<I>...};
}
constexpr auto kBoxHandlers = MakeHandlers(std::make_index_sequence<std::size(kBoxes)>());

int CmdDebugTrace(int32_t argc, int) {
    DumpCallChain(argc, nullptr, 0);  // nothing in release mode
    PushInt(0);
    return 0;
}

int CmdDebugTraceBox(int32_t argc, int) {
    // Release mode makes no trace, so there is nothing to show: no box (and
    // nothing on the clipboard) rather than a text nobody filled in.
    if (IsRelease()) {
        PushInt(0);
        return 0;
    }
    char text[kDebugTextLimit + 1] = "";
    DumpCallChain(argc, text, sizeof text);
    EndRunModes();
    RunHooks.compose_frame();
    CopyTextToClipboard(text);
    ShowBox(text, MB_OK | MB_ICONERROR);
    PushInt(0);
    return 0;
}

}  // namespace

void RegisterMessageBoxCommands() {
    for (size_t i = 0; i < std::size(kBoxes); ++i) {
        RegisterBuiltin(kBoxes[i].id, kBoxes[i].name, TBuiltinKind::kOrdinary, kBoxHandlers[i]);
    }
    RegisterBuiltin(0xf3679c34, "debug_trace", TBuiltinKind::kOrdinary, CmdDebugTrace);
    RegisterBuiltin(0xdcc0d033, "debug_trace_box", TBuiltinKind::kOrdinary, CmdDebugTraceBox);
}

}  // namespace engine
