#include "shell/instance.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/files/atomic_file.h"
#include "engine/files/crc.h"

namespace shell {

namespace {

int LockFd = -1;

std::string AbsoluteEnv(const char* name) {
    const char* value = std::getenv(name);
    return value && *value == '/' ? value : "";
}

// The user's cache folder, as the XDG rules advise when there is no usable
// runtime folder.
std::string CacheLockFolder() {
    std::string base = AbsoluteEnv("XDG_CACHE_HOME");
    if (base.empty()) {
        std::string home = AbsoluteEnv("HOME");
        base = (home.empty() ? "." : home) + "/.cache";
    }
    return base + "/sorvek";
}

std::string FallBack(const char* why, const std::string& rejected) {
    std::string folder = CacheLockFolder();
    std::fprintf(stderr, "sorvek: %s (%s); the single-instance lock goes in %s\n", why, rejected.c_str(), folder.c_str());
    engine::CreateFolderPath(folder, 0700);
    return folder;
}

// Another local user can make the shared temporary folder's entry first and
// hold a lock there, or plant a symlink: only a real folder of ours that no
// one else may enter will do.
bool IsPrivateFolder(const std::string& folder) {
    struct stat st;
    return lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
           (st.st_mode & 07777) == 0700;
}

}  // namespace

std::string InstanceLockFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime) {
        struct stat st;
        if (stat(runtime, &st) == 0 && S_ISDIR(st.st_mode)) return runtime;
        return FallBack("XDG_RUNTIME_DIR is not a folder", runtime);
    }
    std::string temp = AbsoluteEnv("TMPDIR");
    if (temp.empty()) temp = "/tmp";
    std::string shared = temp + "/sorvek-" + std::to_string(geteuid());
    mkdir(shared.c_str(), 0700);
    if (IsPrivateFolder(shared)) return shared;
    return FallBack("the temporary lock folder is not a private folder of this user", shared);
}

TInstanceLock AcquireInstanceLock(const std::string& title, const std::string& folder) {
    // Any title works: the file is named by the title's hash, not its text.
    char name[64];
    std::snprintf(name, sizeof name, "sorvek-%08x.lock", engine::CalcCrc32(title.c_str()));
    std::string path = (folder.empty() ? InstanceLockFolder() : folder) + "/" + name;
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return TInstanceLock::kFailed;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int err = errno;
        close(fd);
        return err == EWOULDBLOCK ? TInstanceLock::kAlreadyRunning : TInstanceLock::kFailed;
    }
    ReleaseInstanceLock();
    LockFd = fd;
    return TInstanceLock::kAcquired;
}

void ReleaseInstanceLock() {
    if (LockFd >= 0) close(LockFd);
    LockFd = -1;
}

}  // namespace shell
