// Text files, variables by name, registry values, settings, archives and the
// date, through CallBuiltin as a script calls them.
#include <sys/resource.h>

#include <csignal>
#include <string>
#include <vector>

#include "engine/config/registry.h"
#include "engine/config/regstore.h"
#include "engine/config/settings.h"
#include "engine/config/settings_globals.h"
#include "engine/files/archive.h"
#include "engine/files/crc.h"
#include "engine/files/ffopen.h"
#include "engine/vm/run_modes.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "tests/engine/library/library_fixture.h"
#include "tests/support/test_support.h"
#include "tools/arcpack/arcpack.h"

namespace engine {
namespace {

using namespace librarytest;

// Command ids, handed to Call in place of names. The reports checked below show the script names
// of several, such as textfile_read_int for kReadInt and get_variable$ for kGetVarS.
constexpr uint32_t kCreate = 0xd1921ed9, kWrite = 0x63b8cb23, kOpen = 0xe4e3b40d, kClose = 0xd6333b3c;
constexpr uint32_t kReadInt = 0x2539d212, kReadStr = 0x55232561, kReadLine = 0x6008bebb, kReadBlank = 0xe8a6a59f;
constexpr uint32_t kGetVar = 0x6e83677a, kFindVar = 0xf9a3b675, kGetVarS = 0x160176be, kFindVarS = 0x86294bfe;
constexpr uint32_t kSetVar = 0xcd290aef;
constexpr uint32_t kRegSetInt = 0x9a1aceca, kRegSetStr = 0xedb64309, kRegGetInt = 0x80177286, kRegGetStr = 0xa2e45c9c;

// The answer to the "where to save" question of textfile_create. It is a global because the hook
// reads it at the moment of the call, so a test can change it between two creates.
std::string g_save_path;

class FilesAndSystem : public LibraryTest {
protected:
    testsupport::TempDir game, config;
    void SetUp() override {
        LibraryTest::SetUp();
        ResetArchives();
        // Archives, loose files and registry values are all pointed at temporary folders, so a
        // test neither sees nor changes anything outside them.
        SetArchiveBaseDirOnDisk(game.path.string());
        SetRegistryFolder((config.path / "sorvek").string());
        ResetRegKeyNames();
        g_save_path.clear();
        // Ignores the suggested name. As g_save_path was just cleared, a test that sets no path
        // gets the cancelled case.
        SetChooseTextSavePathHook([](const std::string&) { return g_save_path; });
    }
    void TearDown() override {
        // A test that stops at a failed ASSERT can leave handles open; they are closed here before
        // the hooks and folders behind them are taken away.
        CloseAllTextFilesForTests();
        SetChooseTextSavePathHook(nullptr);
        SetSettingsHooks({});
        platform::SetWallClockSource(nullptr);
        ResetArchives();
        SetArchiveBaseDirOnDisk("");
        LibraryTest::TearDown();
    }
    int32_t Int(uint32_t id, std::vector<TScriptValue> args) {
        TScriptValue r = Call(id, std::move(args));
        // The odd number marks a result that is no int, so a wrong type fails the comparison
        // instead of passing for 0. The number is copied out before the value is released.
        int32_t v = r.type == kTypeInt ? r.i : -99999;
        ReleaseValue(r);
        return v;
    }
    // Every value the reader gives, in order, until the end of the file.
    std::vector<std::string> ReadAll(uint32_t reader, int32_t handle, int count) {
        // The caller fixes the number of reads. A count larger than the content shows what the
        // reader gives after the end of the file.
        std::vector<std::string> got;
        for (int i = 0; i < count; ++i) got.push_back(CallText(reader, {I(handle)}));
        return got;
    }
};

std::string Repeat(char c, size_t n) { return std::string(n, c); }

// The text mixes the cases where the readers differ. The twelve fields are 2 + 4 + 3 + 3: a
// trailing comma adds an empty last field, a lone quote stays as it is, and blank or comment lines
// add none. As ints, the quoted word and the empty field read as 0. The plain line reader skips
// the blank line and the comment line, while the blank-keeping one returns the blank line as an
// empty string but still drops the comment line. The two empty strings ending both line lists are
// reads past the end.
TEST_F(FilesAndSystem, ReadersSplitFieldsAndLinesLooseAndInAnArchive) {
    const std::string text =
        "10, 20 ; note\r\n"
        "\r\n"
        "  // only a comment\r\n"
        "\"quoted\",\"\",\",x\r\n"
        "a,,b\r\n"
        "1,2,\r\n";
    struct Row {
        const char* name;
        uint32_t reader;
        int count;
        std::vector<std::string> expect;
    } rows[] = {
        {"fields as text", kReadStr, 12,
         {"s:10", "s:20", "s:quoted", "s:", "s:\"", "s:x", "s:a", "s:", "s:b", "s:1", "s:2", "s:"}},
        {"fields as ints", kReadInt, 4, {"i:10", "i:20", "i:0", "i:0"}},
        {"lines", kReadLine, 6, {"s:10, 20", "s:\"quoted\",\"\",\",x", "s:a,,b", "s:1,2,", "s:", "s:"}},
        {"lines keeping blanks", kReadBlank, 7,
         {"s:10, 20", "s:", "s:\"quoted\",\"\",\",x", "s:a,,b", "s:1,2,", "s:", "s:"}},
    };
    // The same text as a loose file, and as an archive member with another
    // member right behind it, which must never bleed into the last line.
    testsupport::WriteFileText(game / "loose.csv", text);
    auto arc = arcpack::PackArchive(2, {{"packed.csv", std::vector<uint8_t>(text.begin(), text.end())},
                                        {"zzz.csv", {'9', '9', ',', '9', '\r', '\n'}}});
    testsupport::WriteFileBytes(game / "data.arc", arc);
    // Mounted before any open, so that packed.csv can be found; the loose file needs no archive.
    ASSERT_GE(MountArchive("data", 0), 1);
    for (const char* file : {"loose.csv", "packed.csv"}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(file) + ": " + row.name);
            // Opened again for each row, since a read moves the position in the file and the next
            // reader has to start at the top.
            int32_t h = Int(kOpen, {S(file)});
            ASSERT_NE(h, 0);
            EXPECT_EQ(ReadAll(row.reader, h, row.count), row.expect);
            EXPECT_EQ(Int(kClose, {I(h)}), 0);
        }
    }
}

