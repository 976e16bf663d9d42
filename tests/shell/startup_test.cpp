// Start-up, the run loop and the exit steps, on fixture games: the real
// program as a child process, and in-process runs for injected input.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "engine/config/registry.h"
#include "engine/config/regstore.h"
#include "engine/vm/builtin.h"
#include "engine/vm/command_index.h"
#include "engine/vm/thread.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "platform/sjis.h"
#include "shell/folders.h"
#include "shell/instance.h"
#include "shell/winmain.h"
#include "tests/support/run_program.h"
#include "tests/support/test_support.h"
#include "tools/kvoasm/kvoasm.h"

namespace {

using testsupport::TempDir;

// Turns script text into the bytes of a start.kvo. The options let the text call commands by name,
// such as system_end. A failed assembly marks the test as failed but does not stop it.
std::vector<uint8_t> Assemble(const std::string& text) {
    kvoasm::Options options;
    options.builtin_id = engine::FindCommandIdByName;
    auto result = kvoasm::Assemble(text, options);
    EXPECT_TRUE(result.ok()) << result.error;
    return result.bytes;
}

// These names are used again elsewhere: Game::Reg reads under STARTUP_TEST and RUN, and the second
// instance test takes its lock under the TITLEBAR text. Change them together.
const char* kDefinition = "TITLEBAR StartupTest\nREG_GLOBAL STARTUP_TEST\nREG_LOCAL RUN\n[EOF]\n";

// Each game has its own folders for the game, the registry and the runtime files, so stored values
// and instance locks do not pass from one test to another.
struct Game {
    TempDir dir;
    TempDir config;
    TempDir runtime;
    // A null definition leaves sorvek.env out, for the start without one.
    void Write(const std::string& kvoText, const char* definition = kDefinition) {
        if (definition) testsupport::WriteFileText(dir / "sorvek.env", definition);
        testsupport::WriteFileBytes(dir / "start.kvo", Assemble(kvoText));
    }
    // Starts the built program as a child process with this game's folders in its environment. A
    // run that hangs is bounded by the timeout.
    testsupport::ProgramResult Run(int timeout_ms = 10000) {
        return testsupport::RunProgram({testsupport::BuildFolder() + "/sorvek", "--headless", dir.path.string()},
                                       {{"XDG_CONFIG_HOME", config.path.string()},
                                        {"XDG_RUNTIME_DIR", runtime.path.string()},
                                        {"SORVEK_PLATFORM", "headless"}},
                                       "", timeout_ms);
    }
    // Points this process at the registry folder the child used, below its XDG_CONFIG_HOME. That
    // setting is process-wide, so it is made again on each call. "(none)" means the value was not
    // stored.
    std::string Reg(const char* value) {
        engine::SetRegistryFolder((config.path / "sorvek").string());
        char text[512];
        engine::ReadRegString("STARTUP_TEST", "RUN", value, "(none)", text, sizeof text);
        return text;
    }
};

// The shortest run that goes through start-up and the exit steps: system_end is called in the init
// function, before main has anything to do.
const char* kEndAtInit = ".func \"$init@GLOBAL\" init\n.entry main\ninit:\n builtin.pop system_end 0\n ret\nmain:\n ret\n";

TEST(Startup, FixtureGamesEndAsTheyShould) {
    struct Row {
        const char* name;
        const char* kvo;
        bool definition;
        int code;
        const char* says;  // UTF-8
    };
    // The two script faults end with code 0 like a good run, so only the message tells them apart.
    const Row rows[] = {
        {"no definition file", kEndAtInit, false, 255, "起動に必要なファイルが不足しています。"},
        {"no $init@GLOBAL", ".entry main\nmain:\n ret\n", true, 0, "[start.kvq]に $init@GLOBAL 関数がありません"},
        {"no entry function", ".func \"$init@GLOBAL\" init\ninit:\n ret\n", true, 0, "[start.kvs]実行関数が設定されていません。"},
        {"system_end in $init", kEndAtInit, true, 0, ""},
    };
    for (const auto& row : rows) {
        Game game;
        game.Write(row.kvo, row.definition ? kDefinition : nullptr);
        auto r = game.Run();
        EXPECT_EQ(r.exit_code, row.code) << row.name << "\n" << r.output;
        EXPECT_NE(r.output.find(row.says), std::string::npos) << row.name << "\n" << r.output;
        // The registry keys come from the definition, so without one there is nothing to look up.
        if (row.definition) {
            EXPECT_EQ(game.Reg("AbnormalTerminateFlg"), "0") << row.name << ": the crash marker is cleared";
            EXPECT_EQ(game.Reg("WinStat"), "0") << row.name;
        }
    }
}

TEST(Startup, SecondInstanceIsRefused) {
    Game game;
    game.Write(kEndAtInit);
    // The lock is held by the test process, under the game's title and in the runtime folder that
    // the child gets, so the child meets it as if another copy were running.
    ASSERT_EQ(shell::AcquireInstanceLock("StartupTest", game.runtime.path.string()), shell::TInstanceLock::kAcquired);
    auto r = game.Run();
    // Released before the second run below, which must be able to take the lock itself.
    shell::ReleaseInstanceLock();
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("既に起動中です"), std::string::npos) << r.output;
    EXPECT_EQ(game.Reg("AbnormalTerminateFlg"), "(none)") << "a refused copy writes nothing";
    r = game.Run();
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(r.output.find("既に起動中です"), std::string::npos) << "the lock went with its holder";
}

