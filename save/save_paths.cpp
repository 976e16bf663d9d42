/*
 * Maps the name of a save file to its place on disk and reads a whole file into memory. Failures
 * come back as return values, and the reader tells an absent file from one it cannot use.
 */
#include "save/save_paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "engine/debug/save_path.h"
#include "engine/files/atomic_file.h"

namespace save {

std::optional<std::string> SaveDataPathOnDisk(std::string_view name, bool create) {
    if (create) {
        auto folder = engine::SavePathOnDisk(kSaveFolder);
        if (!folder || !engine::CreateFolderPath(*folder)) return std::nullopt;
    }
    return engine::SavePathOnDisk(std::string(kSaveFolder) + "\\" + std::string(name));
}

TFileRead ReadWholeFile(const std::string& disk_path, std::vector<uint8_t>& bytes) {
    constexpr off_t kLimit = off_t{1} << 30;
    bytes.clear();
    int fd = open(disk_path.c_str(), O_RDONLY | O_CLOEXEC);
    // A permission error, for one, gives kFailed, so an existing save is not taken for an absent
    // one.
    if (fd < 0) return errno == ENOENT ? TFileRead::kMissing : TFileRead::kFailed;
    struct stat st;
    // fstat asks the open descriptor, so size and type belong to the file being read even if the
    // path is replaced meanwhile.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kLimit) {
        close(fd);
        return TFileRead::kFailed;
    }
    bytes.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (got < bytes.size()) {
        ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    close(fd);
    // A file that changed size under us is read as far as it went.
    bytes.resize(got);
    return TFileRead::kRead;
}

}  // namespace save
