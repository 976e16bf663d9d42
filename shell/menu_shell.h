// The shell's menu bar and function keys: the menu commands, the keys, the
// refresh of check marks and greyed items, the start-up adjustments by
// definition keys, and the small services around them (help file, always
// on top, the full-screen callbacks).
#pragma once

#include <cstdint>
#include <string>

#include "platform/win32_types.h"

namespace engine {
struct TScriptObject;
}

namespace shell {

struct TMenuShellState {
    uint32_t detached_menu = 0;  // the menu while the bar is hidden (TOVALENMENU)
    bool exiting = false;        // the exit steps ran: everything later is claimed
    // The script object and line remembered by the about command for F11.
    std::string remembered_object;
    const engine::TScriptObject* remembered_script = nullptr;  // objects stay loaded for the run
    int remembered_line = 0;
    std::string compiler_folder;
};
extern TMenuShellState MenuShell;

// Services of other subsystems that the menu calls; each default does
// nothing (or answers the harmless value), the owner installs the real one.
struct TMenuServices {
    int (*can_save_now)();
    void (*capture_screen)();
    void (*set_movie_method)(int method);
    int (*is_full_screen)();
    int (*active_system_request)();
    int (*get_drop_accept)();
    int (*is_joystick_in_use)();
    // Dialogs, owned by `owner`.
    void (*show_about)(platform::HWND owner, const char* name);
    void (*show_user_support)(platform::HWND owner);
    void (*show_screen_option)(platform::HWND owner);
    void (*show_speed_config)();
    void (*show_volume_config)();
    void (*show_voice_setup)();
    void (*show_font_dialog)();
    void (*show_extra_setup)();
    // Development tools.
    void (*open_editor_at_line)(const engine::TScriptObject* object, int line);
    void (*run_script_compiler)(const char* source);  // CP932 path of the dropped file
    void (*set_compiler_done)(int flag);
    // Opens a document or address with the desktop's handler.
    void (*shell_open)(const char* target);
};
extern TMenuServices MenuServices;
void ResetMenuServices();

// The shell's first message handler (shell_handler.cpp).
int HandleMenuCommand(platform::HWND window, unsigned id);
int HandleMenuKey(platform::HWND window, platform::UINT vk);
int HandleMenuSysKey(platform::HWND window, platform::WPARAM vk, platform::LPARAM lParam);

// The window's menu (or the detached one); 0 when none.
uint32_t CurrentMenu();
// Loads the chosen template onto the main window and makes the start-up
// adjustments by definition keys.
void InstallMenu();
void RefreshMenu();
void OpenHelpFile();
int SetTopmost(int value);
int GetTopmost();
void LeaveFullScreenCallback();
void EnterFullScreenCallback();
// "Post n": the request, when it may be posted.
void PostRequest(int code);
// The cached definition keys, read on first use (tests forget them).
int MenuDefKey(const char* key);
void ResetMenuShellForTests();
// The menu's services into the engine and the shell's seams: the refresh
// for the interpreter and the game reset, the settings' menu changes, the
// desktop open action.
void InstallMenuServices();

}  // namespace shell
