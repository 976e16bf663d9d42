/*
 * Holds the save layer's shared flags, all 0 at the start, and passes audio saving and restoring
 * to two replaceable functions.
 */
#include "save/save_state.h"

#include <cstring>

#include "save/save_file.h"

namespace save {

int SaveAllowed = 0;
int SnapshotValid = 0;
int SavePointsEnabled = 0;
int JustLoaded = 0;
std::string LoadPath;
int SystemMenuCode = 0;
int RequestDuringMenu = 0;
int PendingSystemRequest = 0;
int ActiveSystemRequest = 0;

namespace {
TSaveAudioState g_save_audio = nullptr;
TRestoreAudioState g_restore_audio = nullptr;
}  // namespace

void SetAudioStateHooks(TSaveAudioState save_state, TRestoreAudioState restore_state) {
    g_save_audio = save_state;
    g_restore_audio = restore_state;
}

void SaveAudioState(uint8_t* block) {
    // Without a hook the block is zeroed, so audio bytes of an earlier snapshot do not stay in it.
    if (g_save_audio) g_save_audio(block);
    else std::memset(block, 0, kSavedAudioStateSize);
}

void RestoreAudioState(const uint8_t* block) {
    if (g_restore_audio) g_restore_audio(block);
}

}  // namespace save
