#include "engine/vm/object_files.h"

#include <sys/stat.h>

#include <cstdio>

#include "engine/files/ffopen.h"

namespace engine {

namespace {
// No object comes near this; it only keeps a runaway stream from eating memory.
constexpr size_t kMaxObjectFileSize = size_t{1} << 30;
}  // namespace

// The archive layer's GetNamedFileTime and MountArchive replace these two
// bodies when it lands; until then named files are loose files in the current
// folder, as in ffopen.cpp, and there is nothing to mount.
uint64_t ObjectFileTime(const char* name) {
  struct stat st;
  if (stat(name, &st) != 0) return 0;
  // FILETIME-like units (100 ns) keep the value comparable across layers.
  return static_cast<uint64_t>(st.st_mtim.tv_sec) * 10000000u +
         static_cast<uint64_t>(st.st_mtim.tv_nsec) / 100u;
}

void MountScenarioArchives() {}

bool ReadNamedFile(const char* name, std::vector<uint8_t>* bytes) {
  bytes->clear();
  FILE* f = Ffopen(name);
  if (!f) return false;
  uint8_t chunk[65536];
  bool ok = true;
  for (;;) {
    size_t got = std::fread(chunk, 1, sizeof chunk, f);
    bytes->insert(bytes->end(), chunk, chunk + got);
    if (bytes->size() > kMaxObjectFileSize) {
      ok = false;
      break;
    }
    if (got < sizeof chunk) {
      ok = !std::ferror(f);
      break;
    }
  }
  std::fclose(f);
  if (!ok) bytes->clear();
  return ok;
}

}  // namespace engine
