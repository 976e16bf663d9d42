// The hard-disk archive cache: copies of a slow drive's archives in a folder
// on a fixed disk, created, refreshed or deleted right before each archive is
// mounted at start-up. The cache folder is also the archive layer's base
// folder, so the mount then finds the copy first.
#pragma once

#include <string>

namespace engine {

// The cache folder as an on-disk path; empty (the default) switches the
// cache off.
void SetArchiveCacheFolder(const std::string& disk_folder);
const std::string& GetArchiveCacheFolder();
// While set, every refresh deletes the existing copy first, so that all
// copies are made again (after an abnormal end, when the user agreed).
void SetArchiveCacheDiscard(bool discard);

// name: a mount name without extension ("data3"). The source is name + ".arc"
// in the current directory, the copy the same name in the cache folder.
void RefreshArchiveCache(const char* name);

}  // namespace engine
