#include "save/game_reset.h"

#include "engine/vm/hooks.h"
#include "engine/vm/run_modes.h"
#include "engine/vm/thread.h"
#include "engine/vm/vm_clock.h"
#include "engine/vm/variables.h"
#include "graphics/pages/page.h"
#include "graphics/screen/dirty.h"
#include "graphics/screen/present.h"

namespace save {

namespace {
void Nothing() {}
constexpr int kGlobalTableCapacity = 1024;
bool GlobalsCreated = false;
}  // namespace

TResetHooks ResetHooks = {Nothing, Nothing};

void ResetGameState() {
    ResetHooks.before_threads();
    graphics::ResetScreenShake();
    engine::ResetRunModes();
    // Pages that are not kept go with the sprites that showed them; the
    // front page keeps a grid of its own.
    graphics::FreeUnkeptPages();
    graphics::FreeUnusedDirtyGrids();
    if (graphics::GetFrontPage() && !graphics::FindDirtyGrid(graphics::GetFrontPage())) graphics::CreateFrontPageGrid(1);
    // Hooks of the last run go; the start-up script's were pinned.
    engine::PurgeHooks();
    engine::ResetVmClock();
    if (!GlobalsCreated) {
        engine::InitVariableTable(engine::GlobalVariables, kGlobalTableCapacity);
        GlobalsCreated = true;
    } else {
        engine::ClearVariableTable(engine::GlobalVariables);
    }
    while (engine::TScriptThread* thread = engine::GetThreadListHead()) engine::DestroyThread(thread);
    engine::SelectThread(engine::CreateScriptThread(0));
    ResetHooks.after_threads();
}

}  // namespace save
