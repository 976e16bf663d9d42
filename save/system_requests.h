// System requests: the menu, the function keys and the close button post a
// numbered request; once per pass the interpreter hands it here, where it
// raises the game's own event or acts in the player (file dialogs, quick
// save and quick load). Script screens shown for a request declare
// themselves with system_menu_enter / system_menu_leave. Also the name
// registry kept in the system file.
#pragma once

#include <cstdint>
#include <string_view>

namespace save {

// Codes 92 to 95 always; the others only while input is not blocked.
void PostSystemRequest(int code);
// False while the menu for this very request is showing; otherwise notes
// that a request came and answers true (asked before each post).
bool CanPostSystemRequest(int code);
// Drops the pending request (a key press or a click).
void ClearSystemRequest();
int GetActiveSystemRequest();
// A snapshot exists and saving is allowed.
bool CanSaveNow();
// The interpreter's two calls per pass, in this order.
void NotifyRequestDuringMenu();
// Nonzero when a load was requested (codes 2 and 5).
int DispatchSystemRequest();

// The events of the requests, by code; 0 for codes that act in the player.
uint32_t SystemRequestEvent(int code);
constexpr uint32_t kRequestDuringMenuEvent = 0x42629f01;

// The quick-save ring's newest index, 0 to 7.
int ReadQuickNum();

// The name registry's key of a name: the CRC-32 of its first 259 bytes cut
// at the first "." and folded (ASCII and full-width letters).
uint32_t NameRegistryKey(std::string_view name);
// 0 registered (or already there); -1 when all 10,000 entries are in use.
int RegisterName(std::string_view name);
bool IsNameRegistered(std::string_view name);

// Services in higher layers: the input block, the movie shown or hidden
// while a system menu is up, and the hit areas the menu parks.
struct TSystemRequestHooks {
    int (*is_input_blocked)() = nullptr;
    void (*hide_movie)() = nullptr;
    void (*show_movie)() = nullptr;
    // Parks the current thread's hit areas (a list still parked is freed).
    void (*park_hit_areas)() = nullptr;
    // Frees what the menu made and gives the parked list back.
    void (*restore_hit_areas)() = nullptr;
};
TSystemRequestHooks& SystemRequestHooks();

// The run-loop and run-mode hooks, and the four commands.
void InstallSystemRequests();
void RegisterSystemRequestCommands();

}  // namespace save
