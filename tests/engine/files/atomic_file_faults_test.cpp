// The atomic writer under faults it cannot prevent: the process killed
// mid-write, a disk that fills up, a folder it may not write. Each leaves
// the old file or the new one, never a mix, and a failure is reported.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/files/atomic_file.h"
#include "tests/support/test_support.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

constexpr size_t kSize = 256 * 1024;

std::string ReadText(const fs::path& p) {
    auto bytes = testsupport::ReadFileBytes(p);
    return std::string(bytes.begin(), bytes.end());
}

// Whole old or whole new: the right length and one byte value throughout.
char WholeFileOf(const fs::path& p) {
    std::string text = ReadText(p);
    if (text.size() != kSize) return 0;
    for (char c : text)
        if (c != text[0]) return 0;
    return text[0];
}

int CountTemporaries(const fs::path& folder, const std::string& target_name) {
    int n = 0;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().rfind(target_name + ".", 0) == 0) ++n;
    return n;
}

// Runs body in a child that reports on a pipe; the parent kills it with
// SIGKILL once `reports` bytes have come.
void KillChildAfter(int reports, void (*body)(const std::string& target, int pipe), const std::string& target) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        body(target, fds[1]);
        for (;;) pause();
    }
    close(fds[1]);
    char byte;
    for (int i = 0; i < reports; ++i) ASSERT_EQ(read(fds[0], &byte, 1), 1) << "the child ended early";
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(fds[0]);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

void Report(int pipe) {
    char byte = 'k';
    if (write(pipe, &byte, 1) != 1) _exit(9);
}

TEST(AtomicFileFaults, KilledAtEachStepLeavesTheOldOrTheNewFile) {
    struct Row {
        const char* name;
        void (*body)(const std::string&, int);
        char expected;
    };
    const Row rows[] = {
        {"after the temporary opened",
         [](const std::string& target, int pipe) {
             static TAtomicFile file;
             BeginAtomicFile(file, target);
             Report(pipe);
         },
         'A'},
        {"half written",
         [](const std::string& target, int pipe) {
             static TAtomicFile file;
             BeginAtomicFile(file, target);
             WriteAtomicFile(file, std::string(kSize / 2, 'B'));
             Report(pipe);
         },
         'A'},
        {"written, not committed",
         [](const std::string& target, int pipe) {
             static TAtomicFile file;
             BeginAtomicFile(file, target);
             WriteAtomicFile(file, std::string(kSize, 'B'));
             Report(pipe);
         },
         'A'},
        {"committed",
         [](const std::string& target, int pipe) {
             WriteFileAtomically(target, std::string(kSize, 'B'));
             Report(pipe);
         },
         'B'},
    };
    for (const Row& row : rows) {
        testsupport::TempDir dir;
        std::string target = (dir / "save.dat").string();
        ASSERT_TRUE(WriteFileAtomically(target, std::string(kSize, 'A')));
        KillChildAfter(1, row.body, target);
        EXPECT_EQ(WholeFileOf(target), row.expected) << row.name;
    }
}

TEST(AtomicFileFaults, KilledAtAnyMomentOfARewriteLoopLeavesAWholeFile) {
    // The kill lands wherever the loop happens to be: in a write, a sync, the
    // rename or between files.
    for (int round = 0; round < 8; ++round) {
        testsupport::TempDir dir;
        std::string target = (dir / "system.kvm").string();
        ASSERT_TRUE(WriteFileAtomically(target, std::string(kSize, 'A')));
        KillChildAfter(
            1 + round % 3,
            [](const std::string& target, int pipe) {
                for (int n = 0;; ++n) {
                    Report(pipe);
                    WriteFileAtomically(target, std::string(kSize, n % 2 ? 'A' : 'B'));
                }
            },
            target);
        char whole = WholeFileOf(target);
        EXPECT_TRUE(whole == 'A' || whole == 'B') << "round " << round;
    }
}

// In a child, so the limit and a changed user stay there; the exit code
// carries the result: 0 = the write failed with the expected report.
int WriteInChild(const std::string& target, void (*prepare)(), const char* error_word) {
    pid_t child = fork();
    if (child == 0) {
        prepare();
        std::string error;
        bool ok = WriteFileAtomically(target, std::string(kSize, 'B'), &error);
        _exit(ok ? 1 : error.find(error_word) == std::string::npos ? 2 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

TEST(AtomicFileFaults, AFullDiskOrAReadOnlyFolderReportsAndKeepsTheOldFile) {
    struct Row {
        const char* name;
        void (*prepare)();
        bool read_only_folder;
        const char* error_word;
    };
    const Row rows[] = {
        // A file-size limit fails the writes as a full disk does (EFBIG in
        // place of ENOSPC), for any user.
        {"full disk",
         [] {
             std::signal(SIGXFSZ, SIG_IGN);
             struct rlimit limit = {4096, 4096};
             setrlimit(RLIMIT_FSIZE, &limit);
         },
         false, "write"},
        // A superuser writes anywhere: the child gives up that right first.
        {"read-only folder",
         [] {
             if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
         },
         true, "create"},
    };
    for (const Row& row : rows) {
        testsupport::TempDir dir;
        fs::path folder = dir / "saves";
        fs::create_directory(folder);
        std::string target = (folder / "sorvek_0001.sav").string();
        ASSERT_TRUE(WriteFileAtomically(target, std::string(kSize, 'A')));
        if (row.read_only_folder) chmod(folder.c_str(), 0555);
        EXPECT_EQ(WriteInChild(target, row.prepare, row.error_word), 0) << row.name;
        chmod(folder.c_str(), 0755);
        EXPECT_EQ(WholeFileOf(target), 'A') << row.name;
        EXPECT_EQ(CountTemporaries(folder, "sorvek_0001.sav"), 0) << row.name;
    }
}

TEST(AtomicFileFaults, OptionsSetTheModeAndMaySkipTheSyncs) {
    testsupport::TempDir dir;
    mode_t mask = umask(022);
    struct Row {
        TAtomicOptions options;
        unsigned mode;
    };
    const Row rows[] = {{{}, 0644}, {{.sync = false, .mode = 0600}, 0600}, {{.sync = true, .mode = 0640}, 0640}};
    for (const Row& row : rows) {
        std::string target = (dir / "registry-user.txt").string();
        ASSERT_TRUE(WriteFileAtomically(target, std::string_view("x"), nullptr, row.options));
        struct stat st;
        ASSERT_EQ(stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, row.mode);
        EXPECT_EQ(ReadText(target), "x");
    }
    umask(mask);
}

}  // namespace
}  // namespace engine
