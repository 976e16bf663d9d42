// The shell's own dialogs: the about box (in development mode also the
// debug switches, the watch list and the editor command), the user-support
// box and the screen options. All centre themselves over their owner and
// take a right click as Cancel.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win32_types.h"

namespace shell {

intptr_t AboutDialogProc(platform::HWND dialog, platform::UINT message, platform::WPARAM wParam,
                         platform::LPARAM lParam);
intptr_t UserSupportDialogProc(platform::HWND dialog, platform::UINT message, platform::WPARAM wParam,
                               platform::LPARAM lParam);
intptr_t ScreenOptionDialogProc(platform::HWND dialog, platform::UINT message, platform::WPARAM wParam,
                                platform::LPARAM lParam);

// The menu's entries: the template by name ("ABOUTDIALOG" or
// "ABOUTDIALOG_DEBUG"), the support box, the screen options (the template
// with the reduction buttons for a picture 1280 wide or more).
void ShowAboutDialog(platform::HWND owner, const char* templateName);
void ShowUserSupportDialog(platform::HWND owner);
void ShowScreenOptionDialog(platform::HWND owner);

// The counters the about box shows with Ctrl held; the graphics and the
// interpreter answer them (tests put their own in).
struct TAboutCounters {
    int (*sprites)();
    int (*pages)();
    int (*image_cache_entries)();
    int (*dirty_grids)();
    int64_t (*image_cache_budget)();
    int (*image_cache_hit_rate)();
    int (*threads)();
};
extern TAboutCounters AboutCounters;
void ResetAboutCounters();

// Text 1007 of the about box (CP932): the engine's own lines with the
// counters when Ctrl is held, else the definition's name, version and
// copyright.
std::string AboutText(bool ctrlHeld);

// The three into the menu's services.
void InstallShellDialogs();

}  // namespace shell
