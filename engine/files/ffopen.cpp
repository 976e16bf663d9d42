// Temporary named-file access (loose files in the current folder only) until
// the archive layer lands.
#include "engine/files/ffopen.h"

#include <sys/stat.h>

namespace engine {

FILE* Ffopen(const char* name) { return std::fopen(name, "rb"); }

int IsNamedFilePresent(const char* name) {
    struct stat st;
    return stat(name, &st) == 0 ? 1 : 0;
}

int64_t GetNamedFileSize(const char* name) {
    struct stat st;
    return stat(name, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

}  // namespace engine
