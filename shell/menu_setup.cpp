// The menu bar's life outside the handler: the template onto the window,
// the start-up adjustments, the refresh on every opening, and the small
// services that live beside it.
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <map>
#include <string>

#include "engine/config/deffile.h"
#include "engine/config/registry.h"
#include "engine/config/settings.h"
#include "engine/config/settings_globals.h"
#include "engine/debug/debug_log.h"
#include "engine/debug/devtools.h"
#include "platform/child_process.h"
#include "engine/vm/engine_commands.h"
#include "engine/system/mainwindow.h"
#include "engine/vm/run_modes.h"
#include "platform/menu.h"
#include "platform/sjis.h"
#include "platform/window.h"
#include "shell/display_state.h"
#include "shell/input_state.h"
#include "shell/joystick.h"
#include "shell/menu_shell.h"
#include "shell/shell_seams.h"
#include "shell/shell_state.h"

namespace shell {

using namespace platform;

// Builds the window's menu from a template, trims it by definition keys, and recomputes its check
// marks and greyed items from the current settings when a refresh is asked for. InstallMenu may
// take the menu off the window and keep its handle here, so later changes go through CurrentMenu,
// which looks at that handle first. Actions that other subsystems own are called through the
// MenuServices table, which starts with harmless defaults. InstallMenuServices hands the refresh,
// the settings' menu changes and the display callbacks to the engine and shell.
TMenuShellState MenuShell;

namespace {

int Zero() { return 0; }
void Nothing() {}
void NothingInt(int) {}
void NothingOwner(HWND) {}
void NothingOwnerText(HWND, const char*) {}
void ShellOpenTarget(const char* target) { platform::ShellOpen(target ? target : ""); }
void EditorAt(const engine::TScriptObject* object, int line) { engine::OpenEditorAtLine(object, line); }
void CompilerDone(int flag) { engine::SetCompilerDoneFlag(flag != 0); }
// The dropped name came from an on-disk path that converted exactly.
void CompileDropped(const char* cp932) {
    // A name that does not convert strictly gives no path, and the compiler is then not started at
    // all. A null name is treated as empty.
    if (auto path = Cp932ToUtf8Strict(cp932 ? cp932 : "")) engine::RunScriptCompiler(*path);
}
// An index of -1 means that no joystick is current; index 0 already counts as in use.
int JoystickInUse() { return JoystickState.current != -1 ? 1 : 0; }
int FullScreenState() { return engine::EngineCommandHooks.is_full_screen(); }

// The values are matched to the fields of TMenuServices by position. Neighbours with the same
// signature, such as the user support and screen option dialogs, would swap without a compile
// error, so a new field must be added at the same place in both.
const TMenuServices kDefaults = {
    Zero, Nothing, NothingInt, FullScreenState, Zero, Zero, JoystickInUse,
    NothingOwnerText, NothingOwner, NothingOwner, Nothing, Nothing, Nothing, Nothing, Nothing,
    EditorAt, CompileDropped, CompilerDone,
    ShellOpenTarget,
};

// The transparent comparison lets MenuDefKey look up a plain C string without building a
// std::string first.
std::map<std::string, int, std::less<>> g_defKeys;
bool g_helpRead = false;
std::string g_helpFile;  // "none" or the file's name as the definition gives it

const char* G() { return engine::GetRegGlobalKey(); }
const char* L() { return engine::GetRegLocalKey(); }

// The definition is asked once and the answer kept, so a later change of HELP_FILE is not seen
// until the test reset clears the flag. A missing key reads as "none".
const std::string& HelpFile() {
    if (!g_helpRead) {
        char text[2048];
        engine::GetDefString("HELP_FILE", text, sizeof text, "none");
        g_helpFile = text;
        g_helpRead = true;
    }
    return g_helpFile;
}

bool NoHelpFile() { return EqualNoCase(HelpFile(), "none"); }

void Grey(HMENU menu, UINT id, bool grey) { EnableMenuItem(menu, id, grey ? MF_GRAYED : MF_ENABLED); }
void Check(HMENU menu, UINT id, bool on) { CheckMenuItem(menu, id, on ? MF_CHECKED : MF_UNCHECKED); }

}  // namespace

TMenuServices MenuServices = kDefaults;
void ResetMenuServices() { MenuServices = kDefaults; }

// A missing key is stored as 0 too, so it is not looked up again. Keys read here keep their first
// value for the run, while those read with GetDefInt directly are asked for anew.
int MenuDefKey(const char* key) {
    auto it = g_defKeys.find(key);
    if (it != g_defKeys.end()) return it->second;
    int value = engine::GetDefInt(key, 0);
    g_defKeys.emplace(key, value);
    return value;
}

void ResetMenuShellForTests() {
    MenuShell = TMenuShellState();
    g_defKeys.clear();
    g_helpRead = false;
    g_helpFile.clear();
}

// A detached menu no longer hangs on the window, so GetMenu could not find it; the kept handle
// lets checks and greying still reach it.
uint32_t CurrentMenu() {
    if (MenuShell.detached_menu) return MenuShell.detached_menu;
    return GetMenu(engine::GetMainWindow());
}

// A request that may not be posted now is dropped, neither queued nor reported to the caller.
void PostRequest(int code) {
    if (engine::RunModeHooks.can_post_system_request(code)) engine::RunModeHooks.post_system_request(code);
}

void InstallMenu() {
    HWND window = engine::GetMainWindow();
    HMENU menu = LoadMenu(Shell.menu_name);
    if (!menu) return;
    SetMenu(window, menu);
    if (NoHelpFile()) {
        DeleteMenu(menu, 40028);
        DeleteMenu(menu, 40042);
    }
    // RefreshMenu applies this key again to 40009 and 40011. It does not touch 40010 and 40012,
    // which keep the grey set here.
    if (MenuDefKey("LOADSAVEDISABLE") == 1)
        for (UINT id : {40009u, 40011u, 40010u, 40012u}) Grey(menu, id, true);
    if (MenuDefKey("NOSAVEAS") == 1) {
        DeleteMenu(menu, 40011);
        DeleteMenu(menu, 40012);
    }
    // Either key is enough to keep the item: it goes when both are 0.
    if (engine::GetDefInt("RETLASTSEL_ENABLE", 0) == 0 && MenuDefKey("DUVMENU") == 0) DeleteMenu(menu, 40047);
    if (engine::GetDefInt("FONTSEL", 0) == 0) DeleteMenu(menu, 40035);
    if (engine::GetDefInt("VOICESEL", 0) == 0) DeleteMenu(menu, 40038);
    if (MenuDefKey("JOYUSE") == 0) DeleteMenu(menu, 40039);
    if (MenuDefKey("CAPTUREDISABLE") == 1) Grey(menu, 40007, true);
    if (MenuDefKey("FNDISABLE") == 1)
        for (UINT id : {40014u, 40013u, 40008u, 40030u}) DeleteMenu(menu, id);
    if (engine::GetDefInt("WIDEMODEMENU", 0) == 0) DeleteMenu(menu, 40049);
    Check(menu, 40049, engine::ReadRegInt(G(), L(), "WideMode", 0) != 0);
    if (Shell.dev_mode == false) DeleteMenu(menu, 40037);
    // The handle is kept before the bar is taken off, because afterwards the window no longer
    // leads to this menu.
    if (engine::GetDefInt("TOVALENMENU", 0) != 0) {
        MenuShell.detached_menu = menu;
        SetMenu(window, 0);
    }
}

// Each state is computed afresh from its source, so nothing has to track what the menu showed
// before. Without a menu there is nothing to do.
void RefreshMenu() {
    HMENU menu = CurrentMenu();
    if (!menu) return;
    bool full = MenuServices.is_full_screen() != 0;
    Check(menu, 40002, full);
    Check(menu, 40003, !full);
    // An item that the definition file greys stays greyed.
    Grey(menu, 40007, full || MenuDefKey("CAPTUREDISABLE") == 1);
    // Any one of the three reasons greys the items. The default can_save_now answers 0, so saving
    // stays greyed until its owner installs the real service.
    bool noSave = !MenuServices.can_save_now() || IsInputBlocked() || MenuDefKey("LOADSAVEDISABLE") == 1;
    for (UINT id : {40009u, 40011u, 40045u}) Grey(menu, id, noSave);
    Check(menu, 40029, Shell.topmost != 0);
    Grey(menu, 40048, !engine::IsNextChoiceEnabled());
    Grey(menu, 40047, !engine::IsPrevChoiceEnabled());
    // With nothing stored the method is 2 and 40053 gets the mark. A value outside 0 to 2 would
    // leave all three unmarked.
    int method = engine::ReadRegInt(G(), L(), "MoviePlayMethod", 2);
    Check(menu, 40040, method == 0);
    Check(menu, 40052, method == 1);
    Check(menu, 40053, method == 2);
    // The items have consecutive ids, so the value is the offset: a GetNanido of 2 marks 40020 and
    // clears 40018, 40019, 40021 and 40022.
    for (int i = 0; i <= 4; ++i) Check(menu, 40018 + i, engine::GetNanido() == i);
    for (int i = 0; i <= 3; ++i) Check(menu, 40023 + i, engine::GetGameSpeed() == i);
    if (HWND window = engine::GetMainWindow()) DrawMenuBar(window);
}

void OpenHelpFile() {
    HMENU menu = CurrentMenu();
    if (NoHelpFile()) {
        if (menu) {
            DeleteMenu(menu, 40028);
            DeleteMenu(menu, 40042);
        }
        return;
    }
    engine::RunLeaveFullScreenHook();
    // The file lies in the game folder and is handed over by its absolute
    // path, so that a name beginning with "-" is never taken for an option.
    auto name = Cp932ToUtf8Strict(HelpFile());
    if (!name || name->empty()) return;
    std::string path = *name;
    // Done after the conversion to UTF-8 on purpose: in CP932 the second byte of a two-byte
    // character can be the backslash code, and replacing it there would break the character.
    for (char& c : path)
        if (c == '\\') c = '/';
    // With the working directory at "/game", the name "docs\help.txt" becomes
    // "/game/docs/help.txt". If the directory cannot be read, nothing is opened.
    if (path[0] != '/') {
        char here[PATH_MAX];
        if (!getcwd(here, sizeof here)) return;
        path = std::string(here) + "/" + path;
    }
    MenuServices.shell_open(path.c_str());
}

// Answers the setting before the call, so a caller can put it back. With -1 the current setting is
// applied to the window again; other nonzero values are stored as 1. Without a window the setting
// is still remembered.
int SetTopmost(int value) {
    int previous = Shell.topmost;
    if (value == -1) value = Shell.topmost;
    if (HWND window = engine::GetMainWindow())
        SetWindowPos(window, value ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    Shell.topmost = value ? 1 : 0;
    return previous;
}

int GetTopmost() { return Shell.topmost; }

void InstallMenuServices() {
    ShellServices.refresh_menu = RefreshMenu;
    engine::EngineCommandHooks.refresh_menu = RefreshMenu;
    engine::SettingsHooks hooks;
    // The menu is looked up when the hook runs, not when it is installed, so a menu detached in
    // between is still found.
    hooks.disable_load_save_menu = [] {
        for (UINT id : {40009u, 40011u, 40010u, 40012u}) Grey(CurrentMenu(), id, true);
    };
    hooks.apply_joy_use = [](int use) { Check(CurrentMenu(), 40039, use != 0); };
    engine::AddSettingsHooks(hooks);
    // The display's toggles go the scripts' way under IGNORESCREENMODE, and
    // full screen places the window on top by the same call as the menu.
    SetTopmostCallback([](int setting) { SetTopmost(setting); });
    SetWindowModeCallback(LeaveFullScreenCallback);
    SetFullScreenModeCallback(EnterFullScreenCallback);
}

void LeaveFullScreenCallback() { engine::SwitchScreenMode(0); }
void EnterFullScreenCallback() { engine::SwitchScreenMode(1); }

}  // namespace shell