TEST_F(FilesAndSystem, LongLinesComeInUnitsThatNeverSplitACharacter) {
    // 2047 bytes, 2048 bytes, and a line whose byte 2047 is a lead byte.
    const std::string exact = Repeat('a', 2047), over = Repeat('b', 2048);
    // A unit holds at most 2047 bytes. Counting from 0, the lead byte sits at 2046, so a full unit
    // would end between the two halves of the character. The "d" is a literal of its own because
    // it would otherwise be read as part of the hex escape.
    const std::string split = Repeat('c', 2046) + "\x82\xA0" + "d";  // あ at bytes 2046-2047
    testsupport::WriteFileText(game / "long.txt", exact + "\n" + over + "\n" + split + "\n");
    int32_t h = Int(kOpen, {S("long.txt")});
    // Three lines give five units: the first fits exactly, the second breaks into 2047 + 1 bytes,
    // and the third stops one byte early at 2046 and carries the whole character over to the next
    // unit.
    EXPECT_EQ(ReadAll(kReadLine, h, 5),
              (std::vector<std::string>{"s:" + exact, "s:" + Repeat('b', 2047), "s:b", "s:" + Repeat('c', 2046),
                                        "s:\x82\xA0" "d"}));
    Int(kClose, {I(h)});
}

TEST_F(FilesAndSystem, StaleForgedAndZeroHandlesAreRefusedWithoutTouchingAStream) {
    testsupport::WriteFileText(game / "x.csv", "1\n");
    int32_t h = Int(kOpen, {S("x.csv")});
    EXPECT_EQ(Int(kClose, {I(h)}), 0);
    testing::internal::CaptureStderr();
    // A handle already closed, a number never handed out and a negative one. Each command still
    // returns a value of its usual type: 0, an empty string, or for a write the handle it was
    // given.
    for (int32_t bad : {h, 12345, -1}) {
        EXPECT_EQ(Int(kReadInt, {I(bad)}), 0);
        EXPECT_EQ(CallText(kReadStr, {I(bad)}), "s:");
        EXPECT_EQ(CallText(kReadLine, {I(bad)}), "s:");
        EXPECT_EQ(Int(kWrite, {I(bad), S("t")}), bad);
        EXPECT_EQ(Int(kClose, {I(bad)}), 0);
    }
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("script error: textfile_read_int : "), std::string::npos) << said;
    EXPECT_NE(said.find("script error: textfile_close : "), std::string::npos) << said;
    // A cancelled textfile_create is handle 0: everything on it is silent.
    testing::internal::CaptureStderr();
    // No test path is set here, so the hook's answer counts as a cancel. Unlike the bad handles
    // above, 0 must cause no report, which lets a script carry on after a cancel without checking.
    EXPECT_EQ(Int(kCreate, {S("log.txt")}), 0);
    EXPECT_EQ(Int(kWrite, {I(0), S("t")}), 0);
    EXPECT_EQ(CallText(kReadLine, {I(0)}), "s:");
    EXPECT_EQ(Int(kClose, {I(0)}), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// The target already exists with other content, so a read between write and close can tell whether
// the new text is held back until the close.
TEST_F(FilesAndSystem, AWrittenFileAppearsWholeAtCloseOrAtExit) {
    testsupport::TempDir out;
    g_save_path = (out / "notes.txt").string();
    testsupport::WriteFileText(out / "notes.txt", "old");
    int32_t h = Int(kCreate, {S("notes.txt")});
    ASSERT_NE(h, 0);
    EXPECT_EQ(Int(kWrite, {I(h), S("first")}), h);
    // The second byte of this character is 0x5C, the code of a backslash, and it must reach the
    // file unchanged.
    EXPECT_EQ(Int(kWrite, {I(h), S("\x95\x5C")}), h);  // 表
    auto before = testsupport::ReadFileBytes(out / "notes.txt");
    EXPECT_EQ(std::string(before.begin(), before.end()), "old") << "nothing replaces the file before its close";
    EXPECT_EQ(Int(kClose, {I(h)}), 0);
    auto after = testsupport::ReadFileBytes(out / "notes.txt");
    // Each write ends its line with CR LF, though the script passed none.
    EXPECT_EQ(std::string(after.begin(), after.end()), "first\r\n\x95\x5C\r\n");

    // Left open, it is put in place by the exit handlers.
    g_save_path = (out / "open.txt").string();
    // The block runs in a child process, which ends without closing its handle. The file it leaves
    // on disk is then read by the parent.
    EXPECT_EXIT(
        {
            int32_t open = Int(kCreate, {S("open.txt")});
            Int(kWrite, {I(open), S("kept")});
            platform::ExitProcess(0);
        },
        ::testing::ExitedWithCode(0), "");
    auto kept = testsupport::ReadFileBytes(out / "open.txt");
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "kept\r\n");
}

