// The files of the save layer live in "savedata" under the save root. Game
// paths are mapped to the disk without regard to case (a "SaveData" folder
// copied from Windows is used); the save layer then carries on-disk paths.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace save {

inline constexpr char kSaveFolder[] = "savedata";
inline constexpr char kSystemFileName[] = "sorvek_system.kvm";
inline constexpr char kReadMarkFileName[] = "sorvek_readmark.kvm";

// The on-disk path of "savedata\<name>" (CP932); with create, the folder is
// made first when it is missing. nullopt when the path cannot be mapped or
// the folder cannot be made.
std::optional<std::string> SaveDataPathOnDisk(std::string_view name, bool create);

enum class TFileRead { kRead, kMissing, kFailed };
// The whole file (at most 1 GiB; a larger one fails).
TFileRead ReadWholeFile(const std::string& disk_path, std::vector<uint8_t>& bytes);

}  // namespace save
