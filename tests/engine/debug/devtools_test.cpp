// The development tools: the compiler stand-in started and answered, the
// recompile-on-load rules, the editor's argument list, the title, the text
// log and the watch.
#include "engine/debug/devtools.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/config/settings_globals.h"
#include "engine/debug/error.h"
#include "engine/vm/builtin.h"
#include "engine/files/archive.h"
#include "engine/files/crc.h"
#include "engine/system/mainwindow.h"
#include "engine/vm/variables.h"
#include "platform/child_process.h"
#include "platform/headless.h"
#include "platform/pathmap.h"
#include "platform/platform.h"
#include "tests/engine/vm/interp_fixture.h"
#include "tests/support/run_program.h"
#include "tests/support/test_support.h"
#include "tools/arcpack/arcpack.h"

namespace {

using namespace engine;
namespace fs = std::filesystem;

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty string, so a log
// that was not written reads as "".
std::string ReadText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Sets a file's time in FILETIME units relative to a base.
void SetTime(const fs::path& p, int64_t units) {
    // FILETIME counts from 1601, so the base is 13000000000 seconds after that, and taking off the
    // 11644473600 seconds up to 1970 leaves the Unix time 1355526400. The sum stays positive for
    // the small offsets used here, so the division rounds down and the remainder is a valid
    // nanosecond part: units = -40 gives second 1355526399 and 9999960 * 100 = 999996000 ns.
    const int64_t base = 130000000000000000LL;  // a 2012 time, in 100 ns
    int64_t t = base + units;
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(t / 10000000 - 11644473600LL);
    times[0].tv_nsec = times[1].tv_nsec = static_cast<long>(t % 10000000 * 100);
    // A failed assertion leaves only this helper. The calling test is marked as failed but runs
    // on.
    ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), times, 0), 0) << p;
}

