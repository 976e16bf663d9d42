/*
 * Starts programs with posix_spawn and reports their end on the main thread. SpawnChild checks the
 * path, prepares descriptors and folder, and hands the new pid to a detached thread running Reap,
 * which blocks until that child ends and then queues the callback. ShellOpen builds on SpawnChild,
 * except in headless mode, where it only appends to a log guarded by a mutex. The count of running
 * children is atomic because the waiter threads lower it.
 */
#include "platform/child_process.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/message.h"
#include "platform/platform.h"

extern char** environ;

namespace platform {

namespace {

std::atomic<int> Running{0};
std::mutex LogLock;
std::vector<std::string> OpenLog;

// Only waits for its own pid: other parts may have children of their own.
void Reap(pid_t pid, std::function<void(int)> on_exit) {
    int status = 0;
    // A signal can interrupt the wait before the child has ended, so it is repeated.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    --Running;
    if (!on_exit) return;
    // A child killed by signal 9 reports 128 + 9 = 137.
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
    RunOnMainThread([on_exit = std::move(on_exit), code] { on_exit(code); });
}

}  // namespace

int SpawnChild(const std::vector<std::string>& argv, const std::string& folder, std::function<void(int)> on_exit) {
    if (argv.empty() || argv[0].empty()) return -1;
    // posix_spawn reports a missing or foreign program only through the
    // child's exit status on some systems: check it first, as the caller
    // must know at once.
    if (access(argv[0].c_str(), X_OK) != 0) return -1;
    // posix_spawn wants writable char pointers. They point into this copy, which must not change
    // until the call is done.
    std::vector<std::string> args = argv;
    std::vector<char*> pointers;
    for (auto& a : args) pointers.push_back(a.data());
    pointers.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t pid = -1;
    int result = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0) return -1;
    // Raised before the thread starts, so Reap cannot lower the count first.
    ++Running;
    std::thread(Reap, pid, std::move(on_exit)).detach();
    return pid;
}

bool ShellOpen(const std::string& target) {
    if (IsHeadless()) {
        std::lock_guard lock(LogLock);
        OpenLog.push_back(target);
        return true;
    }
    for (const char* folder : {"/usr/bin/", "/usr/local/bin/", "/bin/"}) {
        std::string program = std::string(folder) + "xdg-open";
        if (access(program.c_str(), X_OK) == 0) return SpawnChild({program, target}, "") > 0;
    }
    return false;
}

std::vector<std::string> ShellOpenLogForTests() {
    std::lock_guard lock(LogLock);
    return OpenLog;
}

void ClearShellOpenLogForTests() {
    std::lock_guard lock(LogLock);
    OpenLog.clear();
}

int RunningChildrenForTests() { return Running.load(); }

}  // namespace platform
