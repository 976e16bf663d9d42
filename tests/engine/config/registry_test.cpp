// The registry store: round trips, escaping, deletion, and the store file
// under crashes and concurrent writers.
#include "engine/config/registry.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "tests/engine/config/config_fixture.h"

namespace {

namespace fs = std::filesystem;
using configtest::ConfigTest;

// The first test shows that these are the key names in force when the definition file sets none.
// Values written through them and through GetRegGlobalKey and GetRegLocalKey therefore land in the
// same key.
const char kG[] = "SORVEK_SYSTEM";
const char kL[] = "SORVEK_RUNTIME";

// Drops the result code, so a missing value shows itself only by the default text. "<default>" is
// never stored by these tests, which keeps a missing value distinct from an empty one. The 600
// bytes leave room for the longest readable value, 511 bytes and its nul.
std::string ReadString(const char* global, const char* local, const char* value, const char* def = "<default>") {
    char buffer[600];
    engine::ReadRegString(global, local, value, def, buffer, sizeof buffer);
    return buffer;
}

TEST_F(ConfigTest, DefaultKeyNamesAndTheirPath) {
    Define("");
    EXPECT_STREQ(engine::GetRegGlobalKey(), kG);
    EXPECT_STREQ(engine::GetRegLocalKey(), kL);
    EXPECT_EQ(engine::WriteRegInt(kG, kL, "MusicVolume", 500), 0);
    std::vector<uint8_t> bytes = testsupport::ReadFileBytes(dir / "config/registry-user.txt");
    std::string file(bytes.begin(), bytes.end());
    EXPECT_NE(file.find("[Software]\n"), std::string::npos) << "parents are created";
    // A key is stored as its full path in brackets, with its values on the lines below as
    // name=type:data. Integers have no type of their own: 500 is kept as sz text.
    EXPECT_NE(file.find("[Software\\SORVEK_SYSTEM\\SORVEK_RUNTIME]\nMusicVolume=sz:500\n"), std::string::npos) << file;

    // The bar becomes a blank by the definition file's own rule, which is how a key name can
    // contain a space.
    Define("REG_GLOBAL Maker\nREG_LOCAL Game|One\n");
    EXPECT_STREQ(engine::GetRegGlobalKey(), "Maker");
    EXPECT_STREQ(engine::GetRegLocalKey(), "Game One");
}

TEST_F(ConfigTest, RoundTripsOfNamesAndValues) {
    struct Row {
        const char* label;
        std::string name;
        std::string value;
    };
    // The rows use the characters that the store file gives a meaning to. Written without
    // escaping, the third value would open a key named next on its second line, and its %41 would
    // be read back as A. In the Shift-JIS row the byte \x5C is the second half of a character,
    // although it has the code of a backslash.
    const Row rows[] = {
        {"ascii", "CapFolder", "savedata"},
        {"shift-jis name and value", "\x95\x5C\x8E\xA6", "\x83\x5C\x81[\x83X"},
        {"format characters", "a=b:c[d]%e#f\\g", "x=y:z\n[next]\r\n%41"},
        {"blanks", " lead and trail ", "  "},
        {"empty value", "Empty", ""},
        {"high bytes", "\xFF\xFE", "\x80\x81\xA0"},
    };
    for (const Row& row : rows) {
        ASSERT_EQ(engine::WriteRegString(kG, kL, row.name.c_str(), row.value.c_str()), 0) << row.label;
        EXPECT_EQ(ReadString(kG, kL, row.name.c_str()), row.value) << row.label;
    }
    // Reading everything again after the last write shows that adding later values did not disturb
    // the earlier ones.
    for (const Row& row : rows) EXPECT_EQ(ReadString(kG, kL, row.name.c_str()), row.value) << row.label << " (later)";
    EXPECT_EQ(ReadString(kG, kL, "capfolder"), "savedata") << "names compare without case";
}

TEST_F(ConfigTest, IntegersAreDecimalText) {
    EXPECT_EQ(engine::ReadRegInt(kG, kL, "Missing", 42), 42);
    EXPECT_EQ(engine::WriteRegInt(kG, kL, "N", -123), 0);
    EXPECT_EQ(ReadString(kG, kL, "N"), "-123");
    engine::WriteRegString(kG, kL, "T", "12abc");
    EXPECT_EQ(engine::ReadRegInt(kG, kL, "T", 0), 12);
    // The default stands in only for a missing value. Text without leading digits is present and
    // converts to 0, so the 7 is not used.
    engine::WriteRegString(kG, kL, "T", "abc");
    EXPECT_EQ(engine::ReadRegInt(kG, kL, "T", 7), 0);
}

TEST_F(ConfigTest, ReadStringReportsTheDefault) {
    char buffer[4];
    // A missing value still fills the buffer, with the default cut to three characters and a nul,
    // while the result -1 tells the caller that nothing was stored.
    EXPECT_EQ(engine::ReadRegString(kG, kL, "Missing", "default", buffer, sizeof buffer), -1);
    EXPECT_STREQ(buffer, "def");
    // The buffer of 700 bytes could hold all 600 characters, so the failure comes from the store's
    // own limit and not from the caller's size. 511 is the longest value that reads back.
    engine::WriteRegString(kG, kL, "Long", std::string(600, 'x').c_str());
    char big[700];
    EXPECT_EQ(engine::ReadRegString(kG, kL, "Long", "d", big, sizeof big), -1) << "512 bytes or more read as missing";
    engine::WriteRegString(kG, kL, "Fits", std::string(511, 'y').c_str());
    EXPECT_EQ(engine::ReadRegString(kG, kL, "Fits", "d", big, sizeof big), 0);
    EXPECT_EQ(std::string(big).size(), 511u);
    EXPECT_EQ(engine::WriteRegString(kG, kL, "Null", nullptr), -1);
    EXPECT_EQ(engine::WriteRegString(kG, "", "x", "y"), -1) << "an empty key name";
}

TEST_F(ConfigTest, ValuesOfOtherTypesReadAsMissing) {
    engine::WriteRegString(kG, kL, "Text", "1");
    // Another program stored a number type.
    fs::path file = dir / "config/registry-user.txt";
    std::vector<uint8_t> bytes = testsupport::ReadFileBytes(file);
    std::string text(bytes.begin(), bytes.end());
    // The line has no key header of its own, so it joins whichever key stands last in the file.
    // The type dword is not readable text, hence the default 99, while the sz value beside it must
    // still be found after the file was changed from outside.
    text += "Number=dword:5\n";
    testsupport::WriteFileText(file, text);
    EXPECT_EQ(engine::ReadRegInt(kG, kL, "Number", 99), 99);
    EXPECT_EQ(engine::ReadRegInt(kG, kL, "Text", 99), 1);
}

TEST_F(ConfigTest, NamesNeverBecomePaths) {
    const char* sneaky = "..\\..\\x";
    // One text serves as both key names and as the value name. Backslashes, slashes and dots in it
    // must stay plain characters of a name, because the store keeps its keys inside one file.
    EXPECT_EQ(engine::WriteRegString(sneaky, sneaky, sneaky, "inside"), 0);
    EXPECT_EQ(engine::WriteRegString("../../etc", "..", "/etc/passwd", "inside"), 0);
    EXPECT_EQ(ReadString(sneaky, sneaky, sneaky), "inside");
    EXPECT_EQ(ReadString("../../etc", "..", "/etc/passwd"), "inside");
    std::set<std::string> files;
    for (const auto& entry : fs::directory_iterator(dir / "config")) files.insert(entry.path().filename().string());
    // The comparison is exact: after both writes the directory holds the store and its lock file,
    // and no entry made from a name.
    EXPECT_EQ(files, (std::set<std::string>{"registry-user.txt", "registry-user.txt.lock"}));
    EXPECT_EQ(engine::DeleteRegKey(sneaky, sneaky), 0);
    EXPECT_EQ(ReadString(sneaky, sneaky, sneaky), "<default>");
    EXPECT_EQ(ReadString("../../etc", "..", "/etc/passwd"), "inside") << "deletion stays in its key";
}

TEST_F(ConfigTest, DeletingTheGameKey) {
    EXPECT_EQ(engine::DeleteRegKey(kG, kL), -1) << "nothing to open";
    engine::WriteRegInt(kG, kL, "A", 1);
    // Puts a key below the game's key, so the deletion that follows has to deal with a key that
    // has children.
    engine::WriteRegValueAt(engine::RegRoot::CurrentUser, "Software\\SORVEK_SYSTEM\\SORVEK_RUNTIME\\Sub", "B", "2", false);
    EXPECT_EQ(engine::DeleteRegKey(kG, kL), 0);
    EXPECT_EQ(engine::ReadRegInt(kG, kL, "A", -1), -1);
    EXPECT_EQ(engine::DeleteRegKey(kG, kL), -1) << "Software\\SORVEK_SYSTEM went with its only content";

    engine::WriteRegInt(kG, kL, "A", 1);
    // With OtherGame present, the parent is not empty after the deletion and stays. In the first
    // half it had no other content and was removed along with the game's key.
    engine::WriteRegInt(kG, "OtherGame", "A", 2);
    EXPECT_EQ(engine::DeleteRegKey(kG, kL), 0);
    EXPECT_EQ(engine::ReadRegInt(kG, "OtherGame", "A", -1), 2) << "a sibling keeps the parent";
    // OtherGame is the one subkey left, so the first call returns 1. The second finds nothing more
    // to delete and returns 0.
    EXPECT_EQ(engine::DeleteRegSubkeys(engine::RegRoot::CurrentUser, "Software\\SORVEK_SYSTEM"), 1);
    EXPECT_EQ(engine::DeleteRegSubkeys(engine::RegRoot::CurrentUser, "Software\\SORVEK_SYSTEM"), 0);
}

TEST_F(ConfigTest, MachineNamespaceIsSeparate) {
    const char* path = "Software\\Microsoft\\Windows NT\\CurrentVersion\\MCI Extensions";
    EXPECT_EQ(engine::WriteRegValueAt(engine::RegRoot::LocalMachine, path, "mpg", "MPEGVideo", false), 0);
    char buffer[64];
    EXPECT_EQ(engine::ReadRegValueAt(engine::RegRoot::LocalMachine, path, "mpg", "", buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "MPEGVideo");
    // The same path in the user's part of the registry has no such value, so the two roots do not
    // fall back on each other.
    EXPECT_EQ(engine::ReadRegValueAt(engine::RegRoot::CurrentUser, path, "mpg", "none", buffer, sizeof buffer), -1);
    EXPECT_STREQ(buffer, "none");
    // Gives the machine part a game key to delete. The last read then shows that the deletion left
    // the unrelated MCI key alone.
    engine::WriteRegValueAt(engine::RegRoot::LocalMachine, "Software\\SORVEK_SYSTEM\\SORVEK_RUNTIME", "x", "1", false);
    EXPECT_EQ(engine::DeleteRegKeyHklm(kG, kL), 0);
    EXPECT_EQ(engine::ReadRegValueAt(engine::RegRoot::LocalMachine, path, "mpg", "", buffer, sizeof buffer), 0);
}

TEST_F(ConfigTest, FlushedWriteSurvivesAKilledWriter) {
    // Starts from 0, so a 1 read at the end can only come from the child.
    engine::WriteRegString(kG, kL, "AbnormalTerminateFlg", "0");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int result = engine::WriteRegStringFlush(kG, kL, "AbnormalTerminateFlg", "1");
        // SIGKILL lets no handler or exit code run, so whatever the child still held in memory is
        // lost. It is sent only after the write reported success. A failed write ends in _exit(3)
        // instead, and the parent sees a normal exit where it expects the signal.
        if (result == 0) kill(getpid(), SIGKILL);
        _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the flushed write failed";
    EXPECT_EQ(engine::ReadRegInt(kG, kL, "AbnormalTerminateFlg", -1), 1);
}

TEST_F(ConfigTest, TwoProcessesWritingLoseNothing) {
    // Each child writes 40 names of its own, p0_0 to p0_39 and p1_0 to p1_39. Both change the same
    // file, so a writer that saved a copy read before the other's update would drop the other's
    // value.
    constexpr int kEach = 40;
    std::vector<pid_t> children;
    for (int p = 0; p < 2; ++p) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Failures are counted and passed on through the exit status, because a test assertion
            // that failed in the child would not reach the parent's results.
            int failures = 0;
            for (int i = 0; i < kEach; ++i) {
                std::string name = "p" + std::to_string(p) + "_" + std::to_string(i);
                failures += engine::WriteRegInt(kG, kL, name.c_str(), i) != 0;
                // Each also sees the other's latest writes.
                failures += engine::ReadRegInt(kG, kL, name.c_str(), -1) != i;
            }
            _exit(failures == 0 ? 0 : 1);
        }
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // The check within each child cannot see a value that is lost later, so all 80 names are read
    // again once both writers have ended.
    for (int p = 0; p < 2; ++p)
        for (int i = 0; i < kEach; ++i) {
            std::string name = "p" + std::to_string(p) + "_" + std::to_string(i);
            EXPECT_EQ(engine::ReadRegInt(kG, kL, name.c_str(), -1), i) << name;
        }
}

TEST(RegStoreFormat, DamagedTextIsSkippedLineByLine) {
    // Only a and e survive. The line without an equals sign and the two broken escapes are dropped
    // alone. The unterminated header leaves no current key, so d belongs nowhere and does not fall
    // to Software\Good. The doubled backslash makes an empty path part, which rejects that key.
    // The second Software\Good header reopens the first key, and %41 there decodes to A.
    const char* text =
        "# sorvek registry store 1\n"
        "[Software\\Good]\n"
        "a=sz:1\n"
        "bad line without equals\n"
        "b=sz:%zz\n"
        "c=sz:%4\n"
        "[unterminated\n"
        "d=sz:orphan\n"
        "[Software\\\\Empty]\n"
        "[Software\\Good]\n"
        "e=sz:%41\n";
    engine::TRegStore store = engine::ParseRegStore(text);
    ASSERT_EQ(store.keys.size(), 1u);
    ASSERT_EQ(store.keys[0].values.size(), 2u);
    EXPECT_EQ(store.keys[0].values[0].data, "1");
    EXPECT_EQ(store.keys[0].values[1].data, "A");
    // Formatting the store and parsing it again must give the same values, so what was kept from
    // damaged text can be written back.
    EXPECT_EQ(engine::ParseRegStore(engine::FormatRegStore(store)).keys[0].values[1].data, "A");
}

}  // namespace
