/*
 * Starts a child with fork and exec, gathers its output through a pipe and gives up at a deadline.
 * The child sets up its streams, environment and folder before it becomes the program. Meanwhile
 * the parent alternates between emptying the pipe and asking whether the child has ended, so a
 * talkative child does not stall on a full pipe.
 */
#include "tests/support/run_program.h"

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace testsupport {

std::string BuildFolder() {
    const char* b = std::getenv("SORVEK_BUILD");
    return b ? b : ".";
}

ProgramResult RunProgram(const std::vector<std::string>& args,
                         const std::vector<std::pair<std::string, std::string>>& env, const std::string& folder,
                         int timeout_ms, bool keep_stderr) {
    ProgramResult result;
    int pipefd[2];
    if (pipe(pipefd) != 0) return result;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(pipefd[1], 1);
        if (keep_stderr) {
            dup2(pipefd[1], 2);
        } else {
            int null = open("/dev/null", O_WRONLY);
            if (null >= 0) dup2(null, 2);
        }
        close(pipefd[0]);
        close(pipefd[1]);
        for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
        // _exit skips the exit handlers and stdio buffers copied from the parent; a bad folder
        // gives 126, a failed exec 127.
        if (!folder.empty() && chdir(folder.c_str()) != 0) _exit(126);
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(pipefd[1]);
    // With a blocking pipe the read loop below would wait on a silent child and the deadline would
    // go unchecked.
    fcntl(pipefd[0], F_SETFL, O_NONBLOCK);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    int status = 0;
    bool ended = false;
    char buffer[4096];
    while (true) {
        pollfd p{pipefd[0], POLLIN, 0};
        poll(&p, 1, 20);
        ssize_t n;
        while ((n = read(pipefd[0], buffer, sizeof buffer)) > 0) result.output.append(buffer, static_cast<size_t>(n));
        if (waitpid(pid, &status, WNOHANG) == pid) {
            ended = true;
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
    }
    // Output written between the last read and the child's end is still in the pipe.
    ssize_t n;
    while ((n = read(pipefd[0], buffer, sizeof buffer)) > 0) result.output.append(buffer, static_cast<size_t>(n));
    close(pipefd[0]);
    // After a timeout ended is false, so the code stays -1000 although status holds the SIGKILL; a
    // child that dies of signal 6 gives -6.
    if (ended && WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
    else if (ended && WIFSIGNALED(status)) result.exit_code = -WTERMSIG(status);
    return result;
}

}  // namespace testsupport
