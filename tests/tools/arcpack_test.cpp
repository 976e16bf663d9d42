// The archive packer, cross-checked by an independent reader (Python with
// zlib.crc32), and its folder collection against a folder mount.
#include "tools/arcpack/arcpack.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

#include "engine/files/archive.h"
#include "engine/files/ffopen.h"
#include "tests/support/test_support.h"
#include "tests/support/missing_tool.h"

// POSIX leaves this declaration to the program; posix_spawnp below hands it on so that the child
// inherits the test's environment.
extern char** environ;

namespace {

using testsupport::TempDir;

// Carries names and data to the Python reader as plain ASCII. An argument string ends at its first
// NUL, so z.bin could not be passed raw; its bytes 0, 1, 2 become "000102". The unsigned loop
// variable keeps bytes from 0x80 up from giving a negative index: 0x95 becomes "95".
std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) out += {digits[c >> 4], digits[c & 15]};
    return out;
}

// Runs a program with an argument list; its exit status, -1 when it did not run.
int RunProgram(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    // A program killed by a signal gives -1 as well, so a crash cannot be taken for an exit
    // status.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// Without SORVEK_SOURCE the test has to be started from the source folder for the reader script to
// be found.
std::filesystem::path SourceDir() {
    const char* source = std::getenv("SORVEK_SOURCE");
    return source ? std::filesystem::path(source) : std::filesystem::current_path();
}

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Names and contents that are easy to get wrong: mixed case, a two-byte character whose second
// byte equals the backslash, a member of no bytes, and data that starts with NUL. The last one
// gives its length, 3, because a plain literal would stop at that NUL and be empty.
const std::vector<std::pair<std::string, std::string>> kMembers = {
    {"BG01.png", "picture"},      {"start.kvo", "object"},  {"\x95\x5C.png", "kanji, trail 0x5C"},
    {"Voice001.OGG", "ogg data"}, {"empty.txt", ""},        {"z.bin", std::string("\0\1\2", 3)},
};

class PackerVersions : public ::testing::TestWithParam<int> {};

// Packs the same members in the given format version and lets the script compare them. It gets the
// archive path first, then one hex name=data pair per member, and reports agreement by exit status
// 0.
TEST_P(PackerVersions, IndependentReaderAgrees) {
    if (!testsupport::HaveProgram("python3")) SORVEK_SKIP_MISSING() << "python3 not installed";
    std::vector<arcpack::TPackMember> members;
    std::vector<std::string> args = {"python3", (SourceDir() / "tests/tools/arcread.py").string()};
    for (const auto& [name, data] : kMembers) {
        members.push_back({name, Bytes(data)});
        args.push_back(Hex(name) + "=" + Hex(data));
    }
    TempDir dir;
    std::string error;
    std::vector<uint8_t> bytes = arcpack::PackArchive(GetParam(), members, &error);
    ASSERT_FALSE(bytes.empty()) << error;
    ASSERT_TRUE(arcpack::WriteFileAtomically((dir / "data.arc").string(), bytes, &error)) << error;
    // Index 2 is just behind "python3" and the script, in front of the pairs already added.
    args.insert(args.begin() + 2, (dir / "data.arc").string());
    EXPECT_EQ(RunProgram(args), 0);
}

INSTANTIATE_TEST_SUITE_P(AllVersions, PackerVersions, ::testing::Values(1, 2, 3),
                         [](const auto& info) { return "V" + std::to_string(info.param); });

// A refusal shows in two ways that must agree: no bytes and a message. Versions 0 and 4 lie just
// outside the range 1 to 3; the last row has two names that differ in case alone and so would
// share one key.
TEST(Packer, RefusesWhatNoArchiveCanHold) {
    struct Row {
        const char* label;
        int version;
        std::vector<arcpack::TPackMember> members;
    };
    const Row rows[] = {
        {"version 0", 0, {}},
        {"version 4", 4, {}},
        {"folder part", 3, {{"sub\\a.png", {}}}},
        {"same key by case", 2, {{"A.png", {}}, {"a.PNG", {}}}},
    };
    for (const Row& row : rows) {
        std::string error;
        EXPECT_TRUE(arcpack::PackArchive(row.version, row.members, &error).empty()) << row.label;
        EXPECT_FALSE(error.empty()) << row.label;
    }
}

// Collects a folder, packs it in each version and asks the engine for the files by name. The
// bracketed folder [ev] becomes a name prefix, so its b.png is found as evb.png. The .exe is left
// out by the collection, hence two members and size -1 for it later.
TEST(Packer, ArchiveOfAFolderAnswersLikeTheFolder) {
    TempDir dir;
    testsupport::WriteFileText(dir / "src/a.png", "A");
    testsupport::WriteFileText(dir / "src/[ev]/b.png", "B");
    testsupport::WriteFileText(dir / "src/tool.exe", "skipped");
    std::vector<arcpack::TPackMember> members;
    std::string error;
    ASSERT_TRUE(arcpack::CollectFolder((dir / "src").string(), members, &error)) << error;
    ASSERT_EQ(members.size(), 2u);
    for (int version : {1, 2, 3}) {
        // The same packed.arc is rewritten in each round, so the mount of the previous version has
        // to go first.
        engine::ResetArchives();
        engine::SetArchiveBaseDirOnDisk(dir.path.string());
        std::vector<uint8_t> bytes = arcpack::PackArchive(version, members, &error);
        ASSERT_TRUE(arcpack::WriteFileAtomically((dir / "packed.arc").string(), bytes, &error)) << error;
        ASSERT_GE(engine::MountArchive("packed", 0), 1) << version;
        EXPECT_EQ(engine::GetNamedFileSize("a.png"), 1) << version;
        EXPECT_EQ(engine::GetNamedFileSize("evb.png"), 1) << version;
        EXPECT_EQ(engine::GetNamedFileSize("tool.exe"), -1) << version;
    }
    // The archive state is global to the process; later tests must not look in a folder that
    // TempDir is about to remove.
    engine::ResetArchives();
    engine::SetArchiveBaseDirOnDisk("");
}

TEST(Packer, CommandLineWritesAnArchive) {
    TempDir dir;
    testsupport::WriteFileText(dir / "src/a.png", "A");
    const char* tool = std::getenv("SORVEK_ARCPACK");
    std::filesystem::path program = tool ? tool : std::filesystem::current_path() / "../tools/arcpack";
    if (!std::filesystem::exists(program)) SORVEK_SKIP_MISSING() << "arcpack program not found at " << program;
    EXPECT_EQ(RunProgram({program.string(), "-1", (dir / "src").string(), (dir / "out.arc").string()}), 0);
    std::vector<uint8_t> bytes = testsupport::ReadFileBytes(dir / "out.arc");
    // Ends the test on a short file before the next line reads 15 bytes from it.
    ASSERT_GE(bytes.size(), 16u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 15), "SorvekArcV1.000");
    // Status 2 tells a refused command line from success (0) and from a program that did not run
    // (-1).
    EXPECT_EQ(RunProgram({program.string(), "-9"}), 2);
}

}  // namespace