TEST_F(FilesAndSystem, AWriteFailingMidFileIsReportedAndTheOldFileStays) {
    testsupport::TempDir out;
    g_save_path = (out / "big.txt").string();
    testsupport::WriteFileText(out / "big.txt", "old");
    // The size limit binds the child alone, so the parent can go on writing. With SIGXFSZ ignored,
    // a write past the limit fails with an error instead of killing the process. The 100 lines
    // take 42 bytes each with their line end, 4200 in all, just over the 4096 allowed. The pattern
    // expects the report to come from the write command and to name the file.
    EXPECT_EXIT(
        {
            // A file-size limit fails the writes as a full disk does.
            std::signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit;
            limit.rlim_cur = limit.rlim_max = 4096;
            setrlimit(RLIMIT_FSIZE, &limit);
            int32_t h = Int(kCreate, {S("big.txt")});
            for (int i = 0; i < 100; ++i) Int(kWrite, {I(h), S("0123456789012345678901234567890123456789")});
            Int(kClose, {I(h)});
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "script error: textfile_write_line : .*big.txt");
    // The failed text must not replace the old file, not even in part, although the handle was
    // closed afterwards.
    auto kept = testsupport::ReadFileBytes(out / "big.txt");
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "old");
    size_t entries = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(out.path)) ++entries;
    EXPECT_EQ(entries, 1u) << "the temporary file is gone";
}

