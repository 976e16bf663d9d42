// Where the single-instance lock goes: the runtime folder when there is
// one, a private folder under the temporary folder, else the user's cache
// folder; and a second copy is refused wherever the lock went.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/vm/command_index.h"
#include "shell/instance.h"
#include "tests/support/run_program.h"
#include "tests/support/test_support.h"
#include "tools/kvoasm/kvoasm.h"

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;

// Sets or clears variables for one scope.
struct Env {
    // A variable set twice is remembered twice, the second time with the test's own value, so the
    // order of the entries matters when they are put back.
    std::vector<std::pair<std::string, std::string>> saved;
    std::vector<std::string> unset_before;
    void Set(const char* name, const std::string& value) {
        Remember(name);
        setenv(name, value.c_str(), 1);
    }
    void Clear(const char* name) {
        Remember(name);
        unsetenv(name);
    }
    void Remember(const char* name) {
        const char* old = std::getenv(name);
        if (old) saved.emplace_back(name, old);
        else unset_before.push_back(name);
    }
    ~Env() {
        // Goes backwards, so that the oldest value of a variable is written last and wins. The
        // variables that did not exist come after this loop: one that was set twice also has an
        // entry in saved, which must not survive.
        for (auto it = saved.rbegin(); it != saved.rend(); ++it) setenv(it->first.c_str(), it->second.c_str(), 1);
        for (const auto& name : unset_before) unsetenv(name.c_str());
    }
};

// States of the shared folder before the start. Only kOurs and kAbsent let the lock go there; each
// of the others must send it elsewhere.
enum Shared { kAbsent, kOurs, kWideOpen, kSymlink, kOtherOwner, kAFile };

struct Row {
    const char* name;
    // With both flags false the variable is cleared, so a value from the surrounding session
    // cannot leak into the row.
    bool runtime_set;      // XDG_RUNTIME_DIR names a folder
    bool runtime_missing;  // XDG_RUNTIME_DIR names a folder that does not exist
    Shared shared;         // the state of $TMPDIR/sorvek-<uid> before the start
    const char* lands;     // "runtime", "shared" or "cache"
};

// The first row has an unusable shared folder and still lands in the runtime folder, which shows
// that the runtime folder is preferred. In the second row the shared folder would do, but a
// runtime folder that is named and missing leads straight to the cache.
const Row kRows[] = {
    {"runtime folder", true, false, kWideOpen, "runtime"},
    {"runtime folder missing", false, true, kOurs, "cache"},
    {"no runtime folder, fresh temporary folder", false, false, kAbsent, "shared"},
    {"no runtime folder, our private folder", false, false, kOurs, "shared"},
    {"temporary folder of mode 0777", false, false, kWideOpen, "cache"},
    {"temporary folder is a symlink to a folder of ours", false, false, kSymlink, "cache"},
    {"temporary folder made by another user", false, false, kOtherOwner, "cache"},
    {"a file in the temporary folder's place", false, false, kAFile, "cache"},
};

// One prepared set of folders with the environment that points to them. env is the last member and
// so is destroyed first: the variables are back before the folders they name go away.
struct Place {
    TempDir runtime, temp, cache, elsewhere;
    std::string shared;
    Env env;
    // False when the row cannot be made here (another owner needs root).
    bool Make(const Row& row) {
        // The name carries the effective user id, the same id that would own a folder made here.
        shared = (temp / ("sorvek-" + std::to_string(geteuid()))).string();
        if (row.runtime_set) env.Set("XDG_RUNTIME_DIR", runtime.path.string());
        else if (row.runtime_missing) env.Set("XDG_RUNTIME_DIR", (runtime / "gone").string());
        else env.Clear("XDG_RUNTIME_DIR");
        env.Set("TMPDIR", temp.path.string());
        env.Set("XDG_CACHE_HOME", cache.path.string());
        switch (row.shared) {
        case kAbsent: break;
        case kOurs: mkdir(shared.c_str(), 0700); break;
        case kWideOpen:
            mkdir(shared.c_str(), 0700);
            // mkdir's mode is cut by the umask, with 022 for example from 0777 to 0755; chmod is
            // not, so the folder is really open to everyone.
            chmod(shared.c_str(), 0777);
            break;
        case kSymlink:
            // The target is our own folder with mode 0700, so the link itself is the one thing
            // left to refuse. A check that followed the link would find a private folder.
            chmod(elsewhere.path.c_str(), 0700);
            fs::create_directory_symlink(elsewhere.path, shared);
            break;
        case kOtherOwner:
            // Only root can give a folder to another user. The caller leaves the row out on false
            // rather than fail.
            if (geteuid() != 0) return false;
            mkdir(shared.c_str(), 0700);
            if (chown(shared.c_str(), 65534, 65534) != 0) return false;
            break;
        case kAFile: testsupport::WriteFileText(shared, "x"); break;
        }
        return true;
    }
    std::string Expected(const Row& row) const {
        std::string lands = row.lands;
        if (lands == "runtime") return runtime.path.string();
        if (lands == "shared") return shared;
        // The cache variable names the parent; the lock goes into a folder of its own below it.
        return (cache / "sorvek").string();
    }
};

