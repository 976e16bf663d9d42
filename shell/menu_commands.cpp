// The menu commands and the function keys. Commands about the game post a
// system request, which the interpreter handles on its next pass.
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/config/registry.h"
#include "engine/config/settings.h"
#include "engine/config/settings_globals.h"
#include "engine/debug/debug_log.h"
#include "engine/debug/devtools.h"
#include "engine/system/mainwindow.h"
#include "engine/vm/interpreter.h"
#include "engine/vm/object.h"
#include "engine/vm/run_modes.h"
#include "engine/vm/thread.h"
#include "platform/menu.h"
#include "platform/message.h"
#include "platform/window.h"
#include "shell/input_state.h"
#include "shell/menu_shell.h"
#include "shell/shell_state.h"

namespace shell {

using namespace platform;

namespace {

const char* G() { return engine::GetRegGlobalKey(); }
const char* L() { return engine::GetRegLocalKey(); }

void RunMode(int mode) {
    // Stamps a skip press as if the player had pressed the key. The debounce may swallow it; the
    // run mode is set all the same.
    PressSkipInput();
    engine::SetRunMode(mode);
}

// The current object's name without folder and extension, and the line:
// the development title, remembered for F11.
void RememberPosition(HWND window) {
    engine::TScriptObject* object = engine::FindCurrentObject();
    // With no current object the name is empty, and without a frame either the title reads "(0)".
    // Just the last extension goes: "a.b.c" becomes "a.b".
    std::string name = object ? object->name : "";
    size_t dot = name.find_last_of('.');
    if (dot != std::string::npos) name.resize(dot);
    const engine::TCallFrame* frame = engine::CurrentFrame();
    MenuShell.remembered_object = name;
    MenuShell.remembered_script = object;
    MenuShell.remembered_line = frame ? frame->line : 0;
    // The position is already stored here, so F11 can use it even when forced skip leaves the
    // title alone.
    if (engine::IsForcedSkip()) return;
    char title[300];
    std::snprintf(title, sizeof title, "%s(%d)", name.c_str(), MenuShell.remembered_line);
    SetWindowText(window, title);
}

void MoviePlayMethod(int method) {
    engine::WriteRegInt(G(), L(), "MoviePlayMethod", method);
    MenuServices.set_movie_method(method);
}

}  // namespace

// Answers 1 for the close command and 0 for the rest, unknown ids included.
int HandleMenuCommand(HWND window, unsigned id) {
    switch (id) {
    case 40001:
        PostMessage(window, WM_CLOSE, 0, 0);
        return 1;
    case 40002: engine::SwitchScreenMode(1); break;
    case 40003: engine::SwitchScreenMode(0); break;
    case 40004:
        if (Shell.dev_mode) {
            RememberPosition(window);
            MenuServices.show_about(GetActiveWindow(), "ABOUTDIALOG_DEBUG");
        } else {
            MenuServices.show_about(GetActiveWindow(), "ABOUTDIALOG");
        }
        break;
    case 40005: MenuServices.show_speed_config(); break;
    case 40006: MenuServices.show_volume_config(); break;
    case 40007: MenuServices.capture_screen(); break;
    case 40008: RunMode(4); break;
    case 40009: PostRequest(3); break;
    case 40010:
        // Choosing the command while request 1 is being handled does not post it again.
        if (MenuServices.active_system_request() != 1) PostRequest(1);
        break;
    case 40011: PostRequest(4); break;
    case 40012: PostRequest(2); break;
    case 40013: RunMode(2); break;
    case 40014: RunMode(3); break;
    case 40015:
        // The backlog key of the scripts.
        PostMessage(window, WM_KEYDOWN, VK_PRIOR, 0x00490001);
        // Both lParam values are those of a real key: repeat count 1 and scan code 0x49, with the
        // two top bits set for the release. With its default key-map entry, VK_PRIOR is then
        // recorded by InputMessageHandler like a typed key.
        PostMessage(window, WM_KEYUP, VK_PRIOR, static_cast<LPARAM>(0xC0490001u));
        break;
    case 40017: engine::RequestReturnToTitle(); break;
    // The ids run in step with the values: 40018 gives 0 and 40022 gives 4. The speed ids below
    // work alike from 40023.
    case 40018: case 40019: case 40020: case 40021: case 40022: engine::SetNanido(static_cast<int>(id) - 40018); break;
    case 40023: case 40024: case 40025: case 40026: engine::SetGameSpeed(static_cast<int>(id) - 40023); break;
    case 40028: OpenHelpFile(); break;
    case 40029: SetTopmost(Shell.topmost ? 0 : 1); break;
    case 40030:
        if (MenuDefKey("NOCONFIG") != 0) PostRequest(99);
        break;
    case 40034:
        engine::RunPreDialogHook();
        MenuServices.show_screen_option(engine::GetMainWindow());
        SetTopmost(-1);
        break;
    case 40035: MenuServices.show_font_dialog(); break;
    case 40037: engine::OpenDebugLog(); break;
    case 40038: MenuServices.show_voice_setup(); break;
    case 40039:
        if (MenuServices.is_joystick_in_use()) engine::SetJoyUse(0);
        else engine::SetJoyUse(MenuDefKey("JOYUSE"));
        break;
    case 40040: MoviePlayMethod(0); break;
    case 40052: MoviePlayMethod(1); break;
    case 40053: MoviePlayMethod(2); break;
    case 40041: MenuServices.show_user_support(GetActiveWindow()); break;
    case 40042: PostRequest(98); break;
    case 40045: PostRequest(6); break;
    case 40046: PostRequest(5); break;
    case 40047: PostRequest(97); break;
    case 40048: PostRequest(96); break;
    case 40049: {
        // A missing value reads as 0, so the first choice stores 1 and the next 0. It is stored
        // and the check mark set before request 94 is posted, so whoever handles the request can
        // read the new value.
        int wide = 1 - engine::ReadRegInt(G(), L(), "WideMode", 0);
        engine::WriteRegInt(G(), L(), "WideMode", wide);
        CheckMenuItem(CurrentMenu(), 40049, wide ? MF_CHECKED : MF_UNCHECKED);
        PostRequest(94);
        break;
    }
    case 40050: MenuServices.show_extra_setup(); break;
    default: break;
    }
    return 0;
}

int HandleMenuKey(HWND, UINT vk) {
    if (MenuDefKey("ROSMENU") != 0) {
        // One step per key, not a chain: F1 becomes F12 and goes on to request 98, and is not
        // turned into F10 by the F12 case. F12 itself becomes F10, which has no case below. F9 is
        // finished here, so FNDISABLE does not reach it.
        switch (vk) {
        case VK_F1: vk = VK_F12; break;
        case VK_F2: vk = VK_F4; break;
        case VK_F3: vk = VK_F9; break;
        case VK_F4: vk = VK_F2; break;
        case VK_F5: vk = VK_F3; break;
        case VK_F12: vk = VK_F10; break;
        case VK_F9: PostRequest(97); return 0;
        default: break;
        }
    }
    // Gates F6 to F9 below; the other keys work whatever it says.
    bool fn = MenuDefKey("FNDISABLE") == 0;
    switch (vk) {
    case 'C':
        // The separator is appended while it fits: a text of 8187 characters still gets it, one of
        // 8188 does not. The copy is made after that, so it includes the separator.
        if (Shell.dev_mode) {
            // The next error box adds its message to this text.
            if (engine::ErrorPosText().size() + 4 < 8192) engine::AppendErrorPosText("\r\n\r\n");
            engine::CopyTextToClipboard(engine::ErrorPosText().c_str());
        }
        break;
    case VK_F1: OpenHelpFile(); break;
    case VK_F2:
        if (MenuServices.can_save_now()) PostRequest(3);
        break;
    case VK_F3: PostRequest(1); break;
    case VK_F5:
        if (!MenuServices.is_full_screen() && MenuDefKey("CAPTUREDISABLE") == 0) MenuServices.capture_screen();
        break;
    case VK_F6: if (fn) RunMode(3); break;
    case VK_F7: if (fn) RunMode(2); break;
    case VK_F8: if (fn) RunMode(4); break;
    case VK_F9:
        if (fn && MenuDefKey("NOCONFIG") != 0) PostRequest(99);
        break;
    case VK_F11:
        // Uses the position RememberPosition stored, which may lie behind the script's current
        // line.
        if (Shell.dev_mode) MenuServices.open_editor_at_line(MenuShell.remembered_script, MenuShell.remembered_line);
        else PostRequest(91);
        break;
    case VK_F12: PostRequest(98); break;
    default: break;
    }
    return 0;
}

int HandleMenuSysKey(HWND window, WPARAM vk, LPARAM lParam) {
    // A detached menu gives Alt and F10 a job of their own: they attach it, or answer -1 when
    // DisableMenuPopup is set. The shortcuts below are not reached.
    if (MenuShell.detached_menu && (vk == VK_MENU || vk == VK_F10)) {
        if (engine::ReadRegInt(G(), L(), "DisableMenuPopup", 0) != 0) {
            engine::SetHandlerResult(0);
            return -1;
        }
        if (!GetMenu(window)) SetMenu(window, MenuShell.detached_menu);
        return 0;
    }
    if (MenuDefKey("KIVAMENU") || MenuDefKey("ROSMENU") || MenuDefKey("NOSAVEAS") || MenuDefKey("DUVMENU")) return 0;
    // Holding the key repeats the message; just the first one may post a request.
    if (lParam & KF_REPEAT_BIT) return 0;
    if (vk == VK_F2) PostRequest(4);
    if (vk == VK_F3) PostRequest(2);
    return 0;
}

}  // namespace shell