TEST_F(FilesAndSystem, VariablesByNameFollowTheScopesAndDecorations) {
    // Tables are keyed by the CRC of the full name, group included, so "@score" and
    // "@score@GLOBAL" have different keys. The commands add the group themselves; a direct lookup
    // has to spell it out.
    auto key = [](const char* n) { return CalcCrc32(n); };
    testing::internal::CaptureStderr();
    // The same key in all three tables: persistent wins, then game-global.
    TScriptValue p = MakeInt(1, key("@score@GLOBAL")), g = MakeInt(2, key("@score@GLOBAL"));
    // Scope decides which table StoreVariable uses, so one key can live in several tables with
    // different values.
    p.scope = kScopePersistent;
    g.scope = kScopeGlobal;
    StoreVariable(p, nullptr);
    StoreVariable(g, nullptr);
    // Gives 1 from the persistent table, not the 2 stored as game-global under the same key.
    EXPECT_EQ(Int(kGetVar, {S("@score")}), 1);
    TScriptValue t = MakeInt(3, key("%mine@GLOBAL"));
    t.scope = kScopeThread;
    StoreVariable(t, nullptr);
    EXPECT_EQ(Int(kGetVar, {S("%mine")}), 3);
    // #seen becomes #seen@GLOBAL in the persistent table.
    EXPECT_EQ(Int(kSetVar, {S("#seen"), I(1)}), 0);
    EXPECT_EQ(Int(kGetVar, {S("#seen")}), 1);
    EXPECT_GE(FindInTable(PersistentVariables, key("#seen@GLOBAL")), 0);
    // A name with its group is used unchanged.
    EXPECT_EQ(Int(kSetVar, {S("#flag@CONFIG"), I(7)}), 0);
    EXPECT_EQ(Int(kGetVar, {S("#flag@CONFIG")}), 7);
    // 0x40 as a trail byte (ァ is 83 40) names no group.
    EXPECT_EQ(Int(kSetVar, {S("@\x83\x40"), I(5)}), 0);
    EXPECT_GE(FindInTable(GlobalVariables, key("@\x83\x40@GLOBAL")), 0);
    // Strings, and a change of type that replaces value and type.
    EXPECT_EQ(Int(kSetVar, {S("@name"), S("abc")}), 0);
    EXPECT_EQ(CallText(kGetVarS, {S("@name")}), "s:abc");
    // The variable exists but holds a string. That differs from a missing name, which the second
    // half of this test expects to be reported.
    EXPECT_EQ(Int(kGetVar, {S("@name")}), 0);  // not an int: 0, silently
    EXPECT_EQ(Int(kSetVar, {S("@name"), I(9)}), 0);
    EXPECT_EQ(Int(kGetVar, {S("@name")}), 9);
    EXPECT_EQ(CallText(kGetVarS, {S("@name")}), "s:");
    // A float only makes a missing variable exist (an int 0).
    EXPECT_EQ(Int(kSetVar, {S("@fl"), F(1.5f)}), 0);
    EXPECT_EQ(Int(kFindVar, {S("@fl")}), 0);
    EXPECT_GE(FindInTable(GlobalVariables, key("@fl@GLOBAL")), 0);
    // Everything up to here must pass without a report, the reads of the wrong type included.
    std::string quiet = testing::internal::GetCapturedStderr();
    EXPECT_EQ(quiet, "") << quiet;

    testing::internal::CaptureStderr();
    // For a missing name the get commands report and the find commands stay silent, though both
    // return the same empty result.
    EXPECT_EQ(Int(kGetVar, {S("@nothing")}), 0);
    EXPECT_EQ(CallText(kGetVarS, {S("@nothing")}), "s:");
    EXPECT_EQ(Int(kFindVar, {S("@nothing")}), 0);
    EXPECT_EQ(CallText(kFindVarS, {S("@nothing")}), "s:");
    // Neither "_local" nor "x" can be set by name: the first counts as a local variable, the
    // second lacks a valid prefix. Both calls still return 0, so the report is the one sign of the
    // refusal.
    EXPECT_EQ(Int(kSetVar, {S("_local"), I(1)}), 0);
    EXPECT_EQ(Int(kSetVar, {S("x"), I(1)}), 0);
    // Compared as a whole, so the four reports must come in call order with nothing between them.
    // The names appear with the group already added, and the message bytes are CP932.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "script error: get_variable : \x95\xCF\x90\x94[ @nothing@GLOBAL ]\x82\xCD\x91\xB6\x8D\xDD\x82\xB5\x82\xDC"
              "\x82\xB9\x82\xF1\n"
              "script error: get_variable$ : \x95\xCF\x90\x94[ @nothing@GLOBAL ]\x82\xCD\x91\xB6\x8D\xDD\x82\xB5\x82\xDC"
              "\x82\xB9\x82\xF1\n"
              "script error: set_variable : [ _local@GLOBAL ]\x83\x8D\x81[\x83J\x83\x8B\x95\xCF\x90\x94\x82\xCD\x90\xDD"
              "\x92\xE8\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1\n"
              "script error: set_variable : [ x@GLOBAL ]\x95\xCF\x90\x94\x96\xBC\x82\xAA\x8A\xD4\x88\xE1\x82\xC1\x82\xC4"
              "\x82\xA2\x82\xDC\x82\xB7\n");
    EXPECT_LT(FindInTable(GlobalVariables, key("x@GLOBAL")), 0) << "nothing stored";
}