TEST(InstanceLock, TheFolderIsPrivateOrTheCacheFolder) {
    for (const Row& row : kRows) {
        // Made anew for each row, so neither folders nor variables carry over, even when the row
        // is left out by the continue below.
        Place place;
        if (!place.Make(row)) {
            std::printf("row \"%s\" needs root here; left out\n", row.name);
            continue;
        }
        testing::internal::CaptureStderr();
        std::string folder = shell::InstanceLockFolder();
        std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(folder, place.Expected(row)) << row.name;
        bool fell_back = std::string(row.lands) == "cache";
        // The message has to name the folder exactly when the cache was used. In the other rows
        // the path must not turn up in the error output, so the check works in both directions.
        EXPECT_EQ(said.find(place.Expected(row)) != std::string::npos, fell_back) << row.name << ": " << said;
        if (fell_back) {
            struct stat st;
            ASSERT_EQ(stat(folder.c_str(), &st), 0) << row.name;
            // The cache folder must come out closed to group and others, whatever the umask was.
            EXPECT_EQ(st.st_mode & 0777, 0700u) << row.name;
        }
        // The lock is taken there, and a second copy is refused.
        testing::internal::CaptureStderr();
        EXPECT_EQ(shell::AcquireInstanceLock("LockTest"), shell::TInstanceLock::kAcquired) << row.name;
        // The second attempt comes from the same process, and it is refused too. The lock must
        // therefore conflict with itself within one process, not only between two.
        EXPECT_EQ(shell::AcquireInstanceLock("LockTest"), shell::TInstanceLock::kAlreadyRunning) << row.name;
        testing::internal::GetCapturedStderr();
        shell::ReleaseInstanceLock();
        bool found = false;
        // The listing comes after the release, so the lock file is expected to stay behind when
        // the lock is given up.
        for (const auto& e : fs::directory_iterator(folder))
            found = found || e.path().filename().string().rfind("sorvek-", 0) == 0;
        EXPECT_TRUE(found) << row.name << ": no lock file in " << folder;
        // An empty target proves that no lock file was written through the link.
        if (row.shared == kSymlink) EXPECT_TRUE(fs::is_empty(place.elsewhere.path)) << "the symlink was followed";
    }
}

TEST(InstanceLock, ASymlinkInThePlaceOfTheLockFileIsNotFollowed) {
    TempDir folder, elsewhere;
    fs::path target = elsewhere / "victim";
    // The lock file's name comes from the title's hash: take it from a
    // first run, then plant the symlink in its place.
    ASSERT_EQ(shell::AcquireInstanceLock("LockTest", folder.path.string()), shell::TInstanceLock::kAcquired);
    shell::ReleaseInstanceLock();
    // The folder held nothing before the first run, so its first entry is the lock file.
    fs::path lock = fs::directory_iterator(folder.path)->path();
    fs::remove(lock);
    // The link points to a name that does not exist. Opening it with creation and following it
    // would make the file there, which the last check would see.
    fs::create_symlink(target, lock);
    // The answer has to be a failure and not kAlreadyRunning, since no other copy holds the lock.
    EXPECT_EQ(shell::AcquireInstanceLock("LockTest", folder.path.string()), shell::TInstanceLock::kFailed);
    EXPECT_FALSE(fs::exists(target));
}

// The real program with a temporary lock folder that anyone can enter: it
// says where the lock went, starts, and a second copy is still refused.
TEST(InstanceLock, TheGameStartsWithAnUnsafeTemporaryFolder) {
    TempDir game, config, temp, cache;
    testsupport::WriteFileText(game / "sorvek.env", "TITLEBAR LockStart\nREG_GLOBAL LOCK_START\nREG_LOCAL RUN\n[EOF]\n");
    kvoasm::Options options;
    // The assembler turns command names such as system_end into ids through the engine's own
    // table, so the script needs no fixed numbers.
    options.builtin_id = engine::FindCommandIdByName;
    auto kvo = kvoasm::Assemble(
        ".func \"$init@GLOBAL\" init\n.entry main\ninit:\n builtin.pop system_end 0\n ret\nmain:\n ret\n", options);
    ASSERT_TRUE(kvo.ok()) << kvo.error;
    testsupport::WriteFileBytes(game / "start.kvo", kvo.bytes);
    // The folder name has to match the one the program builds, or the open folder would not be met
    // at all.
    std::string shared = (temp / ("sorvek-" + std::to_string(geteuid()))).string();
    mkdir(shared.c_str(), 0700);
    chmod(shared.c_str(), 0777);
    // The two runs share folders and settings, so the lock held between them is what makes their
    // output differ.
    auto run = [&] {
        return testsupport::RunProgram({testsupport::BuildFolder() + "/sorvek", "--headless", game.path.string()},
                                       {{"XDG_CONFIG_HOME", config.path.string()},
                                        {"XDG_RUNTIME_DIR", ""},
                                        {"TMPDIR", temp.path.string()},
                                        {"XDG_CACHE_HOME", cache.path.string()},
                                        {"SORVEK_PLATFORM", "headless"}},
                                       "", 10000);
    };
    auto r = run();
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find((cache / "sorvek").string()), std::string::npos) << r.output;
    // The text means that the program is already running, so a first start must not print it.
    EXPECT_EQ(r.output.find("既に起動中です"), std::string::npos) << r.output;
    EXPECT_TRUE(fs::is_empty(shared)) << "nothing was put in the unsafe folder";
    // The title is the one from TITLEBAR in the game's settings. The lock file is named after the
    // title's hash, so another title here would lock a different file and the second run would
    // start normally.
    ASSERT_EQ(shell::AcquireInstanceLock("LockStart", (cache / "sorvek").string()), shell::TInstanceLock::kAcquired);
    r = run();
    shell::ReleaseInstanceLock();
    // A refused copy also exits with 0, so the message below is the only sign of the refusal.
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("既に起動中です"), std::string::npos) << r.output;
}

}  // namespace
