/*
 * Gives the object loader its file access: time stamps, mounting of the scenario archives, and
 * reading a whole named file into memory.
 */
#include "engine/vm/object_files.h"

#include <cstdio>
#include <string>

#include "engine/files/archive.h"
#include "engine/files/ffopen.h"

namespace engine {

namespace {
// No object comes near this; it only keeps a runaway stream from eating memory.
constexpr size_t kMaxObjectFileSize = size_t{1} << 30;
}  // namespace

uint64_t ObjectFileTime(const char* name) { return GetNamedFileTime(name); }

void MountScenarioArchives() {
  MountArchive("scenario", 0);
  for (int i = 9; i >= 1; --i) MountArchive(("scenario" + std::to_string(i)).c_str(), 0);
}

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
    // A short read means the end or an error, and ferror tells which. A file of exactly 65536
    // bytes needs a second read that gets 0.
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
