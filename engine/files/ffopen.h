// Named data files: opened through the mounted archives, folders and loose
// files. A name is a plain file name with its extension ("start.kvo"); a
// name with a folder part ("/", "\\", "..") is never found.
//
// Order: a sound name (".wav", ".ogg") is looked for in the mounts first and
// under the base folder last; every other name as a loose file under the base
// folder first, then in the mounts in mount order.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace engine {

// Opens a named data file for reading; the stream starts at the member's
// first byte and ends at its end. mode "rb" (binary) or "rt" (Windows text
// mode: CR LF read as LF, Ctrl-Z ends the text). On the main thread it
// retries behind a Retry/Cancel box until the file opens (Cancel ends the
// program), so it never returns null there; on any other thread it hands the
// box to the main thread and returns null, which callers treat as missing.
FILE* Ffopen(const char* name, const char* mode = "rb");
// The same lookup without the box: null when absent.
FILE* OpenNamedFile(const char* name, const char* mode);
// 1 when the named file can be found, else 0.
int IsNamedFilePresent(const char* name);
int IsImageFilePresent(const char* name);
// The member's size in bytes, or -1 when it cannot be found.
int64_t GetNamedFileSize(const char* name);
// Last-write time of the loose or folder-mounted file in Windows FILETIME
// units (100 ns since 1601); 0 for archive members and absent names.
uint64_t GetNamedFileTime(const char* name);

// Where a named file lives: the on-disk path of the loose file, of the
// folder-mounted file or of the archive, with the member's byte range inside
// it (offset 0 and the file's length for plain files).
struct TNamedFileLocation {
    std::string path;
    uint64_t offset = 0;
    uint64_t size = 0;
    bool in_archive = false;
};
// The on-disk path (see TNamedFileLocation), empty when absent.
std::string FindNamedFile(const char* name);
bool FindNamedFileLocation(const char* name, TNamedFileLocation& out);

}  // namespace engine
