// What the object loader asks of the named-file layer beyond ffopen.h.
#pragma once

#include <cstdint>
#include <vector>

namespace engine {

// Last-write time of a loose or folder-mounted file; 0 for archive members
// and missing files.
uint64_t ObjectFileTime(const char* name);
// Mounts "scenario", then "scenario9" down to "scenario1".
void MountScenarioArchives();
// Reads the whole named file through Ffopen; false when it cannot be opened
// or read.
bool ReadNamedFile(const char* name, std::vector<uint8_t>* bytes);

}  // namespace engine
