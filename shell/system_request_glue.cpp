// The shell's side of the system requests: the close button and the menu
// post through the save layer's test, the input layer drops and lets
// through requests, a system menu parks the current thread's hit areas,
// and the menu's save items and capture command reach their owners.
#include "shell/system_request_glue.h"

#include "engine/vm/thread.h"
#include "graphics/screen/capture.h"
#include "save/game_reset.h"
#include "save/slot_hooks.h"
#include "save/system_requests.h"
#include "shell/hit_areas.h"
#include "shell/input_state.h"
#include "shell/menu_shell.h"
#include "shell/shell_seams.h"

namespace shell {

namespace {

THitAreaList* ParkedHitAreas = nullptr;

// A list still parked when another menu parks, or at a load or a reset,
// is freed, never leaked.
void FreeParked() {
    delete ParkedHitAreas;
    ParkedHitAreas = nullptr;
}

}  // namespace

void InstallSystemRequestServices() {
    save::InstallSystemRequests();
    save::RegisterSystemRequestCommands();
    // "Post n": the test first, so a second close while the exit screen
    // shows is not queued behind it.
    ShellServices.post_system_request = [](int code) {
        if (save::CanPostSystemRequest(code)) save::PostSystemRequest(code);
    };
    InputHooks.clear_system_request = save::ClearSystemRequest;
    InputHooks.is_system_request_active = [] { return save::GetActiveSystemRequest() != 0 ? 1 : 0; };
    save::TSystemRequestHooks& hooks = save::SystemRequestHooks();
    hooks.is_input_blocked = IsInputBlocked;
    hooks.park_hit_areas = [] {
        FreeParked();
        ParkedHitAreas = TakeHitAreas(engine::CurrentThread());
    };
    hooks.restore_hit_areas = [] {
        GiveBackHitAreas(engine::CurrentThread(), ParkedHitAreas);
        ParkedHitAreas = nullptr;
    };
    save::SlotHooks().free_parked_hit_areas = FreeParked;
    // The menu greys its save items and lets input through by the same tests.
    MenuServices.can_save_now = [] { return save::CanSaveNow() ? 1 : 0; };
    MenuServices.active_system_request = save::GetActiveSystemRequest;
    MenuServices.capture_screen = [] { graphics::CaptureScreen(); };
    save::AddResetHook(save::kResetSystemRequests, FreeParked);
}

}  // namespace shell
