// The folder table of a mounted folder: every file below it, keyed like an
// archive member so that a folder can stand in for its archive.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/files/archive.h"

namespace engine {

// Two files of a folder mount with one key (".txt" files are not compared).
struct TFolderDuplicate {
    std::string name;          // CP932
    std::string first_folder;  // on-disk folder of the earlier entry
    std::string second_folder;
};

// Scans disk_folder recursively into table (scan order: each folder's entries
// in byte order of their names, a subfolder where it sorts). Skips hidden
// entries (leading "."), the folders "debuginfo", "mdb" and any "*backup*",
// program and link files, names that are not CP932, and symlinked folders
// that lead back into the walk. The bracketed parts of the folder names below
// disk_folder prefix the key: "[ev]/x.png" is found as "evx.png".
void ScanArchiveFolder(const std::string& disk_folder, std::vector<TFolderEntry>& table,
                       std::vector<TFolderDuplicate>& duplicates, void (*after_each_file)());

// The text between "[" and "]" of every bracketed part, in order.
std::string BracketPrefix(std::string_view cp932_folder_name);

}  // namespace engine
