/*
 * Checks that a file is replaced as a whole or not at all, and that no temporary stays behind
 * either way. Data goes through a begin, a write and a commit, or through WriteFileAtomically,
 * which does it all in one call. The tests then read the target back and count the entries of its
 * folder, where a leftover temporary would show as one too many.
 */
#include "engine/files/atomic_file.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& p) {
    auto bytes = testsupport::ReadFileBytes(p);
    return std::string(bytes.begin(), bytes.end());
}

// Counts entries of every kind, folders included, but does not descend into them.
size_t CountEntries(const fs::path& folder) {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) ++n;
    return n;
}

TEST(AtomicFile, ReplacesTheOldFileAndLeavesNoTemporary) {
    testsupport::TempDir dir;
    std::string target = (dir / "save.dat").string();
    ASSERT_TRUE(WriteFileAtomically(target, std::string_view("first")));
    ASSERT_TRUE(WriteFileAtomically(target, std::string_view("second, longer")));
    EXPECT_EQ(ReadText(target), "second, longer");
    EXPECT_EQ(CountEntries(dir.path), 1u);
}

TEST(AtomicFile, DroppedOrFailedFileKeepsTheOld) {
    testsupport::TempDir dir;
    std::string target = (dir / "system.kvm").string();
    ASSERT_TRUE(WriteFileAtomically(target, std::string_view("old")));
    {
        // The inner scope matters: the temporary is removed when the object is destroyed, so the
        // checks have to come after the closing brace.
        TAtomicFile file;
        ASSERT_TRUE(BeginAtomicFile(file, target));
        ASSERT_TRUE(WriteAtomicFile(file, std::string_view("half")));
    }  // dropped without a commit
    EXPECT_EQ(ReadText(target), "old");
    EXPECT_EQ(CountEntries(dir.path), 1u);

    // A target whose folder is missing cannot be begun, and says why.
    std::string error;
    EXPECT_FALSE(WriteFileAtomically((dir / "missing" / "x").string(), std::string_view("y"), &error));
    EXPECT_NE(error.find("create"), std::string::npos) << error;

    // A rename onto a folder fails after the writes: the folder stays and
    // the temporary is gone.
    fs::create_directory(dir / "taken");
    EXPECT_FALSE(WriteFileAtomically((dir / "taken").string(), std::string_view("z"), &error));
    EXPECT_TRUE(fs::is_directory(dir / "taken"));
    // The two entries are system.kvm and the folder "taken".
    EXPECT_EQ(CountEntries(dir.path), 2u);
}

TEST(AtomicFile, CreateFolderPathBuildsEveryLevel) {
    testsupport::TempDir dir;
    EXPECT_TRUE(CreateFolderPath((dir / "a" / "b" / "c").string()));
    EXPECT_TRUE(fs::is_directory(dir / "a" / "b" / "c"));
    // Existing levels count as success, and doubled or trailing slashes add no empty level.
    EXPECT_TRUE(CreateFolderPath((dir / "a" / "b").string() + "//c/"));
    testsupport::WriteFileText(dir / "file", "x");
    // A plain file in the middle of the path cannot be passed through, so this fails.
    EXPECT_FALSE(CreateFolderPath((dir / "file" / "sub").string()));
    EXPECT_FALSE(CreateFolderPath(""));
}

}  // namespace
}  // namespace engine