TEST(Startup, GameFolderIsTheFirstArgumentThatIsNoOption) {
    struct Row { std::vector<std::string> args; std::string folder; };
    // The program name is not taken for a folder, both option forms are passed over, and g3 is
    // ignored because g2 came first.
    const Row rows[] = {
        {{"sorvek"}, ""},
        {{"sorvek", "game"}, "game"},
        {{"sorvek", "--headless", "/DEBUG:1234", "g2", "g3"}, "g2"},
    };
    for (const auto& row : rows) EXPECT_EQ(shell::FindGameFolder(row.args), row.folder);
}

TEST(Startup, FastReadLines) {
    // Of these seven lines four are dropped, two blank and two holding only a comment, and they do
    // not count towards the three wanted. The others lose their outer spaces and the comment
    // behind them; the single slash of /fast/cache starts no comment.
    std::string text = "\n  ; only a comment\n// another\n  /fast/cache ; the folder\n\nsecond\nvi +%line% %fn% // editor\n";
    auto lines = shell::ParseFastReadText(text, 3);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "/fast/cache");
    EXPECT_EQ(lines[1], "second");
    EXPECT_EQ(lines[2], "vi +%line% %fn%");
    TempDir dir;
    // Missing parents are made too, and a slash at the end is accepted. 0 is success, and the
    // empty path is refused with 1.
    EXPECT_EQ(shell::CreateSaveFolder((dir / "a/b/savedata/").string()), 0);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "a/b/savedata"));
    EXPECT_EQ(shell::CreateSaveFolder(""), 1);
}

// The script text below calls the command by this number, so both must be changed together.
constexpr uint32_t kCloseId = 0x7e57c105;

TEST(StartupDeathTest, CloseWithYesRunsTheExitSteps) {
    Game game;
    game.Write(".func \"$init@GLOBAL\" init\n.entry main\ninit:\n ret\nmain:\n builtin.pop 0x7e57c105 0\nloop:\n"
               " push.i 10\n builtin.pop time_wait 1\n jmp loop\n");
    // The block runs in a child process, so the environment, the working folder and the platform
    // set up there do not reach the test process. What the child stored on disk does, and is read
    // afterwards. The script loops without end, so only the close can finish the run; a return
    // from WinMain would give code 4.
    EXPECT_EXIT(
        {
            setenv("XDG_CONFIG_HOME", game.config.path.c_str(), 1);
            setenv("XDG_RUNTIME_DIR", game.runtime.path.c_str(), 1);
            if (chdir(game.dir.path.c_str()) != 0) std::_Exit(3);
            platform::Init(platform::BackendKind::Headless);
            platform::headless::ExpectBox({platform::Utf8ToCp932("終了してよろしいですか？"), "", -1, platform::IDYES});
            engine::RegisterBuiltin(kCloseId, "t_close", engine::TBuiltinKind::kOrdinary, [](int32_t, int) {
                // Pressed from inside a script command, so the close arrives while the script is
                // running. The expected box, set before WinMain, answers it with Yes.
                platform::headless::CloseButton();
                engine::PushInt(0);
                return 0;
            });
            shell::WinMain({"sorvek"});
            std::fprintf(stderr, "WinMain returned\n");
            std::_Exit(4);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EQ(game.Reg("AbnormalTerminateFlg"), "0");
    EXPECT_EQ(game.Reg("WinStat"), "0");
    EXPECT_NE(game.Reg("WinPosX"), "(none)") << "window mode: the position is kept";
}

}  // namespace

#include "tools/arcpack/arcpack.h"

namespace {

// The release mode from the first mounts: a script error is shown (and,
// unanswered, ends the run with -1) in development mode only.
TEST(Startup, FirstMountsDecideTheReleaseMode) {
    // Nothing in the script makes a page 5, so releasing it is the script error. In release mode
    // the run goes on to system_end and gives 0; in development mode the exit code -1 reaches the
    // parent as 255.
    const char* kvo = ".func \"$init@GLOBAL\" init\n.entry main\ninit:\n push.i 5\n builtin.pop page_release 1\n"
                      " builtin.pop system_end 0\n ret\nmain:\n ret\n";
    struct Row {
        const char* name;
        std::vector<const char*> folders;   // loose mounts
        std::vector<const char*> archives;  // V3 archives of one member
        int code;
    };
    // In the fourth row the loose update1 speaks for development, but the update archive is found
    // later and wins, giving 0. In the last row the archive comes first and the loose fastdata
    // folder wins, giving 255.
    const Row rows[] = {
        {"nothing decides: release", {}, {}, 0},
        {"a loose update folder: development", {"update"}, {}, 255},
        {"a current archive: release", {}, {"update"}, 0},
        {"the last found decides (update after update1)", {"update1"}, {"update"}, 0},
        {"fastdata after update", {"fastdata"}, {"update"}, 255},
    };
    for (const auto& row : rows) {
        Game game;
        game.Write(kvo);
        // The file inside only serves to make the folder exist.
        for (const char* f : row.folders) testsupport::WriteFileText(game.dir / f / "note.txt", "x");
        for (const char* a : row.archives) {
            auto bytes = arcpack::PackArchive(3, {{"note.txt", {'x'}}});
            testsupport::WriteFileBytes(game.dir / (std::string(a) + ".arc"), bytes);
        }
        auto r = game.Run();
        EXPECT_EQ(r.exit_code, row.code) << row.name << "\n" << r.output;
    }
}

}  // namespace
