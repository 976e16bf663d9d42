// Named data files: opened through the mounted archives, folders and loose
// files. A name is a plain file name with its extension ("start.kvo").
#pragma once

#include <cstdint>
#include <cstdio>

namespace engine {

// Opens a named data file for reading; the stream starts at the member's
// first byte and ends at its end. Retries behind a Retry/Cancel box on failure
// (Cancel ends the program).
FILE* Ffopen(const char* name);
// 1 when the named file can be found, else 0.
int IsNamedFilePresent(const char* name);
// The member's size in bytes, or -1 when it cannot be found.
int64_t GetNamedFileSize(const char* name);

}  // namespace engine
