// The development tools in the real player: a development-mode game whose
// library object is older than its edited source is recompiled by the
// compiler stand-in at the cross-object call, and the new code runs.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "engine/files/crc.h"
#include "engine/vm/command_index.h"
#include "tests/support/run_program.h"
#include "tests/support/test_support.h"
#include "tools/kvoasm/kvoasm.h"

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;

// Takes the builtin ids from the engine's own command index, so the assembled object calls the
// same commands the player knows. An assembly error fails the test but does not stop it.
std::vector<uint8_t> Assemble(const std::string& text) {
    kvoasm::Options options;
    options.builtin_id = engine::FindCommandIdByName;
    auto r = kvoasm::Assemble(text, options);
    EXPECT_TRUE(r.ok()) << r.error;
    return r.bytes;
}

// Serves both as text to assemble into an object and as the edited source; the value tells which
// of the two ran.
std::string Library(int value) {
    return ".func \"f\" f\nf:\n push.i " + std::to_string(value) + "\n ret\n";
}

// Sets access and change time to a fixed moment plus an offset, so which file is newer does not
// depend on how fast the test writes them.
void SetAge(const fs::path& p, int seconds) {
    struct timespec t[2];
    t[0].tv_sec = t[1].tv_sec = 1500000000 + seconds;
    t[0].tv_nsec = t[1].tv_nsec = 0;
    ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), t, 0), 0);
}

TEST(DevToolsRun, AnEditedLibraryIsRecompiledAtTheCrossObjectCall) {
    TempDir game, config, runtime, logs;
    // A loose "update" folder: development mode.
    testsupport::WriteFileText(game / "update" / "keep.txt", "x");
    testsupport::WriteFileText(game / "sorvek.env", "TITLEBAR DevTest\nREG_GLOBAL DEV_TEST\nREG_LOCAL RUN\n[EOF]\n");
    // The script names the function by the CRC-32 of "f" and the object by "lib". The call's
    // result stays on the stack, the label is pushed above it as first argument, and debug_trace
    // writes both. system_end then lets the player finish by itself.
    testsupport::WriteFileBytes(
        game / "start.kvo",
        Assemble(".func \"$init@GLOBAL\" init\n.entry main\ninit:\n ret\nmain:\n push.i " +
                 std::to_string(engine::CalcCrc32("f")) +
                 "\n push.s \"lib\"\n builtin object_call_func 2\n push.s \"library says\"\n"
                 " builtin.pop debug_trace 2\n builtin.pop system_end 0\n ret\n"));
    // The object from the old source; the source edited since.
    fs::create_directories(game / "scenario");
    testsupport::WriteFileBytes(game / "scenario" / "lib.kvo", Assemble(Library(1)));
    testsupport::WriteFileText(game / "lib.txt", Library(2));
    SetAge(game / "scenario" / "lib.kvo", 0);
    // The source is 60 seconds newer than the object, which is what makes the player recompile.
    SetAge(game / "lib.txt", 60);
    fs::copy_file(testsupport::BuildFolder() + "/tools/sorvek-compile-stub", game / "SorvekCompile.exe");

    const std::string argv = (logs / "argv.log").string();
    auto r = testsupport::RunProgram({testsupport::BuildFolder() + "/sorvek", "--headless", game.path.string()},
                                     {{"XDG_CONFIG_HOME", config.path.string()},
                                      {"XDG_RUNTIME_DIR", runtime.path.string()},
                                      {"SORVEK_PLATFORM", "headless"},
                                      {"SORVEK_STUB_LOG", argv}},
                                     "", 30000);
    EXPECT_EQ(r.exit_code, 0) << r.output;
    std::ifstream in(game / "debugout.log");
    std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The player's own log must show the command line it built, with the source's full path.
    EXPECT_NE(log.find("SorvekCompile.exe /f /t /d /txt /s" + (game / "lib.txt").string()), std::string::npos) << log;
    // The trace of the call's result: the new object's 2, never the old 1.
    EXPECT_NE(log.find(" library says 2 \n"), std::string::npos) << log;
    EXPECT_EQ(log.find(" library says 1 "), std::string::npos) << "the old object never ran\n" << log;
    std::ifstream calls(argv);
    std::string called((std::istreambuf_iterator<char>(calls)), std::istreambuf_iterator<char>());
    EXPECT_NE(called.find("[/s" + (game / "lib.txt").string() + "] in [" + game.path.string() + "]"), std::string::npos)
        << called;
}

}  // namespace
