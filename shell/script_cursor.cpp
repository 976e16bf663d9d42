// cursor_file_set: a cursor file of the game's "movie" folder as the
// window's cursor, kept over the window's own on every mouse message. The
// game opts in by shipping "movie\cursor.cur".
#include <string>

#include "engine/debug/error.h"
#include "engine/files/archive.h"
#include "engine/system/mainwindow.h"
#include "engine/vm/builtin.h"
#include "engine/vm/engine_commands.h"
#include "engine/vm/thread.h"
#include "platform/cursor.h"
#include "platform/pathmap.h"
#include "shell/desktop_commands.h"
#include "shell/mouse_events.h"

namespace shell {

using namespace platform;

namespace {

// "cursor_file_set : カーソルファイル[%s]は読めません"
constexpr const char* kUnreadable =
    "cursor_file_set : \x83J\x81[\x83\\\x83\x8B\x83t\x83@\x83" "C\x83\x8B[%s]\x82\xCD\x93\xC7\x82\xDF\x82\xDC\x82\xB9"
    "\x82\xF1";

HCURSOR g_script_cursor = 0;
bool g_handler_added = false;

// Returns 0 so that the handlers behind it still see every message. A
// hidden pointer stays hidden.
int CursorFileHandler(HWND, UINT message, WPARAM, LPARAM) {
    const bool mouse = message == WM_SETCURSOR || (message >= 0x200 && message <= 0x209);
    if (mouse && g_script_cursor && IsMouseCursorShown()) SetCursor(g_script_cursor);
    return 0;
}

int CmdCursorFileSet(int32_t argc, int) {
    const std::string name(argc >= 1 ? engine::ArgText(1) : std::string_view());
    const std::string base = engine::GetArchiveBaseDirOnDisk();
    if (ResolvePath("movie\\cursor.cur", base)) {
        // Only a file of the movie folder itself, never one elsewhere.
        const auto path = IsPlainFileName(name) ? ResolvePath("movie\\" + name, base) : std::nullopt;
        const HCURSOR cursor = path ? LoadCursorFromFileSized(*path, 32, 32) : 0;
        if (!cursor) {
            engine::ReportScriptError(kUnreadable, name.c_str());
        } else {
            if (IsMouseCursorShown()) SetCursor(cursor);
            if (g_script_cursor) DestroyCursor(g_script_cursor);
            g_script_cursor = cursor;
            if (!g_handler_added) g_handler_added = engine::AddMessageHandler(CursorFileHandler) == 0;
        }
    }
    engine::PushInt(0);
    return 0;
}

const engine::TBuiltinRow kRows[] = {
    {0xdecb9c75, "cursor_file_set", engine::TBuiltinKind::kOrdinary, CmdCursorFileSet},
};

}  // namespace

HCURSOR GetScriptCursor() { return g_script_cursor; }

void ResetScriptCursorForTests() {
    g_script_cursor = 0;
    g_handler_added = false;
}

void RegisterScriptCursorCommand() { engine::RegisterBuiltinRows(kRows); }

}  // namespace shell
