// enter_string: the modal text input dialog "ENTER_STRING". It closes only
// through OK (or Enter): a script that asks for a name always gets one.
#include <string>
#include <string_view>

#include "engine/config/settings.h"
#include "engine/debug/debug_log.h"
#include "engine/system/mainwindow.h"
#include "engine/system/windowutil.h"
#include "engine/vm/builtin.h"
#include "engine/vm/engine_commands.h"
#include "engine/vm/thread.h"
#include "platform/dialog.h"
#include "platform/window.h"
#include "shell/desktop_commands.h"

namespace shell {

using namespace platform;

namespace {

constexpr int kPrompt = 1049;
constexpr int kEdit = 1011;
constexpr size_t kTextLimit = 2047;  // the buffers hold 2048 bytes with the NUL

struct TEnterString {
    std::string prompt;
    std::string text;  // the initial text, then what OK took
};

std::string Cut(std::string_view text) {
    std::string s(text);
    engine::CutAtCharacter(s, kTextLimit);
    return s;
}

intptr_t EnterStringProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    static TEnterString* state = nullptr;
    switch (message) {
    case WM_INITDIALOG:
        state = reinterpret_cast<TEnterString*>(lParam);
        SetWindowText(dialog, engine::GetTitleBar());
        SetDlgItemText(dialog, kPrompt, state->prompt);
        SetDlgItemText(dialog, kEdit, state->text);
        engine::CenterWindow(dialog, engine::GetMainWindow());
        return 1;
    case WM_COMMAND:
        // Escape and the close box come as IDCANCEL: ignored.
        if (LOWORD(wParam) == IDOK) {
            if (state) state->text = GetDlgItemText(dialog, kEdit, kTextLimit + 1);
            EndDialog(dialog, IDOK);
        }
        return 1;
    default:
        return 0;
    }
}

int CmdEnterString(int32_t argc, int) {
    const std::string prompt(argc >= 1 ? engine::ArgText(1) : std::string_view());
    const std::string initial(argc >= 2 ? engine::ArgText(2) : std::string_view());
    engine::PushString(EnterString(prompt, initial));
    return 0;
}

const engine::TBuiltinRow kRows[] = {
    {0x7f01f772, "enter_string", engine::TBuiltinKind::kOrdinary, CmdEnterString},
};

}  // namespace

std::string EnterString(std::string_view prompt, std::string_view initial) {
    TEnterString state{Cut(prompt), Cut(initial)};
    engine::EnableIme();
    DialogBoxParam("ENTER_STRING", engine::GetMainWindow(), EnterStringProc, reinterpret_cast<LPARAM>(&state));
    engine::DisableIme();
    return Cut(state.text);
}

void RegisterEnterStringCommand() { engine::RegisterBuiltinRows(kRows); }

}  // namespace shell
