// Shared state of the archive layer (internal to engine/files).
#pragma once

#include <list>
#include <mutex>
#include <string>

#include "engine/files/archive.h"

namespace engine::files_internal {

struct ArchiveState {
    std::recursive_mutex lock;
    std::list<TArchive> mounts;  // std::list: records keep their address and place
    std::string base_folder;     // on-disk, no trailing "/"; empty: no loose files
    void (*scan_hook)() = nullptr;
};

// Lives for the whole process: the stream thread may still look names up
// while static destructors run.
ArchiveState& State();

}  // namespace engine::files_internal
