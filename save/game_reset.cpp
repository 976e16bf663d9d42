#include "save/game_reset.h"

#include <cstring>
#include <vector>

#include "engine/vm/hooks.h"
#include "engine/vm/run_modes.h"
#include "engine/vm/thread.h"
#include "engine/vm/vm_clock.h"
#include "engine/vm/variables.h"
#include "graphics/screen/present.h"
#include "graphics/sprites/sprite.h"
#include "graphics/text/backlog_buffer.h"
#include "save/readmark_file.h"
#include "save/save_file.h"
#include "save/save_state.h"
#include "save/system_file.h"

namespace save {

namespace {

constexpr int kGlobalTableCapacity = 1024;
bool GlobalsCreated = false;
// Filled at start-up, before the first reset.
std::vector<void (*)()> StepHooks[kResetStepCount];

void RunHooks(TResetStep step) {
    for (void (*hook)() : StepHooks[step]) hook();
}

// The sprites that are not permanent go, and with them the pages that are
// not kept; the front page keeps a grid of its own, and a run that ended
// under a screen lock does not leave the next one frozen.
void ReleaseSprites() { graphics::ReleaseAllSprites(); }

void ResetGlobals() {
    if (!GlobalsCreated) {
        engine::InitVariableTable(engine::GlobalVariables, kGlobalTableCapacity);
        GlobalsCreated = true;
    } else {
        engine::ClearVariableTable(engine::GlobalVariables);
    }
}

// No request is pending or handled, and nothing may be saved until the
// script allows it again.
void ClearRequests() {
    SystemMenuCode = RequestDuringMenu = PendingSystemRequest = ActiveSystemRequest = 0;
    SaveAllowed = SnapshotValid = SavePointsEnabled = 0;
}

bool SnapshotCreated = false;

// The snapshot tables are emptied with both copies of the backlog; at the
// first call the header is cleared whole and gets its magic.
void ResetSnapshot() {
    if (!SnapshotCreated) {
        SaveHeader = {};
        std::memcpy(SaveHeader.magic, kSaveFileMagic, sizeof kSaveFileMagic);
        for (engine::TVariableTable& t : SnapshotTables) engine::InitVariableTable(t, kGlobalTableCapacity);
        SnapshotCreated = true;
        return;
    }
    for (engine::TVariableTable& t : SnapshotTables) engine::ClearVariableTable(t);
    std::memset(SaveHeader.backlog, 0, sizeof SaveHeader.backlog);
    std::memset(graphics::GetBacklogBuffer(), 0, graphics::kBacklogBufferBytes);
}

void NewMainThread() {
    while (engine::TScriptThread* thread = engine::GetThreadListHead()) engine::DestroyThread(thread);
    engine::SelectThread(engine::CreateScriptThread(0));
}

void Nothing() {}

// What this file builds of each step, beside the step's hooks.
void (*const kBuiltPart[kResetStepCount])() = {
    ClearRequests,              // kResetSystemRequests
    LoadReadMarkFile,           // kResetReadMarks: reads at the first call only
    Nothing,                    // kResetInput
    graphics::ResetScreenShake, // kResetScreenShake
    engine::ResetRunModes,      // kResetRunModes
    Nothing,                    // kResetAudio
    ReleaseSprites,             // kResetSprites
    engine::PurgeHooks,         // kResetHooks: the start-up script's were pinned
    Nothing,                    // kResetTextLayer
    engine::ResetVmClock,       // kResetClock
    ReadSystemFile,             // kResetSystemFile: reads at the first call only
    ResetGlobals,               // kResetGlobals
    ResetSnapshot,              // kResetSnapshot
    NewMainThread,              // kResetThreads
    Nothing,                    // kResetMenu
};

}  // namespace

void AddResetHook(TResetStep step, void (*hook)()) {
    if (step < 0 || step >= kResetStepCount || !hook) return;
    // An installer that runs again (a second start in one process) adds nothing.
    for (void (*added)() : StepHooks[step])
        if (added == hook) return;
    StepHooks[step].push_back(hook);
}

void ClearResetHooks() {
    for (auto& hooks : StepHooks) hooks.clear();
}

void ForgetFirstReset() {
    SnapshotCreated = false;
    ForgetReadMarkFileRead();
    ForgetSystemFileRead();
    engine::FreeVariableTable(engine::PersistentVariables);
}

void ResetGameState() {
    for (int step = 0; step < kResetStepCount; ++step) {
        RunHooks(static_cast<TResetStep>(step));
        kBuiltPart[step]();
    }
}

}  // namespace save
