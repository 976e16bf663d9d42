// Saves are never lost: a write that fails (a file-size limit) keeps the old
// file whole and is reported, and a writer killed at any moment leaves the
// old or the new file, never a mix.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "engine/debug/save_path.h"
#include "platform/sjis.h"
#include "save/save_file.h"
#include "save/system_file.h"
#include "tests/save/save_fixture.h"

namespace {

using namespace savetest;
namespace fs = std::filesystem;

// Fixture for writes that are cut short. It makes the savedata folder in advance and clears the
// shared save state, which forked children inherit as a copy.
class SaveWrites : public configtest::ConfigTest {
protected:
    fs::path root;
    void SetUp() override {
        ConfigTest::SetUp();
        Define("");
        root = dir / "root";
        fs::create_directories(root / "savedata");
        engine::SetSaveRoot(root.string());
        save::ForgetSystemFileRead();
        save::SystemFileHeader = {};
        engine::FreeVariableTable(engine::PersistentVariables);
    }
    void TearDown() override {
        engine::FreeVariableTable(engine::PersistentVariables);
        for (auto& t : save::SnapshotTables) engine::FreeVariableTable(t);
        save::ThumbnailPixels.clear();
        engine::SetSaveRoot("");
        ConfigTest::TearDown();
    }
};

// A snapshot whose file is about `elements` x 4 bytes long; `mark` tells
// versions apart.
void BigSnapshot(int elements, uint32_t mark) {
    TLive live;
    // Each element holds the mark, so a file mixed from two versions would differ from both of
    // them.
    std::vector<uint32_t> data(static_cast<size_t>(elements), mark);
    MakeSnapshot({"big", {Arr(1, "iarr", "a", {1, 1, elements}, data), Int(2, static_cast<int32_t>(mark))}, {}, {}, 0, 0,
                  "big"},
                 live);
}

TEST_F(SaveWrites, AFailedWriteKeepsTheOldFileAndShowsTheBox) {
    fs::path file = root / "savedata" / "sorvek_0003.sav";
    BigSnapshot(16, 1);
    ASSERT_TRUE(save::WriteSaveFile(file.string()));
    const std::vector<uint8_t> old = testsupport::ReadFileBytes(file);
    // About 800,000 bytes against the child's limit of 100,000, so the write fails after it has
    // begun and not at opening.
    BigSnapshot(200000, 2);
    // The limit is set in a child because a lowered hard limit cannot be raised again without
    // privileges and would hit the later tests.
    pid_t child = fork();
    if (child == 0) {
        // By default this signal kills the process at the limit. Ignored, it lets the write call
        // return an error, which is the path under test.
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {100000, 100000};
        setrlimit(RLIMIT_FSIZE, &limit);
        platform::headless::ExpectBox(
            {platform::Utf8ToCp932("ファイルの書き込みでエラーが発生しました"), "", -1, platform::IDOK});
        bool wrote = save::WriteSaveFile(file.string());
        // Results recorded in the child are lost to the parent, so the exit code carries them.
        // _exit skips the exit handlers and buffers copied from the parent.
        _exit(wrote ? 1 : platform::headless::PendingBoxExpectations() == 0 ? 0 : 2);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // The exit code has a meaning only if the child ended by itself, so this is checked first.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the write claimed success; 2: no box";
    EXPECT_EQ(testsupport::ReadFileBytes(file), old);
    // A temporary file from the failed write would show up here.
    for (const auto& entry : fs::directory_iterator(root / "savedata"))
        EXPECT_TRUE(entry.path().filename() == "sorvek_0003.sav") << "left behind: " << entry.path();
}

TEST_F(SaveWrites, AFailedSystemFileWriteKeepsTheOldFileAndIsTold) {
    TLive live;
    FillTable(engine::PersistentVariables, {Int(1, 1)}, live, 0);
    ASSERT_TRUE(save::WriteSystemFile());
    fs::path file = root / "savedata" / "sorvek_system.kvm";
    const std::vector<uint8_t> old = testsupport::ReadFileBytes(file);
    engine::FreeVariableTable(engine::PersistentVariables);
    // The new table needs about 400,000 bytes, well over the 50,000 allowed below. The return
    // value is the one report checked here.
    FillTable(engine::PersistentVariables, {Arr(1, "iarr", "a", {1, 1, 100000}, std::vector<uint32_t>(100000, 5))}, live,
              0);
    pid_t child = fork();
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {50000, 50000};
        setrlimit(RLIMIT_FSIZE, &limit);
        _exit(save::WriteSystemFile() ? 1 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(testsupport::ReadFileBytes(file), old);
}

TEST_F(SaveWrites, AWriterKilledAtAnyMomentLeavesAWholeFile) {
    fs::path file = root / "savedata" / "sorvek_0001.sav";
    // The two complete files are kept for comparison, and version 2 is on disk when the first
    // child starts.
    std::vector<std::vector<uint8_t>> versions;
    for (uint32_t mark = 1; mark <= 2; ++mark) {
        BigSnapshot(300000, mark);
        ASSERT_TRUE(save::WriteSaveFile(file.string()));
        versions.push_back(testsupport::ReadFileBytes(file));
    }
    std::mt19937 rng(7);
    for (int round = 0; round < 25; ++round) {
        pid_t child = fork();
        if (child == 0) {
            // 3 - mark switches between 1 and 2. The loop has no end: the child leaves it through
            // SIGKILL.
            for (uint32_t mark = 1;; mark = 3 - mark) {
                BigSnapshot(300000, mark);
                save::WriteSaveFile(file.string());
            }
        }
        // Waits from 1 to just under 41 milliseconds, so that the kills fall at different points
        // of a write.
        usleep(1000 + rng() % 40000);
        kill(child, SIGKILL);
        int status = 0;
        // Kill only sends the signal. Waiting makes sure the child has stopped writing before the
        // file is read.
        waitpid(child, &status, 0);
        std::vector<uint8_t> now = testsupport::ReadFileBytes(file);
        EXPECT_TRUE(now == versions[0] || now == versions[1]) << "round " << round << ": " << now.size() << " bytes";
    }
}

}  // namespace
