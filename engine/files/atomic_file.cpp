/*
 * Replaces a file as a whole: the data goes into a temporary file beside the target, which is
 * renamed over it only after every step before has succeeded. A TAtomicFile carries the
 * descriptor, the temporary name and the first error from BeginAtomicFile through any number of
 * WriteAtomicFile calls to CommitAtomicFile. Until the rename the old target stays untouched, and
 * aborting or destroying the object removes the temporary file. WriteFileAtomically runs the whole
 * sequence for data already in memory. The target's folder must exist beforehand; CreateFolderPath
 * can make it.
 */
#include "engine/files/atomic_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace engine {

namespace {

// "/x/a" gives "/x", "/a" gives "/" and a bare "a" gives ".".
std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Reads errno, so it must directly follow the call that failed. The first error is kept; later
// ones are mostly its consequences.
void Fail(TAtomicFile& file, const char* what) {
    if (!file.failed) file.error = std::string(what) + ": " + std::strerror(errno);
    file.failed = true;
}

// The rename changes the folder, not the file, so the folder needs its own fsync for the new name
// to survive a power loss.
bool SyncFolder(const std::string& folder) {
    int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return false;
    bool ok = fsync(dir) == 0 || errno == EINVAL;  // some file systems cannot sync a folder
    close(dir);
    return ok;
}

bool IsFolder(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

TAtomicFile::TAtomicFile(TAtomicFile&& other) noexcept
    : fd(std::exchange(other.fd, -1)),
      target(std::move(other.target)),
      temp(std::move(other.temp)),
      failed(other.failed),
      sync(other.sync),
      error(std::move(other.error)) {}

TAtomicFile& TAtomicFile::operator=(TAtomicFile&& other) noexcept {
    if (this != &other) {
        // The file this object still had open is discarded first, or its descriptor and temporary
        // file would be left behind. The self-assignment test keeps this from destroying the
        // object's own work.
        AbortAtomicFile(*this);
        fd = std::exchange(other.fd, -1);
        target = std::move(other.target);
        temp = std::move(other.temp);
        failed = other.failed;
        sync = other.sync;
        error = std::move(other.error);
    }
    return *this;
}

TAtomicFile::~TAtomicFile() { AbortAtomicFile(*this); }

bool BeginAtomicFile(TAtomicFile& file, const std::string& target, TAtomicOptions options) {
    AbortAtomicFile(file);
    file.target = target;
    file.failed = false;
    file.sync = options.sync;
    file.error.clear();
    // mkstemp gives a name nobody else has, in the target's own folder so
    // that the rename never crosses a file system.
    file.temp = target + ".XXXXXX";
    // mkostemp replaces the six X characters in place, so temp holds the real name afterwards.
    file.fd = mkostemp(file.temp.data(), O_CLOEXEC);
    if (file.fd < 0) {
        Fail(file, "create");
        // Nothing was created, so no name may remain for AbortAtomicFile to unlink.
        file.temp.clear();
        return false;
    }
    // mkstemp makes the file 0600; the user's files get the usual mode.
    mode_t mask = umask(0);
    // The mask can only be read by setting it, hence the second call that puts it back. Mode 0666
    // with mask 022 gives 0644.
    umask(mask);
    fchmod(file.fd, static_cast<mode_t>(options.mode) & ~mask);
    return true;
}

bool WriteAtomicFile(TAtomicFile& file, const void* data, size_t size) {
    if (file.fd < 0 || file.failed) return false;
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t wrote = write(file.fd, p, size);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            // A write of zero bytes sets no errno, so one is supplied for the error text.
            if (wrote == 0) errno = ENOSPC;
            Fail(file, "write");
            return false;
        }
        p += wrote;
        size -= static_cast<size_t>(wrote);
    }
    return true;
}

bool CommitAtomicFile(TAtomicFile& file) {
    if (file.fd < 0) {
        // After a failed begin the original error is kept. "not open" is for an object never
        // begun, already committed or aborted.
        if (!file.failed) {
            file.failed = true;
            file.error = "not open";
        }
        return false;
    }
    // The data must reach the disk before the rename; otherwise a crash could leave the target's
    // name on incomplete contents.
    if (!file.failed && file.sync && fsync(file.fd) != 0) Fail(file, "sync");
    // The descriptor is given up before close, so a failing close is not repeated by
    // AbortAtomicFile on a number that may already belong to another file.
    int fd = std::exchange(file.fd, -1);
    if (close(fd) != 0) Fail(file, "close");
    if (!file.failed && rename(file.temp.c_str(), file.target.c_str()) != 0) Fail(file, "rename");
    if (file.failed) {
        unlink(file.temp.c_str());
        file.temp.clear();
        return false;
    }
    file.temp.clear();
    // From here on the target already has the new contents; false means only that the rename is
    // not known to have reached the disk.
    if (file.sync && !SyncFolder(FolderOf(file.target))) {
        Fail(file, "sync folder");
        return false;
    }
    return true;
}

// Can be called repeatedly. It leaves failed and error alone, so the reason can still be read
// afterwards.
void AbortAtomicFile(TAtomicFile& file) {
    if (file.fd >= 0) {
        close(file.fd);
        file.fd = -1;
    }
    if (!file.temp.empty()) {
        unlink(file.temp.c_str());
        file.temp.clear();
    }
}

bool WriteFileAtomically(const std::string& target, std::span<const uint8_t> data, std::string* error,
                         TAtomicOptions options) {
    TAtomicFile file;
    bool ok = BeginAtomicFile(file, target, options) && WriteAtomicFile(file, data.data(), data.size()) &&
              CommitAtomicFile(file);
    // Copied before the destructor of file runs; on success the caller's string is not touched.
    if (!ok && error) *error = file.error;
    return ok;
}

bool WriteFileAtomically(const std::string& target, std::string_view data, std::string* error,
                         TAtomicOptions options) {
    return WriteFileAtomically(
        target, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(data.data()), data.size()), error, options);
}

bool CreateFolderPath(const std::string& path, unsigned mode) {
    if (path.empty()) return false;
    // Starts at 1 so that a leading "/" is not taken as a folder to make. "a/b//c" creates "a",
    // "a/b" and then "a/b//c".
    for (size_t pos = 1; pos <= path.size(); ++pos) {
        if (pos != path.size() && path[pos] != '/') continue;
        if (path[pos - 1] == '/') continue;  // doubled separators
        std::string part = path.substr(0, pos);
        // EEXIST also covers a regular file in the way; the next mkdir or the final check catches
        // that. Other errors are accepted when the folder is already there.
        if (mkdir(part.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST && !IsFolder(part)) return false;
    }
    return IsFolder(path);
}

}  // namespace engine