// Counts the calls of the fit hook. It lives outside the test so that a lambda without captures
// can reach it.
int g_refits = 0;

TEST_F(FilesAndSystem, RegistryValuesRoundTripWithDefaultsAndTheFitRule) {
    SettingsHooks hooks;
    hooks.apply_full_screen_fit = [](int) { ++g_refits; };
    SetSettingsHooks(hooks);
    g_refits = 0;
    // Read before anything is stored: without a default a missing value is 0 or an empty string,
    // otherwise it is the default passed in.
    EXPECT_EQ(Int(kRegGetInt, {S("Count")}), 0);
    EXPECT_EQ(Int(kRegGetInt, {S("Count"), I(-4)}), -4);
    EXPECT_EQ(CallText(kRegGetStr, {S("Name")}), "s:");
    EXPECT_EQ(CallText(kRegGetStr, {S("Name"), S("none")}), "s:none");
    EXPECT_EQ(Int(kRegSetInt, {S("Count"), I(12)}), 0);
    EXPECT_EQ(Int(kRegSetStr, {S("Name"), S("\x95\x5C")}), 0);
    EXPECT_EQ(Int(kRegGetInt, {S("Count"), I(-4)}), 12);
    EXPECT_EQ(CallText(kRegGetStr, {S("Name"), S("none")}), "s:\x95\x5C");
    // Writing other names must not touch the display.
    EXPECT_EQ(g_refits, 0);
    // 511 bytes are kept, 512 read as missing.
    EXPECT_EQ(Int(kRegSetStr, {S("Long"), S(Repeat('x', 511).c_str())}), 0);
    EXPECT_EQ(CallText(kRegGetStr, {S("Long"), S("d")}), "s:" + Repeat('x', 511));
    // Storing the longer string still returns 0. The limit shows on reading, where the default "d"
    // comes back and not the 511 bytes stored before.
    EXPECT_EQ(Int(kRegSetStr, {S("Long"), S(Repeat('x', 512).c_str())}), 0);
    EXPECT_EQ(CallText(kRegGetStr, {S("Long"), S("d")}), "s:d");
    // FullScreenFit in any case re-fits the display.
    EXPECT_EQ(Int(kRegSetInt, {S("fullscreenfit"), I(1)}), 0);
    EXPECT_EQ(Int(kRegSetStr, {S("FULLSCREENFIT"), S("0")}), 0);
    // One call for the int write and one for the string write, each with a different spelling of
    // the name.
    EXPECT_EQ(g_refits, 2);
}

