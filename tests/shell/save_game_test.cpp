// Saves in whole runs: the real program keeps a persistent counter and the
// read marks over two runs; in-process, a load request goes on from the
// save point with the saved values and a start event that says loaded 1,
// and a corrupt save brings the box and a fresh start with loaded 0.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "engine/config/regstore.h"
#include "engine/files/crc.h"
#include "engine/vm/builtin.h"
#include "engine/vm/engine_commands.h"
#include "engine/vm/command_index.h"
#include "engine/vm/hooks.h"
#include "engine/vm/interpreter.h"
#include "engine/vm/object.h"
#include "engine/vm/objectfile.h"
#include "engine/vm/thread.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "platform/sjis.h"
#include "save/load_save.h"
#include "save/save_state.h"
#include "shell/winmain.h"
#include "tests/save/save_fixture.h"
#include "tests/support/run_program.h"
#include "tests/support/test_support.h"
#include "tools/kvoasm/kvoasm.h"

namespace {

using testsupport::TempDir;
namespace fs = std::filesystem;

// Names such as system_end get their ids from the engine's own lookup, while the test commands
// stand in the script text as plain numbers. A failed assembly fails the test but does not stop
// it.
std::vector<uint8_t> Assemble(const std::string& text) {
    kvoasm::Options options;
    options.builtin_id = engine::FindCommandIdByName;
    auto result = kvoasm::Assemble(text, options);
    EXPECT_TRUE(result.ok()) << result.error;
    return result.bytes;
}

const char* kDefinition = "TITLEBAR SaveGameTest\nREG_GLOBAL SAVE_GAME_TEST\nREG_LOCAL RUN\n[EOF]\n";

// The real program on the game folder, with a config and runtime folder of
// the test's own.
testsupport::ProgramResult RunHeadless(const TempDir& game, const TempDir& config, const TempDir& runtime) {
    return testsupport::RunProgram({testsupport::BuildFolder() + "/sorvek", "--headless", game.path.string()},
                                   {{"XDG_CONFIG_HOME", config.path.string()},
                                    {"XDG_RUNTIME_DIR", runtime.path.string()},
                                    {"SORVEK_PLATFORM", "headless"}},
                                   "", 10000);
}

// Both runs share one set of folders. The init code raises #count once per run, so the first run
// leaves 1 and the second 2; a counter that was not written or not read back would still show 1 at
// the end.
TEST(SaveGame, APersistentCounterAndTheReadMarksOutliveTwoRuns) {
    TempDir dir, config, runtime;
    testsupport::WriteFileText(dir / "sorvek.env", kDefinition);
    testsupport::WriteFileBytes(dir / "start.kvo",
                                Assemble(".lines 8\n.func \"$init@GLOBAL\" init\n.entry main\ninit:\n line 3\n"
                                         " load int|persist|preinc \"#count\" 0\n pop\n line 5\n"
                                         " builtin.pop system_end 0\n ret\nmain:\n ret\n"));
    for (int run = 0; run < 2; ++run) {
        auto r = RunHeadless(dir, config, runtime);
        ASSERT_EQ(r.exit_code, 0) << r.output;
    }
    // The save root is the game folder (no fast-read file names another).
    fs::path system = dir / "savedata" / "sorvek_system.kvm";
    ASSERT_TRUE(fs::exists(system));
    // The file names the value by the CRC-32 of its name, the # included, so the key is computed
    // here and printed into the layout.
    char layout[200];
    std::snprintf(layout, sizeof layout,
                  "{\"kind\": \"system\", \"registry\": {}, \"values\": [{\"key\": %u, \"type\": \"int\", \"value\": 2}]}",
                  engine::CalcCrc32("#count"));
    testsupport::WriteFileText(dir / "layout.json", layout);
    EXPECT_EQ(savetest::RunSaveFilePy({"check", (dir / "layout.json").string(), system.string()}), "ok");

    std::vector<uint8_t> marks = testsupport::ReadFileBytes(dir / "savedata" / "sorvek_readmark.kvm");
    // This has to be fatal: the checks below read the name from the start of the buffer and index
    // byte 148, which a shorter file would not have.
    ASSERT_EQ(marks.size(), 148u + 17u) << "one record of 8 lines";
    EXPECT_EQ(std::string(reinterpret_cast<char*>(marks.data())), "START.KVO");
    EXPECT_EQ(marks[148] & 0x28, 0x28) << "lines 3 and 5 read in both runs";
}

// A slot written at a save point notes whether the message window was open
// then, which the start event after its load hands to the script.
TEST(SaveGame, ASlotNotesWhetherTheMessageWindowWasOpen) {
    for (const bool open : {true, false}) {
        SCOPED_TRACE(open ? "open" : "closed");
        TempDir dir, config, runtime;
        testsupport::WriteFileText(dir / "sorvek.env", kDefinition);
        // The console_open call is the only difference between the two scripts. It has to come
        // before save_point, since the flag describes the window at that moment.
        testsupport::WriteFileBytes(dir / "start.kvo",
                                    Assemble(std::string(".func \"$init@GLOBAL\" init\n.entry main\ninit:\n ret\nmain:\n"
                                                         " builtin.pop save_enable 0\n builtin.pop save_point_enable 0\n") +
                                             (open ? " builtin.pop console_open 0\n" : "") +
                                             " push.s \"t\"\n builtin.pop save_point 1\n push.i 1\n"
                                             " builtin.pop save_to_slot 1\n builtin.pop system_end 0\n ret\n"));
        auto r = RunHeadless(dir, config, runtime);
        ASSERT_EQ(r.exit_code, 0) << r.output;
        fs::path slot = dir / "savedata" / "sorvek_0001.sav";
        ASSERT_TRUE(fs::exists(slot));
        const std::string dump = savetest::RunSaveFilePy({"dump", slot.string()});
        EXPECT_NE(dump.find(open ? "\"console_open\": 1" : "\"console_open\": 0"), std::string::npos) << dump;
    }
}

// In-process runs: the test commands log to a file, read after the child
// ended.
constexpr uint32_t kInitId = 0x7e57a001, kLoadId = 0x7e57a002, kStartedId = 0x7e57a003, kValueId = 0x7e57a004;
// These are globals because the command handlers are lambdas without captures. Both paths are set
// before the child starts, so the handlers see them there.
std::string g_log_path, g_save_path;
int g_loads = 0;

// The stream is a temporary that closes at the end of the statement, so a line is in the file
// before the process can end, even by _Exit, which need not flush open streams.
void Log(const std::string& line) {
    std::ofstream(g_log_path, std::ios::app) << line << "\n";
}

// No jump leads to saved: it is reached when a loaded frame puts the script at its save_point
// call. Otherwise main runs, where a 0 from 0x7e57a002 leads to fresh and the end, and a 1 just
// returns. The script never sets @g, so 1234 at saved can come only from the save file.
const char* kGame =
    ".func \"$init@GLOBAL\" init\n.func \"onstart\" onstart\n.entry main\n"
    "init:\n builtin.pop 0x7e57a001 0\n ret\n"
    "onstart:\n load int|frame 0 -2\n builtin.pop 0x7e57a003 1\n ret\n"
    "main:\n builtin 0x7e57a002 0\n jf fresh\n ret\n"
    "fresh:\n builtin.pop system_end 0\n ret\n"
    "saved:\n push.s \"title\"\n builtin.pop save_point 1\n load int|global \"@g@GLOBAL\" 0\n"
    " builtin.pop 0x7e57a004 1\n builtin.pop system_end 0\n ret\n";

// Gives the offset of the first match, counted from the start of the code and not of the file, for
// use as the saved frame's ip. The result is -1 when the object does not parse or holds no match.
int32_t SavePointOffset(const std::vector<uint8_t>& object) {
    engine::ObjectFileContents contents;
    if (engine::ParseObjectFile(object, &contents) != engine::ObjectFileError::kNone) return -1;
    const uint8_t pattern[] = {0x35, 0x08, 0x93, 0x49, 0x00, 0xf8, 0x01, 0x00};
    for (size_t i = 0; i + sizeof pattern <= contents.code.size(); ++i)
        if (std::memcmp(contents.code.data() + i, pattern, sizeof pattern) == 0) return static_cast<int32_t>(i);
    return -1;
}

std::string RunInProcess(bool corrupt) {
    TempDir dir, config, runtime;
    testsupport::WriteFileText(dir / "sorvek.env", kDefinition);
    std::vector<uint8_t> object = Assemble(kGame);
    testsupport::WriteFileBytes(dir / "start.kvo", object);
    int32_t at = SavePointOffset(object);
    EXPECT_GT(at, 0);
    char frames[300];
    // The frame stands at the call itself, past the push of its argument, so the stack in the
    // layout must already hold the title. Its two entries, the int 0 and the text, match sp 2.
    std::snprintf(frames, sizeof frames,
                  "{\"object\": \"START.KVO\", \"ip\": %d, \"base\": 1, \"sp\": 2, \"discard\": 0, \"line\": 0, "
                  "\"a\": 0, \"b\": 0, \"c\": 0, \"resume\": 0, \"exit\": 0}",
                  at);
    using savetest::Int;
    using savetest::Str;
    std::string layout = "{\"kind\": \"save\", \"title\": \"\", \"depth\": 0, \"thumbnail\": null, \"frames\": [" +
                       std::string(frames) + "], \"audio\": \"\", \"console_open\": 0, \"backlog\": \"\", \"globals\": " +
                       savetest::JsonList({Int(engine::CalcCrc32("@g@GLOBAL"), 1234)}) + ", \"thread\": [], \"stack\": " +
                       savetest::JsonList({Int(0, 0), Str(0, "s", "title")}) + "}";
    testsupport::WriteFileText(dir / "layout.json", layout);
    fs::create_directories(dir / "savedata");
    g_save_path = (dir / "savedata" / "sorvek_0001.sav").string();
    EXPECT_EQ(savetest::RunSaveFilePy({"write", (dir / "layout.json").string(), g_save_path}), "ok");
    if (corrupt) {
        std::vector<uint8_t> bytes = testsupport::ReadFileBytes(g_save_path);
        bytes[save::kSaveHeaderSize + 128] ^= 0x01;  // the top frame is no longer at the call
        testsupport::WriteFileBytes(g_save_path, bytes);
    }
    g_log_path = (dir / "log.txt").string();
    g_loads = 0;
    // The script reaches exit code 0 through system_end. A return from WinMain gives 4 and a
    // failed chdir 3, so either fails the test. The environment and the working folder change in
    // the child only.
    EXPECT_EXIT(
        {
            setenv("XDG_CONFIG_HOME", config.path.c_str(), 1);
            setenv("XDG_RUNTIME_DIR", runtime.path.c_str(), 1);
            if (chdir(dir.path.c_str()) != 0) std::_Exit(3);
            platform::Init(platform::BackendKind::Headless);
            if (corrupt)
                platform::headless::ExpectBox({platform::Utf8ToCp932("ロードに失敗しました"), "", -1, platform::IDOK});
            engine::RegisterBuiltin(kInitId, "t_init", engine::TBuiltinKind::kOrdinary, [](int32_t, int) {
                // The init code runs this, so the hook is in place before the first start event.
                // The function is found by the CRC-32 of the name given in .func.
                engine::AddHook(0, shell::kStartEventKey, engine::FindFunctionAddress(engine::CalcCrc32("onstart")));
                engine::PushInt(0);
                return 0;
            });
            engine::RegisterBuiltin(kLoadId, "t_load", engine::TBuiltinKind::kOrdinary, [](int32_t, int) {
                // The first call asks for the load. A second call means that main was entered
                // again, so the load did not take the script to its save point.
                if (g_loads++ == 0) {
                    Log("load");
                    save::LoadPath = g_save_path;
                    save::JustLoaded = 1;
                    // The load comes after this handler has returned. The 1 pushed next makes the
                    // script leave main by ret; a 0 would send it to system_end and end the run
                    // first.
                    engine::SetVmState(engine::kVmLoad);
                    engine::PushInt(1);
                } else {
                    // A box still expected here was never shown, and the other text then makes the
                    // comparison of the log fail.
                    Log(platform::headless::PendingBoxExpectations() == 0 ? "fresh" : "fresh, no box");
                    engine::PushInt(0);
                }
                return 0;
            });
            engine::RegisterBuiltin(kStartedId, "t_started", engine::TBuiltinKind::kOrdinary, [](int32_t, int) {
                Log("start " + std::to_string(engine::ArgInt(1)));
                engine::PushInt(0);
                return 0;
            });
            engine::RegisterBuiltin(kValueId, "t_value", engine::TBuiltinKind::kOrdinary, [](int32_t, int) {
                Log("value " + std::to_string(engine::ArgInt(1)) + " just loaded " + std::to_string(save::JustLoaded));
                engine::PushInt(0);
                return 0;
            });
            shell::WinMain({"sorvek"});
            std::_Exit(4);
        },
        testing::ExitedWithCode(0), "");
    std::vector<uint8_t> log = testsupport::ReadFileBytes(g_log_path);
    return std::string(log.begin(), log.end());
}

TEST(SaveGameDeathTest, ALoadGoesOnFromTheSavePointWithTheSavedValues) {
    EXPECT_EQ(RunInProcess(false), "start 0\nload\nstart 1\nvalue 1234 just loaded 1\n");
}

// The request set JustLoaded to 1, yet the start event after the failed load must say 0. A value
// line would mean that the script had reached its saved part after all.
TEST(SaveGameDeathTest, ACorruptSaveGivesTheBoxAndAFreshStart) {
    EXPECT_EQ(RunInProcess(true), "start 0\nload\nstart 0\nfresh\n");
}

}  // namespace
