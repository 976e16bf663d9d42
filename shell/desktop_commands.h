// The scripts' dialogs and desktop commands: text input, the speed and
// sound dialogs, help, dropped files, a web address, a cursor file and the
// window-reduction setting.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace shell {

// Registers the nine commands and gives the shell the drop flag.
void RegisterDesktopCommands();
void RegisterEnterStringCommand();
void RegisterScriptCursorCommand();

// The cursor cursor_file_set made current (0 none).
uint32_t GetScriptCursor();
void ResetScriptCursorForTests();

// The drop flag of drop_accept: 0 at start.
int GetDropAccept();
void ResetDesktopCommandsForTests();

// A path as scripts made for Windows split it: "\" separators.
std::string ScriptPathForm(std::string_view path);
// The address open_url hands to the desktop: "http://" and the script's
// text in UTF-8; none for a text with blanks or control bytes, or one that
// does not convert.
std::optional<std::string> UrlTarget(std::string_view address);

// The text input dialog: the edited text (CP932, at most 2047 bytes).
std::string EnterString(std::string_view prompt, std::string_view initial);

}  // namespace shell
