/*
 * Holds an exclusive lock on a file chosen by the title's hash, so that a second start with the
 * same title learns that a copy is already running.
 */
#include "shell/instance.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/files/crc.h"
#include "engine/files/runtime_folder.h"

namespace shell {

namespace {

int LockFd = -1;

}  // namespace

std::string InstanceLockFolder() { return engine::UserRuntimeFolder("the single-instance lock"); }

TInstanceLock AcquireInstanceLock(const std::string& title, const std::string& folder) {
    // Any title works: the file is named by the title's hash, not its text.
    char name[64];
    std::snprintf(name, sizeof name, "sorvek-%08x.lock", engine::CalcCrc32(title.c_str()));
    std::string path = (folder.empty() ? InstanceLockFolder() : folder) + "/" + name;
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return TInstanceLock::kFailed;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved before close, which may change errno.
        int err = errno;
        close(fd);
        return err == EWOULDBLOCK ? TInstanceLock::kAlreadyRunning : TInstanceLock::kFailed;
    }
    // The old lock goes once the new one is held, so a failed attempt loses nothing.
    ReleaseInstanceLock();
    LockFd = fd;
    return TInstanceLock::kAcquired;
}

void ReleaseInstanceLock() {
    // Closing the descriptor drops the flock; the file itself stays.
    if (LockFd >= 0) close(LockFd);
    LockFd = -1;
}

}  // namespace shell
