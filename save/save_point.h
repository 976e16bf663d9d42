// The snapshot a save point takes, the slot numbers and their files, and the
// slot files' titles and dates.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace save {

// Releases every value of the three snapshot tables; their counts become 0.
void ReleaseSnapshot();
// The main thread's state into the snapshot (tables, frames, the header's
// counts, audio block, window flag and backlog), its top frame at the
// save_point call just run. False (and no snapshot) when a frame's code
// belongs to no loaded object.
bool TakeSnapshot();
// Copies a title into the header: at most 511 bytes, cut at a character
// boundary.
void SetSaveTitle(std::string_view title);
// The same into any title field of 512 bytes (zero-filled).
void CutSaveTitle(std::string_view title, char (&field)[512]);

// The game path of a slot: negative or 10001 the last-save file, 0-9999 the
// numbered files, 10000 and above the quick-save ring around QuickNum
// (taken modulo 8, never negative).
std::string SaveSlotPath(int32_t slot);
bool IsLastSaveSlot(int32_t slot);
// The on-disk file of a slot (its folder made with create); nullopt when it
// cannot be mapped.
std::optional<std::string> SlotFileOnDisk(int32_t slot, bool create = false);

// The slot file's title (empty for a missing file or another magic).
std::string ReadSaveTitle(int32_t slot);
// The slot file's last-write time as "yy/mm/dd hh:mm:ss" in local time
// (empty for a missing file or another magic).
std::string ReadSaveDate(int32_t slot);

}  // namespace save
