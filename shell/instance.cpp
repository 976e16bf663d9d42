#include "shell/instance.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/files/crc.h"

namespace shell {

namespace {

int LockFd = -1;

std::string RuntimeFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime) return runtime;
    std::string fallback = "/tmp/sorvek-" + std::to_string(getuid());
    mkdir(fallback.c_str(), 0700);
    return fallback;
}

}  // namespace

TInstanceLock AcquireInstanceLock(const std::string& title, const std::string& folder) {
    // Any title works: the file is named by the title's hash, not its text.
    char name[64];
    std::snprintf(name, sizeof name, "sorvek-%08x.lock", engine::CalcCrc32(title.c_str()));
    std::string path = (folder.empty() ? RuntimeFolder() : folder) + "/" + name;
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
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
