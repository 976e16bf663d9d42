// The outside-debugger link end to end: the test debugger (sorvek-dbg-peer)
// starts the real player headless on the demo game and on a small fixture
// game, and its transcript is compared whole.
#include <gtest/gtest.h>

#include <string>

#include "engine/vm/command_index.h"
#include "tests/support/run_program.h"
#include "tests/support/test_support.h"
#include "tools/kvoasm/kvoasm.h"

namespace {

using testsupport::TempDir;

struct PeerRun {
    TempDir config, runtime, sockets;
    testsupport::ProgramResult Run(const std::string& commands, const std::string& game) {
        testsupport::WriteFileText(sockets / "commands", commands);
        std::string build = testsupport::BuildFolder();
        return testsupport::RunProgram(
            {build + "/tools/sorvek-dbg-peer", "--socket", (sockets / "link").string(), (sockets / "commands").string(),
             "--", build + "/sorvek", "--headless", game},
            {{"XDG_CONFIG_HOME", config.path.string()}, {"XDG_RUNTIME_DIR", runtime.path.string()},
             {"SORVEK_PLATFORM", "headless"}},
            "", 60000, false);
    }
};

// The demo's lines: 1 at the start of its entry, 2 before it paints, 3 in
// its idle loop, which counts @starts@GLOBAL up.
TEST(DemoDebugger, StopsBreaksReadsStepsAndEndsTheDemo) {
    PeerRun peer;
    auto r = peer.Run(
        "expect A002\nbreak START.KVO 3\nresume\nexpect-stop START.KVO 1\nquery @starts@GLOBAL\n"
        "step-over\nexpect-stop START.KVO 2\nquery @starts@GLOBAL\nquery @title@GLOBAL\ntext\n"
        "continue\nexpect-stop START.KVO 3\ncontinue\nexpect-stop START.KVO 3\npayload @starts@GLOBAL\n"
        "exit\nwait-exit\n",
        testsupport::BuildFolder() + "/demo");
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(r.output,
              "<- SEND A000 w=player l=0\n"
              "<- SEND A002 w=0 l=0\n"
              "-> SEND A004 w=615724772 l=3\n"
              "<- REPLY A004 result=0\n"
              "-> SEND A003 w=0 l=0\n"
              "<- REPLY A003 result=0\n"
              "<- COPYDATA 0 stop START.KVO 1 w=player\n"
              "-> SEND A00E w=-1322081057 l=0\n"
              "<- REPLY A00E result=-1\n"
              "-> SEND A007 w=0 l=0\n"
              "<- REPLY A007 result=0\n"
              "<- COPYDATA 0 stop START.KVO 2 w=player\n"
              "-> SEND A00E w=-1322081057 l=0\n"
              "<- COPYDATA 1 cell key=B132A4DF type=0 scope=1 payload=0\n"
              "<- REPLY A00E result=0\n"
              "-> SEND A00E w=-1897487283 l=0\n"
              "<- COPYDATA 1 cell key=8EE6A44D type=2 scope=1 payload=1\n"
              "<- REPLY A00E result=0\n"
              "-> SEND A00F w=0 l=1\n"
              "<- COPYDATA 2 text \"sorvek demo\"\n"
              "<- REPLY A00F result=0\n"
              "-> SEND A00A w=0 l=0\n"
              "<- REPLY A00A result=0\n"
              "<- COPYDATA 0 stop START.KVO 3 w=player\n"
              "-> SEND A00A w=0 l=0\n"
              "<- REPLY A00A result=0\n"
              "<- COPYDATA 0 stop START.KVO 3 w=player\n"
              "-> SEND A013 w=-1322081057 l=0\n"
              "<- REPLY A013 result=1\n"
              "-> SEND A00B\n"
              "<- REPLY A00B result=0\n"
              "<- SEND A001 w=0 l=0\n"
              "-- player exit 0\n");
}

// A game that ends by itself after two lines.
void WriteTwoLineGame(const TempDir& dir) {
    kvoasm::Options options;
    options.builtin_id = engine::FindCommandIdByName;
    auto kvo = kvoasm::Assemble(
        ".func \"$init@GLOBAL\" init\n.entry main\ninit:\n ret\nmain:\n line 1\n line 2\n builtin.pop system_end 0\n ret\n",
        options);
    ASSERT_TRUE(kvo.ok()) << kvo.error;
    testsupport::WriteFileBytes(dir / "start.kvo", kvo.bytes);
    testsupport::WriteFileText(dir / "sorvek.env", "TITLEBAR DebugTest\nREG_GLOBAL DBG_TEST\nREG_LOCAL RUN\n[EOF]\n");
}

// The fixture game stopped at its first line; then the peer hangs up (the
// game runs on and ends by itself) or forces the exit (the exit steps run).
TEST(DemoDebugger, AStoppedGameEndsWhenThePeerGoesOrForcesTheExit) {
    const std::string stopped =
        "<- SEND A000 w=player l=0\n"
        "<- SEND A002 w=0 l=0\n"
        "-> SEND A003 w=0 l=0\n"
        "<- REPLY A003 result=0\n"
        "<- COPYDATA 0 stop START.KVO 1 w=player\n";
    struct Row {
        const char* name;
        const char* commands;
        const char* ending;
    } rows[] = {
        {"peer gone", "hang-up\n", "-- hang up\n-- player exit 0\n"},
        {"forced exit", "exit\nwait-exit\n",
         "-> SEND A00B\n<- REPLY A00B result=0\n<- SEND A001 w=0 l=0\n-- player exit 0\n"},
    };
    for (const Row& row : rows) {
        TempDir game;
        WriteTwoLineGame(game);
        PeerRun peer;
        auto r = peer.Run(std::string("expect A002\nresume\nexpect-stop START.KVO 1\n") + row.commands,
                          game.path.string());
        EXPECT_EQ(r.exit_code, 0) << row.name << "\n" << r.output;
        EXPECT_EQ(r.output, stopped + row.ending) << row.name;
    }
}

}  // namespace