TEST_F(FilesAndSystem, SettingsDateTimeLocaleAndArchiveNames) {
    // 2014-01-10 09:07:05 local time.
    std::tm t{};
    // Years count from 1900 and months from 0, so 114 and 0 mean January 2014. The -1 further down
    // leaves it to mktime whether summer time applies.
    t.tm_year = 114;
    t.tm_mon = 0;
    t.tm_mday = 10;
    t.tm_hour = 9;
    t.tm_min = 7;
    t.tm_sec = 5;
    t.tm_isdst = -1;
    // Static, so the lambda below can use it without a capture and it still exists if the clock is
    // read later. TearDown takes the source away again.
    static int64_t stamp;
    stamp = static_cast<int64_t>(std::mktime(&t));
    platform::SetWallClockSource([] { return stamp; });
    EXPECT_EQ(CallText(0xfed7bfe9, {}), "s:14/01/10");
    EXPECT_EQ(CallText(0x0d389c2f, {}), "s:09:07:05");

    // LC_ALL goes before LANG, and an empty LC_ALL is passed over: "C" with a Japanese LANG gives
    // 1033, while an empty one gives 1041. The language alone is enough, as "ja" shows, and an
    // unknown or empty setting falls back to 1033.
    struct Locale {
        const char* all;
        const char* lang;
        int lcid;
    } locales[] = {{"", "ja_JP.UTF-8", 1041}, {"C", "ja_JP.UTF-8", 1033}, {"", "en_US.UTF-8", 1033},
                   {"", "ja", 1041},          {"", "xx_YY", 1033},       {"", "", 1033}};
    for (const Locale& l : locales) {
        setenv("LC_ALL", l.all, 1);
        // Cleared so that a value from the environment of the test run cannot decide the result
        // between the other two.
        unsetenv("LC_CTYPE");
        setenv("LANG", l.lang, 1);
        EXPECT_EQ(Int(0xf66cd6ea, {}), l.lcid) << l.all << " " << l.lang;
    }
    unsetenv("LC_ALL");
    unsetenv("LANG");

    SetNanido(3);
    SetGameSpeed(2);
    SetLogNoPic(1);
    for (int release : {0, 1}) {
        // The stored settings stay the same in both passes. Release mode makes the first two
        // commands answer 0 although SetLogNoPic(1) was called; the last two keep giving the 3 and
        // 2 set above.
        SetReleaseMode(release ? 2 : 0);  // a current-version archive, or a folder
        EXPECT_EQ(Int(0x6e6c641a, {}), release ? 0 : 1);
        EXPECT_EQ(Int(0x4b5ac64b, {}), release ? 0 : 1) << "debug_log_no_pic";
        EXPECT_EQ(Int(0x0692314a, {}), 3);
        EXPECT_EQ(Int(0x140c298e, {}), 2);
    }
    SetReleaseMode(0);
    SetLogNoPic(0);
    EXPECT_EQ(Int(0xc1d2b85a, {I(1)}), 1);
    EXPECT_EQ(GetFastModeFlag(), 1);
    // Put back to 0 by hand, because TearDown does not reset this flag.
    SetFastModeFlag(0);
    EXPECT_EQ(Int(0x87a631a6, {}), 0);
    EXPECT_EQ(Int(0x4afc6e20, {S("wall.bmp"), I(1)}), 3);

    EXPECT_EQ(PlainArchiveName("dir\\extra.arc"), "extra");
    // Both separators end a folder part, and just the last extension is dropped, so the dot inside
    // "c.d" survives.
    EXPECT_EQ(PlainArchiveName("a/b\\c.d.arc"), "c.d");
    EXPECT_EQ(PlainArchiveName("\x95\x5C.arc"), "\x95\x5C");  // 表: its 0x5C is a trail byte
    // The archive lies directly in the game folder, and no "dir" exists there. The command below
    // still succeeds, so it goes by the plain name.
    testsupport::WriteFileBytes(game / "extra.arc", arcpack::PackArchive(2, {{"in.txt", {'7', '\n'}}}));
    EXPECT_EQ(Int(0x4fac462c, {S("dir\\extra.arc")}), 0);
    int32_t h = Int(kOpen, {S("in.txt")});
    EXPECT_EQ(Int(kReadInt, {I(h)}), 7);
    Int(kClose, {I(h)});
    EXPECT_EQ(Int(0xf4bb403d, {S("extra")}), 0);
    // The file was readable through the archive a moment ago; once the command has been given
    // "extra", its members can no longer be found.
    EXPECT_EQ(IsNamedFilePresent("in.txt"), 0);
}

}  // namespace
}  // namespace engine
