// Mounted archives and folders. Every data file of a game is found by name in
// the mounts (in the order their names were first mounted) or as a loose
// file under the base folder.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/files/archive_format.h"

namespace engine {

// One file of a mounted folder. The folder path is shared by the entries of
// one folder.
struct TFolderEntry {
    uint64_t key = 0;                           // CalcCrc64 of the lower-cased bracket prefix + name
    std::string name;                           // CP932, as found
    std::string disk_name;                      // the name on disk (UTF-8)
    std::shared_ptr<const std::string> folder;  // on-disk folder that holds it
    std::shared_ptr<const std::string> prefix;  // CP932 bracket text of the folders below the mount
};

enum TArchiveKind { kFolderMount = 0, kArchiveCrc32 = 1, kArchiveCrc64 = 2 };

struct TArchive {
    std::string container_path;  // on-disk path of the .arc file or of the folder
    std::string mount_name;      // as given to MountArchive ("data", "voice3")
    TArchiveHeader header;       // zero for a folder
    TArchiveIndex index;         // V1/V2: entries, V3: entries64
    std::vector<TFolderEntry> folder_table;  // in scan order
    // (key, position in folder_table) sorted by key then position, so a key
    // lookup visits equal keys in scan order without a linear scan.
    std::vector<std::pair<uint64_t, uint32_t>> folder_keys;
    int parameter = 0;  // 0 script and picture data, 1 "stream" and "voice"
    int kind = kFolderMount;
    bool loaded = false;  // an index or a table is present
};

// -1 nothing found, 0 a folder with at least one file, 1 a V1/V2 archive,
// 2 a V3 archive. A damaged archive shows the error box and ends the program
// with code -1. A mount name must be a plain name.
int MountArchive(const char* name, int parameter);
// Empties the mount of that name (it keeps its place for a later mount);
// false when no mount has that name.
bool CloseArchive(const char* name);
// Drops every mount (tests; the player keeps its mounts for the whole run).
void ResetArchives();

// The folder that loose files are looked up in. SetArchiveBaseDir takes a
// game path (CP932, resolved without regard to case); SetArchiveBaseDirOnDisk
// an on-disk path as it is. Empty: no loose file is looked up.
void SetArchiveBaseDir(const char* folder);
void SetArchiveBaseDirOnDisk(const std::string& disk_folder);
std::string GetArchiveBaseDirOnDisk();

// Called after every file of a folder scan, on the thread that mounts (the
// shell pumps its window messages there). No archive lock is held then.
void SetArchiveScanHook(void (*hook)());

// Release mode: -2 undecided, 0 development, 1 release. SetReleaseMode takes
// -2 (start over) or a MountArchive result: 0 (a folder) selects development,
// 2 (a current-version archive) selects release, -1 and 1 change nothing.
void SetReleaseMode(int result);
int GetReleaseMode();

// The archive layer's lock: recursive for its owner thread. Taken around
// every mount, close, lookup, size and time query; never held while a box
// is shown or a folder is scanned.
std::recursive_mutex& ArchiveLock();
// The mounts in search order; read only under ArchiveLock.
const std::list<TArchive>& ArchiveList();

}  // namespace engine
