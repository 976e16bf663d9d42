#include "engine/debug/save_path.h"

#include <filesystem>
#include <system_error>

#include "platform/pathmap.h"
#include "platform/sjis.h"

namespace engine {

namespace {
std::string g_save_root;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

std::string Join(std::string_view folder, std::string_view name) {
    std::string out(folder);
    // A folder that already ends in a separator (a whole character, not the
    // trail byte of one) gets none added.
    const bool ends_with_separator =
        !out.empty() && IsSeparator(out.back()) &&
        platform::FindLastChar(out, out.back()) == out.size() - 1;
    if (!out.empty() && !ends_with_separator) out += '\\';
    out += name;
    return out;
}
}  // namespace

void SetSaveRoot(std::string_view root) { g_save_root.assign(root); }

const std::string& GetSaveRoot() { return g_save_root; }

std::string MakeSavePath(std::string_view path) {
    if (g_save_root.empty()) return std::string(path);
    return g_save_root + "\\" + std::string(path);
}

int CreateFolderPath(std::string_view path) {
    if (path.empty()) return 1;
    // Every prefix that ends before a separator, then the whole path.
    for (size_t i = 0; i <= path.size(); i += i < path.size() ? platform::CharLength(path, i) : 1) {
        if (i < path.size() && !IsSeparator(path[i])) continue;
        const std::string_view prefix = path.substr(0, i);
        if (prefix.empty() || IsSeparator(prefix.back())) continue;  // root "/" or a doubled separator
        const std::optional<std::string> disk = platform::MapPathForCreate(prefix);
        if (!disk) return 1;
        std::error_code ec;
        if (std::filesystem::is_directory(*disk, ec)) continue;
        if (!std::filesystem::create_directory(*disk, ec) || ec) return 1;
        platform::ForgetFolderCache();  // the new folder must be seen by the next level
    }
    return 0;
}

std::string ChooseSaveRoot(std::string_view fast_read_folder, std::string_view current_folder,
                           bool save_to_documents, std::string_view documents,
                           std::string_view inst_folder, std::string_view inst_to) {
    if (!fast_read_folder.empty()) {
        CreateFolderPath(Join(fast_read_folder, "savedata"));
        SetSaveRoot(fast_read_folder);
    } else {
        SetSaveRoot(current_folder);
    }
    if (save_to_documents) {
        const std::string root = Join(Join(documents, inst_folder), inst_to);
        SetSaveRoot(root);
        CreateFolderPath(root);
    }
    return g_save_root;
}

}  // namespace engine
