// The save root: the folder in front of every path the player writes (save
// data, system file, read marks, glyph caches, the debug log). Start-up sets
// it; until then paths are taken from the current directory.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace engine {

// The root as an on-disk folder (as start-up finds it). Empty = none.
void SetSaveRoot(std::string_view disk_folder);
const std::string& GetSaveRoot();

// root + "\\" + path when a root is set, else path unchanged: the text form
// (for messages and logs). Returns its own string (no shared buffer that the
// next call overwrites, no length limit).
std::string MakeSavePath(std::string_view path);

// The on-disk file for a game path (CP932, "\\" separators) under the save
// root, for opening or creating it: its folders are matched without regard
// to case, the last name need not exist. nullopt when a folder is missing
// or a name does not convert.
std::optional<std::string> SavePathOnDisk(std::string_view path);

}  // namespace engine
