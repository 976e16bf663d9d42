#include "engine/debug/save_path.h"

#include "platform/pathmap.h"

namespace engine {

namespace {
std::string g_save_root;
}  // namespace

void SetSaveRoot(std::string_view disk_folder) { g_save_root.assign(disk_folder); }

const std::string& GetSaveRoot() { return g_save_root; }

std::string MakeSavePath(std::string_view path) {
    if (g_save_root.empty()) return std::string(path);
    return g_save_root + "\\" + std::string(path);
}

std::optional<std::string> SavePathOnDisk(std::string_view path) {
    // The root is an on-disk folder used as it is; only the game path below
    // it is mapped (so a root with non-ASCII UTF-8 names is never re-read as
    // CP932).
    return platform::MapPathForCreate(path, g_save_root);
}

}  // namespace engine
