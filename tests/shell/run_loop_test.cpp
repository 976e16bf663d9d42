// What happens around and after the run of the interpreter: the services the
// shell connects at start-up, the restarts of the run loop, the close
// question and the exit steps, on fixture games.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/files/archive.h"
#include "engine/system/mainwindow.h"
#include "engine/vm/builtin.h"
#include "engine/vm/interpreter.h"
#include "engine/vm/thread.h"
#include "graphics/pages/page.h"
#include "platform/message.h"
#include "platform/sjis.h"
#include "platform/window.h"
#include "tests/shell/fixture_game.h"
#include "tools/arcpack/arcpack.h"

namespace {

using shelltest::FixtureGame;
namespace fs = std::filesystem;

constexpr uint32_t kProbeId = 0x7e57c201;  // a test command: runs g_probe
void (*g_probe)() = nullptr;

void RegisterProbe(void (*probe)()) {
    g_probe = probe;
    engine::RegisterBuiltin(kProbeId, "t_probe", engine::TBuiltinKind::kOrdinary, [](int32_t, int) {
        if (g_probe) g_probe();
        engine::PushInt(0);
        return 0;
    });
}

const char* kEndAtInit = ".func \"$init@GLOBAL\" init\n.entry main\ninit:\n builtin.pop system_end 0\n ret\nmain:\n ret\n";

// A frame wait while the screen is locked ends at once: no frame can come.
TEST(RunLoop, FrameWaitEndsWhileTheScreenIsLocked) {
    FixtureGame game;
    game.Write(".func \"$init@GLOBAL\" init\n.entry main\ninit:\n builtin.pop screen_lock 0\n"
               " builtin.pop frame_wait 0\n builtin.pop frame_wait 0\n builtin.pop system_end 0\n ret\nmain:\n ret\n");
    auto r = game.Run(8000);
    EXPECT_EQ(r.exit_code, 0) << r.output;
}

TEST(RunLoop, MissingEntryIsAScriptErrorInDevelopmentMode) {
    struct Row {
        bool development;
        int code;  // unanswered: Cancel of the script error ends the run
    };
    for (const Row& row : {Row{true, 255}, Row{false, 0}}) {
        FixtureGame game;
        game.Write(".func \"$init@GLOBAL\" init\ninit:\n ret\n");
        if (row.development) game.MakeDevelopment();
        auto r = game.Run();
        EXPECT_EQ(r.exit_code, row.code) << r.output;
        EXPECT_NE(r.output.find("[start.kvs]実行関数が設定されていません。"), std::string::npos) << r.output;
        EXPECT_EQ(fs::exists(game.dir / "debugout.log"), row.development) << "script errors are logged";
        EXPECT_EQ(game.Reg("AbnormalTerminateFlg"), "0");
    }
}

// run_next_object ends the run; the loop starts the named object's entry.
TEST(RunLoop, RunNextObjectStartsTheSecondObject) {
    FixtureGame game;
    game.Write(".func \"$init@GLOBAL\" init\n.entry main\ninit:\n ret\nmain:\n push.s \"second\"\n"
               " builtin.pop run_next_object 1\nloop:\n push.i 10\n builtin.pop time_wait 1\n jmp loop\n");
    game.WriteObject("second.kvo", ".entry go\ngo:\n builtin.pop system_end 0\n ret\n");
    auto r = game.Run();
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(game.Reg("AbnormalTerminateFlg"), "0");
}

int g_entries = 0;

// The return to the title ends the run after its question; the loop starts
// the start object's entry again.
TEST(RunLoopDeathTest, ReturnToTheTitleRunsTheEntryAgain) {
    FixtureGame game;
    game.Write(".func \"$init@GLOBAL\" init\n.entry main\ninit:\n ret\nmain:\n builtin.pop 0x7e57c201 0\nloop:\n"
               " push.i 10\n builtin.pop time_wait 1\n jmp loop\n");
    EXPECT_EXIT(game.RunHere([] {
        platform::headless::ExpectBox({platform::Utf8ToCp932("タイトルに戻ります。よろしいですか？"), "", -1, platform::IDYES});
        RegisterProbe([] {
            if (++g_entries == 1) {
                engine::RequestReturnToTitle();
                return;
            }
            std::fprintf(stderr, "entry runs %d\n", g_entries);
            std::fflush(stderr);
            engine::CallBuiltin(engine::FindCommandIdByName("system_end").value(), 0, 0);
        });
    }),
                testing::ExitedWithCode(0), "entry runs 2");
    EXPECT_EQ(game.Reg("AbnormalTerminateFlg"), "0");
}

// "No" to the close question: the game goes on with its markers put back;
// a later end clears them.
TEST(RunLoopDeathTest, NoToTheCloseQuestionGoesOn) {
    FixtureGame game;
    game.Write(".func \"$init@GLOBAL\" init\n.entry main\ninit:\n ret\nmain:\n builtin.pop 0x7e57c201 0\n"
               " push.i 30\n builtin.pop time_wait 1\n builtin.pop 0x7e57c201 0\nloop:\n push.i 10\n"
               " builtin.pop time_wait 1\n jmp loop\n");
    EXPECT_EXIT(game.RunHere([] {
        platform::headless::ExpectBox({platform::Utf8ToCp932("終了してよろしいですか？"), "", -1, platform::IDNO});
        platform::headless::SetUnexpectedBoxHandler([](const auto&) { std::_Exit(7); });
        RegisterProbe([] {
            if (++g_entries == 1) {
                platform::headless::CloseButton();
                return;
            }
            // The close was answered in the pass between the two calls.
            if (platform::headless::PendingBoxExpectations() != 0) std::_Exit(8);
            const int marker = engine::ReadRegInt(engine::GetRegGlobalKey(), engine::GetRegLocalKey(), "AbnormalTerminateFlg", -1);
            std::fprintf(stderr, "still running, marker %d\n", marker);
            std::fflush(stderr);
            engine::CallBuiltin(engine::FindCommandIdByName("system_end").value(), 0, 0);
        });
    }),
                testing::ExitedWithCode(0), "still running, marker 1");
    EXPECT_EQ(game.Reg("AbnormalTerminateFlg"), "0");
    EXPECT_EQ(game.Reg("WinStat"), "0");
}

// With its own exit screen a game is asked nothing: the close becomes its
// request.
TEST(RunLoopDeathTest, OwnExitScreenAsksNothing) {
    FixtureGame game;
    game.Write(".func \"$init@GLOBAL\" init\n.entry main\ninit:\n ret\nmain:\n builtin.pop 0x7e57c201 0\n"
               " push.i 30\n builtin.pop time_wait 1\n builtin.pop 0x7e57c201 0\n ret\n",
               "GUIEXITDLG 1\n");
    EXPECT_EXIT(game.RunHere([] {
        platform::headless::SetUnexpectedBoxHandler([](const auto&) { std::_Exit(7); });
        RegisterProbe([] {
            if (++g_entries == 1) {
                platform::headless::CloseButton();
                return;
            }
            std::fprintf(stderr, "no question\n");
            std::fflush(stderr);
            engine::CallBuiltin(engine::FindCommandIdByName("system_end").value(), 0, 0);
        });
    }),
                testing::ExitedWithCode(0), "no question");
}

// The save root: the fast-read file's folder (development mode), or the
// documents folder with SAVETOMYDOC.
TEST(RunLoop, SaveRootFromTheFastReadFileOrTheDocumentsFolder) {
    {
        FixtureGame game;
        game.Write(kEndAtInit);
        game.MakeDevelopment();
        testsupport::TempDir saves;
        testsupport::WriteFileText(game.dir / "fastread.txt", "; the save folder\n" + saves.path.string() + "\n");
        auto r = game.Run();
        EXPECT_EQ(r.exit_code, 0) << r.output;
        EXPECT_TRUE(fs::is_directory(saves / "savedata")) << r.output;
    }
    {
        FixtureGame game;
        game.Write(kEndAtInit, "SAVETOMYDOC 1\nINSTFOL Maker\nINSTTO Title\n");
        auto r = game.Run();
        EXPECT_EQ(r.exit_code, 0) << r.output;
        EXPECT_TRUE(fs::is_directory(game.home / "Documents" / "Maker" / "Title")) << r.output;
    }
}

// The crash marker of the last run is asked about in development mode only.
TEST(RunLoop, CrashQuestionInDevelopmentModeOnly) {
    for (bool development : {true, false}) {
        FixtureGame game;
        game.Write(kEndAtInit);
        if (development) game.MakeDevelopment();
        game.SetReg("AbnormalTerminateFlg", "1");
        auto r = game.Run();
        EXPECT_EQ(r.exit_code, 0) << r.output;
        EXPECT_EQ(r.output.find("異常終了の検出") != std::string::npos, development) << r.output;
        EXPECT_EQ(game.Reg("AbnormalTerminateFlg"), "0");
    }
}

// A saved position in the bottom third of a client height below the screen's
// edge is raised to that line.
TEST(RunLoop, LowSavedWindowPositionIsRaised) {
    platform::Init(platform::BackendKind::Headless);
    const int screen_h = platform::GetSystemMetrics(platform::SM_CYSCREEN);
    platform::Shutdown();
    struct Row {
        int saved;
        int shown;
    };
    const int line = screen_h - 480 / 3;
    for (const Row& row : {Row{100, 100}, Row{line - 1, line - 1}, Row{line + 50, line}, Row{screen_h + 5, line}}) {
        FixtureGame game;
        game.Write(kEndAtInit);
        game.SetReg("WinPosX", "100");
        game.SetReg("WinPosY", std::to_string(row.saved));
        auto r = game.Run();
        EXPECT_EQ(r.exit_code, 0) << r.output;
        EXPECT_EQ(game.Reg("WinPosY"), std::to_string(row.shown)) << "saved " << row.saved;
    }
}

// Every page goes at the exit steps, kept ones and the front page too.
TEST(RunLoopDeathTest, ExitStepsFreeEveryPage) {
    FixtureGame game;
    game.Write(kEndAtInit);
    EXPECT_EXIT(game.RunHere([] {
        graphics::AddPageFreeHook([](graphics::TPage* page) {
            if (page->keep) std::fprintf(stderr, "kept page %dx%d freed\n", page->width, page->height);
        });
    }),
                testing::ExitedWithCode(0), "kept page 640x480 freed");
}

bool g_pumped = false;

// A folder scan pumps the window's messages after each file.
TEST(RunLoopDeathTest, FolderScanPumpsMessages) {
    FixtureGame game;
    game.Write(".func \"$init@GLOBAL\" init\n.entry main\ninit:\n builtin.pop 0x7e57c201 0\n ret\nmain:\n ret\n");
    testsupport::WriteFileText(game.dir / "extra" / "a.txt", "a");
    testsupport::WriteFileText(game.dir / "extra" / "b.txt", "b");
    EXPECT_EXIT(game.RunHere([] {
        RegisterProbe([] {
            engine::AddMessageHandler([](platform::HWND, platform::UINT message, platform::WPARAM, platform::LPARAM) {
                if (message == platform::WM_USER + 77) g_pumped = true;
                return 0;
            });
            platform::PostMessage(engine::GetMainWindow(), platform::WM_USER + 77, 0, 0);
            engine::MountArchive("extra", 0);
            std::fprintf(stderr, "pumped during the scan: %d\n", g_pumped ? 1 : 0);
            std::_Exit(0);
        });
    }),
                testing::ExitedWithCode(0), "pumped during the scan: 1");
}

// The hard-disk archive cache: a game on a slow medium gets copies of its
// archives in the fast-read folder, made again after an abnormal end when
// the user agrees to discard them.
TEST(RunLoopDeathTest, ArchiveCacheCopiesAndDiscards) {
    FixtureGame game;
    game.Write(".func \"$init@GLOBAL\" init\n.entry main\ninit:\n builtin.pop 0x7e57c201 0\n builtin.pop system_end 0\n"
               " ret\nmain:\n ret\n");
    // On the slow medium the objects come from an archive: loose files there
    // are not looked up once the cache folder is the base folder.
    const std::vector<uint8_t> start = testsupport::ReadFileBytes(game.dir / "start.kvo");
    fs::remove(game.dir / "start.kvo");
    testsupport::WriteFileBytes(game.dir / "scenario.arc", arcpack::PackArchive(3, {{"start.kvo", start}}));
    game.MakeDevelopment();
    testsupport::TempDir cache;
    testsupport::WriteFileText(game.dir / "fastread.txt", cache.path.string() + "\n");
    const std::vector<uint8_t> archive = arcpack::PackArchive(3, {{"x.png", {'x'}}});
    testsupport::WriteFileBytes(game.dir / "data.arc", archive);
    const std::string created = platform::Utf8ToCp932("[data]が新規に作成されました。キャッシュします");
    auto run = [&](bool discard) {
        EXPECT_EXIT(game.RunHere([&] {
            shell::UseArchiveCacheFolder = [](const std::string&, const std::string&) { return true; };
            if (discard) {
                platform::headless::ExpectBox({"", platform::Utf8ToCp932("異常終了の検出"), -1, platform::IDYES});
            }
            platform::headless::ExpectBox({created, "", -1, platform::IDOK});
            platform::headless::SetUnexpectedBoxHandler([](const platform::headless::ShownBox& box) {
                std::fprintf(stderr, "unexpected box: %s\n", platform::Cp932ToUtf8(box.text).c_str());
                std::_Exit(7);
            });
            // By the start script every box must have come.
            RegisterProbe([] {
                if (platform::headless::PendingBoxExpectations() != 0) std::_Exit(8);
            });
        }),
                    testing::ExitedWithCode(0), "")
            << (discard ? "discard" : "first copy");
        EXPECT_EQ(testsupport::ReadFileBytes(cache / "data.arc"), archive);
    };
    run(false);
    // The copy is current: only a discard makes it again.
    game.SetReg("AbnormalTerminateFlg", "1");
    run(true);
}

}  // namespace
