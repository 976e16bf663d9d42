// The save layer's switches and the state a load request leaves: plain
// globals, read and set by the save, load and system-request commands.
#pragma once

#include <cstdint>
#include <string>

namespace save {

// Saving is allowed; a snapshot exists; save points take snapshots. The
// menu greys its save items unless a snapshot exists and saving is allowed.
extern int SaveAllowed;
extern int SnapshotValid;
extern int SavePointsEnabled;
// Set by a load request, cleared when a load fails or a save is made.
extern int JustLoaded;
// The on-disk path of the save file the next load reads.
extern std::string LoadPath;

// System-request state: the system menu being handled, a request raised
// while it was open, the request waiting and the one being handled.
extern int SystemMenuCode;
extern int RequestDuringMenu;
extern int PendingSystemRequest;
extern int ActiveSystemRequest;

// The audio layer's part of a save: it fills the header's 1,776-byte block
// at a save point and restarts the sound from it after a load. Until the
// audio layer registers, a snapshot holds zeros and a load restarts nothing.
using TSaveAudioState = void (*)(uint8_t* block);
using TRestoreAudioState = void (*)(const uint8_t* block);
void SetAudioStateHooks(TSaveAudioState save_state, TRestoreAudioState restore_state);
void SaveAudioState(uint8_t* block);
void RestoreAudioState(const uint8_t* block);

}  // namespace save
