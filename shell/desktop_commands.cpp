// The scripts' dialogs and desktop services of the "files and system"
// family: the settings dialogs and the help file, dropped files, a web
// address, and the window-reduction setting.
#include "shell/desktop_commands.h"

#include <string>
#include <string_view>

#include "engine/config/registry.h"
#include "engine/config/settings.h"
#include "engine/config/settings_globals.h"
#include "engine/debug/error.h"
#include "engine/system/mainwindow.h"
#include "engine/vm/builtin.h"
#include "engine/vm/engine_commands.h"
#include "engine/vm/thread.h"
#include "platform/sjis.h"
#include "platform/window.h"
#include "shell/display_state.h"
#include "shell/menu_shell.h"
#include "shell/settings_dialogs.h"
#include "shell/shell_seams.h"

namespace shell {

using namespace engine;

namespace {

// 0 off, 1 on, 2 on and a dropped script that compiled ends the threads.
int g_drop_flag = 0;

// "open_url : アドレス[%s]は開けません"
constexpr const char* kUnsafeAddress = "open_url : \x83" "A\x83h\x83\x8C\x83X[%s]\x82\xCD\x8AJ\x82\xAF\x82\xDC\x82\xB9\x82\xF1";

// The number pushed is the script's result; the returned 0 is the handler's own value and does not
// carry it.
int Done(int32_t result) {
    PushInt(result);
    return 0;
}

int CmdVolumeConfigDialog(int32_t, int) {
    ShowVolumeConfigDialog();
    return Done(0);
}

int CmdSpeedConfigDialog(int32_t, int) {
    ShowSpeedConfigDialog();
    return Done(0);
}

int CmdOpenHelp(int32_t, int) {
    OpenHelpFile();
    return Done(0);
}

// Without an argument, dropping is turned off. Any nonzero value accepts files, and the stored
// name is then cleared so that drop_get_file does not report a file dropped earlier.
int CmdDropAccept(int32_t argc, int) {
    g_drop_flag = argc >= 1 ? ArgInt(1) : 0;
    platform::DragAcceptFiles(GetMainWindow(), g_drop_flag != 0);
    if (g_drop_flag != 0) SetDroppedFileName("");
    return Done(0);
}

int CmdDropGetFile(int32_t, int) {
    PushString(ScriptPathForm(GetDroppedFileName()));
    return 0;
}

int CmdOpenUrl(int32_t argc, int) {
    const std::string address = argc >= 1 ? std::string(ArgText(1)) : std::string();
    // Full screen is left before the address is checked, so a refused one leaves it too. The
    // result is 0 either way; a refusal shows as a script error.
    RunLeaveFullScreenHook();
    if (auto target = UrlTarget(address)) MenuServices.shell_open(target->c_str());
    else ReportScriptError(kUnsafeAddress, address.c_str());
    return Done(0);
}

// The result is the level stored before the call, so calling without an argument just reads it.
int CmdWindowReduce(int32_t argc, int) {
    const int before = ReadRegInt(GetRegGlobalKey(), GetRegLocalKey(), "RegSyukusyou", 0);
    if (argc >= 1) {
        const int32_t v = ArgInt(1);
        // For example, -3 gives 0, 1 gives 1 and 9 gives 2.
        const int level = v < 1 ? 0 : v == 1 ? 1 : 2;
        if (level != before) {
            WriteRegInt(GetRegGlobalKey(), GetRegLocalKey(), "RegSyukusyou", level);
            // The setting is written first because GetRegSyukusyou is asked next, and the display
            // mode is reapplied last, when the new value is in place.
            SetWideFallback(GetRegSyukusyou());
            ShellServices.reapply_display_mode();
        }
    }
    return Done(before);
}

constexpr auto O = TBuiltinKind::kOrdinary;

const TBuiltinRow kRows[] = {
    {0x978047db, "volume_config_dialog", O, CmdVolumeConfigDialog},
    {0xe90e0a19, "speed_config_dialog", O, CmdSpeedConfigDialog},
    {0x8eb8f951, "open_help", O, CmdOpenHelp},
    {0x42d7c922, "drop_accept", O, CmdDropAccept},
    {0xc32e286f, "drop_get_file", O, CmdDropGetFile},
    {0xdaca10af, "open_url", O, CmdOpenUrl},
    {0xd2219a75, "window_reduce", O, CmdWindowReduce},
};

}  // namespace

// For example, a/b\c.txt becomes a\b\c.txt; a "\" already there stays.
std::string ScriptPathForm(std::string_view path) {
    // "/" is never a trail byte, so a plain walk finds only separators.
    std::string out(path);
    for (char& c : out)
        if (c == '/') c = '\\';
    return out;
}

std::optional<std::string> UrlTarget(std::string_view address) {
    // Bytes from 0x80 up pass, unlike in LinkTarget, because CP932 text is allowed. Its trail
    // bytes start at 0x40 and leave out 0x7F, so no half of a character is mistaken for a control
    // byte.
    for (unsigned char c : address)
        if (c <= 0x20 || c == 0x7F) return std::nullopt;
    auto utf8 = platform::Cp932ToUtf8Strict(address);
    if (!utf8 || utf8->empty()) return std::nullopt;
    // The scheme is ours: whatever the script gives stays behind it.
    return "http://" + *utf8;
}

int GetDropAccept() { return g_drop_flag; }

void ResetDesktopCommandsForTests() { g_drop_flag = 0; }

void RegisterDesktopCommands() {
    RegisterBuiltinRows(kRows);
    RegisterEnterStringCommand();
    RegisterScriptCursorCommand();
    // The shell asks for the flag through this pointer, so it gets the current value at each call.
    MenuServices.get_drop_accept = GetDropAccept;
}

}  // namespace shell