// Polls every 10 ms for at most about 5 seconds. It returns in silence when the time runs out, so
// a test that needs the children gone must check their results itself.
void WaitForChildren() {
    for (int i = 0; i < 500 && platform::RunningChildrenForTests() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

class DevTools : public vmtest::InterpTest {
protected:
    testsupport::TempDir game, logs;
    std::string log;

    void SetUp() override {
        ASSERT_TRUE(platform::Init(platform::BackendKind::Headless));
        ResetMainWindowForTests();
        InterpTest::SetUp();
        ResetDevelopmentToolsForTests();
        SetArchiveBaseDirOnDisk(game.path.string());
        SetReleaseMode(0);
        log = (logs / "argv.log").string();
        setenv("SORVEK_STUB_LOG", log.c_str(), 1);
        unsetenv("SORVEK_STUB_FAULT");
    }
    void TearDown() override {
        // Must come first: a child still running would go on using the log and folders, which are
        // removed once the fixture is destroyed.
        WaitForChildren();
        unsetenv("SORVEK_STUB_LOG");
        unsetenv("SORVEK_STUB_FAULT");
        SetEditorTemplate("");
        SetWatchList("");
        ResetDevelopmentToolsForTests();  // a later test's object loads must not recompile
        InterpTest::TearDown();
        ResetMainWindowForTests();
        platform::Shutdown();
    }
    // The stand-in as "SorvekCompile.exe" in a folder.
    void PutCompiler(const fs::path& folder, const char* name = "SorvekCompile.exe") {
        fs::create_directories(folder);
        // The copy keeps the executable bit of the built program, and a test that wants a compiler
        // that cannot be started takes it away afterwards.
        fs::copy_file(testsupport::BuildFolder() + "/tools/sorvek-compile-stub", folder / name,
                      fs::copy_options::overwrite_existing);
    }
    std::string Calls() const { return ReadText(log); }
};

constexpr const char* kSource = ".entry main\nmain:\n push.i 2\n ret\n";

TEST_F(DevTools, TheStandInIsStartedAndAnsweredWhateverItDoes) {
    struct Row {
        const char* name;
        const char* fault;  // SORVEK_STUB_FAULT
        int compiler;       // 0 none, 1 executable, 2 not executable
        bool started;
        bool writes;
    } rows[] = {
        {"compiles", "", 1, true, true},     {"fails", "fail", 1, true, false},
        {"killed", "signal", 1, true, false}, {"slow", "sleep", 1, true, true},
        {"absent", "", 0, false, false},      {"not executable", "", 2, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        testsupport::TempDir src;
        // Each row must see only its own call, since the log file is shared by the rows.
        fs::remove(log);
        if (row.compiler) PutCompiler(src.path, "sorvekcompile.EXE");  // found without regard to case
        // Without an execute bit the start is refused even for root, so this row gives the same
        // result whoever runs the tests.
        if (row.compiler == 2) fs::permissions(src / "sorvekcompile.EXE", fs::perms::owner_read);
        setenv("SORVEK_STUB_FAULT", row.fault, 1);
        testsupport::WriteFileText(src / "a.txt", kSource);
        const std::string source = (src / "a.txt").string();
        EXPECT_EQ(CompileScriptAndWait(source), row.started);
        // The flag is set in each row, also when no process could be started, so a caller waiting
        // for it is not left hanging.
        EXPECT_TRUE(GetCompilerDoneFlag());
        // The object goes into a "scenario" folder next to the source, which did not exist before
        // the compile.
        EXPECT_EQ(fs::exists(src / "scenario" / "a.kvo"), row.writes);
        if (row.started) {
            EXPECT_EQ(Calls(), "[" + (src / "sorvekcompile.EXE").string() + "] [/f] [/t] [/d] [/txt] [/s" + source +
                                   "] in [" + src.path.string() + "]\n");
        }
        EXPECT_EQ(platform::RunningChildrenForTests(), 0) << "reaped";
    }
}

// Unlike CompileScriptAndWait, RunScriptCompiler returns while the child is still at work. The
// "sleep" fault keeps the first child alive long enough for the second to be counted beside it.
TEST_F(DevTools, TwoDroppedSourcesCompileAtOnce) {
    testsupport::TempDir src;
    PutCompiler(src.path);
    setenv("SORVEK_STUB_FAULT", "sleep", 1);
    testsupport::WriteFileText(src / "a.txt", kSource);
    testsupport::WriteFileText(src / "b.txt", kSource);
    EXPECT_TRUE(RunScriptCompiler((src / "a.txt").string()));
    EXPECT_TRUE(RunScriptCompiler((src / "b.txt").string()));
    EXPECT_EQ(platform::RunningChildrenForTests(), 2);
    WaitForChildren();
    PumpMessages();
    EXPECT_TRUE(fs::exists(src / "scenario" / "a.kvo"));
    EXPECT_TRUE(fs::exists(src / "scenario" / "b.kvo"));
}

// The object may be up to 40 units (4 microseconds) older than its source and still count as
// current. An age of -40 leaves it alone and -41 compiles it. Even a much older object is used as
// it is when there is no source or no compiler.
TEST_F(DevTools, AnObjectIsRecompiledOnlyWhenItsSourceIsNewer) {
    struct Row {
        const char* name;
        const char* source;  // in the game folder, or "" for none
        int64_t objectAge;   // object time minus source time, FILETIME units
        bool compiler;
        bool compiles;
    } rows[] = {
        {"object newer", "a.txt", 100, true, false},   {"older by 40", "a.txt", -40, true, false},
        {"older by 41", "a.txt", -41, true, true},     {"kvs source", "a.kvs", -1000, true, true},
        {"no source", "", -1000, true, false},         {"no compiler", "a.txt", -1000, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        testsupport::TempDir g;
        // Each row has its own game folder, so mounts from the row before are dropped before the
        // new "scenario" folder is mounted.
        SetArchiveBaseDirOnDisk(g.path.string());
        ResetArchives();
        fs::remove(log);
        fs::create_directories(g / "scenario");
        testsupport::WriteFileText(g / "scenario" / "a.kvo", "old object");
        if (*row.source) {
            testsupport::WriteFileText(g / row.source, kSource);
            SetTime(g / row.source, 0);
        }
        // The time is set after the file is written, because writing would replace it with the
        // current time.
        SetTime(g / "scenario" / "a.kvo", row.objectAge);
        if (row.compiler) PutCompiler(g.path);
        ASSERT_EQ(MountArchive("scenario", 0), 0);
        // The files were created behind the platform's back, so a folder listing remembered from
        // earlier could hide them.
        platform::ForgetFolderCache();
        // The name has a folder, a capital letter and an extension, yet it must lead to a.txt in
        // the game folder and a.kvo in "scenario".
        LoadObjectForDevelopment("dir\\A.kvo");
        EXPECT_EQ(fs::exists(log), row.compiles);
        const std::string object = ReadText(g / "scenario" / "a.kvo");
        if (row.compiles) {
            // Searching backwards from position 0 can match only at the start, so this tests for
            // the object header as a prefix.
            EXPECT_EQ(object.rfind("SorvekObjV1.000", 0), 0u) << "the new object is in place";
        } else {
            EXPECT_EQ(object, "old object") << "the object is used as it is";
        }
        // Holds in each row, so a recompile leaves no copy of the old object behind either.
        EXPECT_FALSE(fs::exists(g / "scenario" / "a.kvo.old"));
    }
    // Release mode never compiles.
    SetReleaseMode(2);
    fs::remove(log);
    LoadObjectForDevelopment("a");
    EXPECT_FALSE(fs::exists(log));
    SetReleaseMode(0);
}

TEST_F(DevTools, ANewSourceIsCompiledAndTheScenarioFoldersMountedAgain) {
    testsupport::TempDir g;
    SetArchiveBaseDirOnDisk(g.path.string());
    ResetArchives();
    PutCompiler(g.path);
    testsupport::WriteFileText(g / "fresh.txt", kSource);
    fs::create_directories(g / "scenario");
    testsupport::WriteFileText(g / "scenario" / "other.kvo", "x");
    // The folder is mounted while it holds only other.kvo. Opening fresh.kvo below therefore shows
    // that the object made after this mount can be found.
    ASSERT_EQ(MountArchive("scenario", 0), 0);
    LoadObjectForDevelopment("fresh");
    EXPECT_TRUE(fs::exists(g / "scenario" / "fresh.kvo"));
    TScriptObject* object = OpenScriptObject("fresh.kvo");
    ASSERT_NE(object, nullptr);
    EXPECT_NE(EntryAddress(*object), nullptr);
}

// Source and compiler are both at hand, so only the object's place inside an archive keeps it from
// being compiled.
TEST_F(DevTools, NothingInAnArchiveIsDeletedOrCompiled) {
    testsupport::TempDir g;
    SetArchiveBaseDirOnDisk(g.path.string());
    ResetArchives();
    PutCompiler(g.path);
    testsupport::WriteFileText(g / "packed.txt", kSource);
    auto arc = arcpack::PackArchive(2, {{"packed.kvo", {'o', 'b', 'j'}}});
    testsupport::WriteFileBytes(g / "scenario.arc", arc);
    // A result of 1 or more means an archive was mounted; a plain folder gives 0 and would make
    // the test pointless.
    ASSERT_GE(MountArchive("scenario", 0), 1);
    LoadObjectForDevelopment("packed");
    EXPECT_FALSE(fs::exists(log));
    EXPECT_TRUE(fs::exists(g / "scenario.arc"));
}

TEST_F(DevTools, EditorArgumentsReplaceTheFirstPlaceholders) {
    struct Row {
        const char* name;
        const char* editor;
        std::vector<std::string> args;
    } rows[] = {
        {"both", "/opt/ed/ed -Y=%line% \"%fn%\"", {"/opt/ed/ed", "-Y=12", "/g/my src/a.txt"}},
        {"no line", "ed \"%fn%\"", {"ed", "/g/my src/a.txt"}},
        {"no file", "ed +%line%", {"ed", "+12"}},
        {"neither", "ed --new", {"ed", "--new"}},
        {"only the first", "ed %fn% %fn% %line% %line%", {"ed", "/g/my src/a.txt", "%fn%", "12", "%line%"}},
        {"quoted program", "\"/opt/my ed/ed\" ;x %line%", {"/opt/my ed/ed", ";x", "12"}},
    };
    for (const Row& row : rows) EXPECT_EQ(EditorArguments(row.editor, "/g/my src/a.txt", 12), row.args) << row.name;
    // A path holding "%line%" is never touched again.
    EXPECT_EQ(EditorArguments("ed \"%fn%\" %line%", "/g/%line%.txt", 3),
              (std::vector<std::string>{"ed", "/g/%line%.txt", "3"}));
}

TEST_F(DevTools, TheErrorReporterOpensTheEditorAtTheLine) {
    testsupport::TempDir g;
    SetArchiveBaseDirOnDisk(g.path.string());
    ResetArchives();
    fs::create_directories(g / "scenario");
    testsupport::WriteFileText(g / "ed.txt", "source");
    RegisterBuiltin(0x7e570077, "fail", TBuiltinKind::kOrdinary, [](int32_t, int) {
        ReportScriptError("fail : test");
        PushInt(0);
        return 0;
    });
    kvoasm::Options options;
    // Gives the assembler the id of the test's own builtin and leaves other names to the engine's
    // command table.
    options.builtin_id = [](std::string_view n) -> std::optional<uint32_t> {
        if (n == "fail") return 0x7e570077u;
        return FindCommandIdByName(n);
    };
    auto kvo = kvoasm::Assemble(".entry main\n.lines 8\nmain:\n line 7\n builtin.pop fail 0\n ret\n", options);
    ASSERT_TRUE(kvo.ok()) << kvo.error;
    testsupport::WriteFileBytes(g / "scenario" / "ed.kvo", kvo.bytes);
    platform::ForgetFolderCache();
    ResetArchives();
    ASSERT_EQ(MountArchive("scenario", 0), 0);
    TScriptObject* obj = OpenScriptObject("ed.kvo");
    ASSERT_NE(obj, nullptr);
    thread->frames[0].ip = EntryAddress(*obj);
    const std::string stub = testsupport::BuildFolder() + "/tools/sorvek-compile-stub";
    SetEditorTemplate(stub + " -Y=%line% \"%fn%\"");
    InstallDevelopmentTools();
    // Automatic opening is on for this one turn only, so no later report starts an editor.
    SetAutoOpenErrorLine(1);
    TurnReporting();
    SetAutoOpenErrorLine(0);
    WaitForChildren();
    // Cuts off the working folder, which does not matter here, and compares just the program and
    // its arguments.
    EXPECT_EQ(Calls().substr(0, Calls().find(" in [")),
              "[" + stub + "] [-Y=7] [" + (g / "ed.txt").string() + "]");
}

TEST_F(DevTools, TitleTextLogAndWatch) {
    // Both position functions need a running script to name, so they are called from inside a
    // builtin and not from the test body.
    RegisterBuiltin(0x7e570078, "pos", TBuiltinKind::kOrdinary, [](int32_t, int) {
        ShowScriptPosInTitle();
        SetErrorPosText();
        PushInt(0);
        return 0;
    });
    kvoasm::Options options;
    // The script uses a single builtin, so each name may map to the same id.
    options.builtin_id = [](std::string_view) -> std::optional<uint32_t> { return 0x7e570078u; };
    auto kvo = kvoasm::Assemble(".entry main\n.lines 4\nmain:\n line 3\n builtin.pop pos 0\n ret\n", options);
    testsupport::WriteFileBytes(game / "pos.kvo", kvo.bytes);
    thread->frames[0].ip = EntryAddress(*OpenScriptObject("pos.kvo"));
    Turn();
    AppendErrorPosText("shown text");
    EXPECT_EQ(ErrorPosText(), "POS.kvs(3)\nshown text");
    AppendErrorPosText(std::string(9000, 'x'));
    // The text is capped at 8191 bytes. The 21 bytes already there leave room for 8170 of the 9000
    // added.
    EXPECT_EQ(ErrorPosText().size(), 8191u);

    // Variables are stored under the CRC of their name with "@GLOBAL" added, and the watch finds
    // them by the short name.
    TScriptValue score = MakeInt(42, CalcCrc32("@score@GLOBAL"));
    score.scope = kScopeGlobal;
    StoreVariable(score, nullptr);
    TScriptValue flag = MakeFloat(1.5f, CalcCrc32("#flag@GLOBAL"));
    flag.scope = kScopePersistent;
    StoreVariable(flag, nullptr);
    TScriptValue name = MakeString("abc", CalcCrc32("@name@GLOBAL"));
    name.scope = kScopeGlobal;
    StoreVariable(name, nullptr);
    EXPECT_EQ(FormatVariableWatch("@score #flag foo @name @gone"), "42 1.500000e+00 \"abc\" ??? ");

    // In release mode none of it acts.
    ResetDevelopmentToolsForTests();
    SetReleaseMode(2);
    SetErrorPosText();
    AppendErrorPosText("x");
    EXPECT_EQ(ErrorPosText(), "");
    SetReleaseMode(0);
}

}  // namespace
