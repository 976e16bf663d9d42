// Game paths to file-system paths. Games name files with Windows paths in
// code page 932 and expect the file system to ignore letter case; the disk
// holds UTF-8 names in any case. Each component is matched without regard to
// ASCII case against its folder's listing (cached per folder).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Splits on "\\" and "/" at character boundaries (a trail byte 0x5C is part
// of its character). A leading separator makes the path absolute (from "/");
// otherwise it starts at disk_base, an on-disk path used as it is (empty:
// the current directory). "." components are dropped, ".." is passed on.
// Returns the on-disk path of an existing file or folder, or nullopt when a
// component is missing or does not convert to UTF-8, or for drive letters.
std::optional<std::string> ResolvePath(std::string_view cp932_path, std::string_view disk_base = {});

// Like ResolvePath, but the last component need not exist: its folders are
// resolved and the last name is matched when present, else converted as it
// is (for files about to be created).
std::optional<std::string> MapPathForCreate(std::string_view cp932_path, std::string_view disk_base = {});

// True for a name that has no folder part: not empty, not "." or "..", and
// without "/" or "\\" (walking whole characters).
bool IsPlainFileName(std::string_view cp932_name);

// The name without its folders and its extension: after the last "\\" or
// "/", before the last "." after it, walking whole characters (0x5C is also a
// trail byte). "dir\\extra.arc" gives "extra".
std::string FileStem(std::string_view cp932_name);

// Resolves a plain file name inside an on-disk folder; nullopt when the name
// is not plain, does not convert, or no entry matches.
std::optional<std::string> ResolvePlainName(std::string_view disk_folder, std::string_view cp932_name);

// Matches one component (already UTF-8) in an on-disk folder: the exact name
// when it exists, else the first entry (in byte order) equal without regard
// to ASCII case. Returns the entry's name.
std::optional<std::string> MatchFolderEntry(std::string_view disk_folder, std::string_view utf8_name);

// Drops every cached folder listing (tests, or after the player itself
// renamed files behind the cache's back).
void ForgetFolderCache();

}  // namespace platform
