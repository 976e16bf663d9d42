// The clean engine state that every run of the game starts from.
#pragma once

namespace save {

// The reset's steps, in the order they run. Parts of the engine that own a
// step add a hook to it; a step's hooks run in the order added, before the
// part of the step built here (named beside it).
enum TResetStep {
    kResetSystemRequests,  // system-request state and the save switches cleared
    kResetReadMarks,       // the read-mark file, read at the first call in a run
    kResetInput,
    kResetScreenShake,     // then: ResetScreenShake
    kResetRunModes,        // then: ResetRunModes
    kResetAudio,           // skips itself once after KeepAudioOnNextReset
    kResetSprites,         // then: ReleaseAllSprites (pages not kept freed, UpdateFreeze 0)
    kResetHooks,           // then: PurgeHooks
    kResetTextLayer,
    kResetClock,           // then: ResetVmClock
    kResetSystemFile,      // the system file, read at the first call in a run
    kResetGlobals,         // then: game-global variables emptied
    kResetSnapshot,        // the snapshot tables and the backlog
    kResetThreads,         // then: every thread destroyed, a new main thread
    kResetMenu,            // the menu refresh
    kResetStepCount
};

void AddResetHook(TResetStep step, void (*hook)());
// Drops every added hook (tests).
void ClearResetHooks();

// Runs every step: the read-mark file and the system file (read at the
// first call in a run only), screen shake, run modes, pages that are not
// kept, hooks of the last run and the clock reset; game-global variables emptied (the
// table is created on first use); every script thread destroyed and a new
// main thread (id 0) made current with its top frame.
void ResetGameState();
// The next reset is a run's first again: the read-mark and system files are
// read, the snapshot header cleared whole (tests, fuzzing).
void ForgetFirstReset();

}  // namespace save
