// The outside-debugger link in one process: the test plays the debugger on a
// thread of its own (the peer tool's command runner over a real socket),
// while the main thread connects and runs assembled scripts.
#include "engine/debug/debugger.h"

#include <cstdlib>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "engine/files/crc.h"
#include "engine/vm/thread_commands.h"
#include "platform/debug_link.h"
#include "platform/headless.h"
#include "platform/message.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "tests/engine/vm/interp_fixture.h"
#include "tests/support/headless_fixture.h"
#include "tools/sorvek-dbg-peer/peer.h"

namespace {

using namespace engine;

// main calls sub, which calls sub2; the line numbers tell the depths apart
// (main 1-4 at depth 0, sub 10-11 at 1, sub2 20 at 2).
const char kNested[] = R"(
    .entry main
    .func "sub" sub
    .func "sub2" sub2
    main:
    line 1
    push.f 1.5
    set.f.pop float|global "@f@GLOBAL" 0
    push.s "abc"
    set.s.pop str|global "@s@GLOBAL" 0
    line 2
    call.pop "sub" 0
    line 3
    push.s "xyz"
    set.s.pop str|global "@s@GLOBAL" 0
    line 4
    ret
    sub:
    locals 0
    push.i 7
    set.i.pop int|frame 0 0
    line 10
    call.pop "sub2" 0
    line 11
    ret
    sub2:
    line 20
    ret
)";

// Connecting asks for the first line, and the peer's first commands answer
// the greeting.
const char kGreeting[] = "expect A002\n";

class DebuggerLink : public vmtest::InterpTest {
protected:
    testsupport::TempDir socket_dir;
    std::string socket_path;

    void SetUp() override {
        // The platform comes up before the interpreter fixture and goes down after it, so TearDown
        // runs in the opposite order.
        ASSERT_TRUE(platform::Init(platform::BackendKind::Headless));
        ResetMainWindowForTests();
        platform::headless::SetUnexpectedBoxHandler([](const platform::headless::ShownBox& box) {
            ADD_FAILURE() << "unexpected message box: " << box.text;
        });
        InterpTest::SetUp();
        RegisterHookAndThreadCommands();
        ResetDebuggerForTests();
        InstallDebuggerLink();
        socket_path = (socket_dir / "link").string();
        // The connecting side finds the socket through this variable. The path lies in the test's
        // own temporary directory, so runs do not meet on one socket.
        setenv("SORVEK_DEBUG_SOCKET", socket_path.c_str(), 1);
    }
    void TearDown() override {
        ResetDebuggerForTests();
        // Puts the real peer check back, in case a test replaced it.
        platform::SetDebugPeerUidForTests(nullptr);
        unsetenv("SORVEK_DEBUG_SOCKET");
        InterpTest::TearDown();
        ResetMainWindowForTests();
        platform::Shutdown();
    }

    // Runs the script under a debugger that follows `commands`; answers the
    // debugger's transcript. The link ends at the script's end (0xA001).
    std::string Debug(const std::string& source, const std::string& commands, bool expectOk = true) {
        Start(source);
        // The socket is opened on this thread before the peer starts, so ConnectDebugger cannot
        // get ahead of it.
        int listener = dbgpeer::ListenOn(socket_path);
        EXPECT_GE(listener, 0);
        // The peer thread writes transcript and ok, and this thread reads them only after join, so
        // they need no lock. If no player is accepted, ok stays false.
        std::string transcript;
        bool ok = false;
        std::thread peer([&] {
            int fd = dbgpeer::AcceptPlayer(listener, 10000);
            if (fd < 0) return;
            transcript = dbgpeer::Converse(fd, commands, 10000, platform::DebugLinkSelfId(), ok);
            // A peer that gave up hangs up, so a stop never waits for ever.
            close(fd);
        });
        // The peer thread must already be running, because connecting waits for its answer. The
        // number after /DEBUG: has to be non-zero for a link to be tried.
        ConnectDebugger("game /DEBUG:7");
        // One pass at a time with the list head selected anew, so threads the script creates get
        // their turn as well. The limit of 100 keeps a script that never ends from hanging the
        // test.
        for (int pass = 0; pass < 100 && GetThreadListHead(); ++pass) {
            SelectThread(GetThreadListHead());
            RunPasses(1);
        }
        // This has to come before join: the peer's wait-exit command waits for the message sent
        // here.
        NotifyDebuggerExit();
        peer.join();
        close(listener);
        EXPECT_EQ(ok, expectOk) << transcript;
        // The script thread has normally ended and left the list by now, so the fixture's pointer
        // must not be used again.
        thread = nullptr;
        return transcript;
    }

    int RunPasses(int passes) {
        // Static because the hook stays installed after this function returns and would otherwise
        // refer to a dead local.
        static int left;
        left = passes;
        // The hook ends the interpreter by returning 1 when the count runs out. With 3 passes it
        // answers 0, 0 and then 1.
        RunHooks.dispatch_system_request = [] { return --left <= 0 ? 1 : 0; };
        return RunInterpreter();
    }

    // The stops of a transcript, "OBJECT LINE" each.
    static std::vector<std::string> Stops(const std::string& transcript) {
        // A piece such as "<- COPYDATA 0 stop TEST.KVO 3 w=" yields "TEST.KVO 3". Order and
        // repeats are kept, so the tests can compare the exact sequence of stops.
        std::vector<std::string> stops;
        const std::string tag = "<- COPYDATA 0 stop ";
        for (size_t at = transcript.find(tag); at != std::string::npos; at = transcript.find(tag, at + 1)) {
            size_t end = transcript.find(" w=", at);
            stops.push_back(transcript.substr(at + tag.size(), end - at - tag.size()));
        }
        return stops;
    }
};

TEST_F(DebuggerLink, ConnectGreetsAsksForBreakPointsAndStopsAtTheFirstLine) {
    std::string t = Debug(kNested, std::string(kGreeting) + "break TEST.KVO 3\nresume\n"
                                                             "expect-stop TEST.KVO 1\ncontinue\n"
                                                             "expect-stop TEST.KVO 3\ncontinue\nwait-exit\n");
    // Searching backwards from position 0 makes this a prefix test: these two messages must be the
    // very first, in this order.
    EXPECT_EQ(t.rfind("<- SEND A000 w=player l=0\n<- SEND A002 w=0 l=0\n", 0), 0u) << t;
    EXPECT_EQ(Stops(t), (std::vector<std::string>{"TEST.KVO 1", "TEST.KVO 3"}));
    EXPECT_NE(t.find("<- SEND A001 w=0 l=0\n"), std::string::npos) << t;
    EXPECT_EQ(t.find("unset bytes"), std::string::npos) << t;
}

TEST_F(DebuggerLink, StepsFollowTheDepthTheyWereAskedAt) {
    struct Row {
        int from;
        const char* step;
        int to;
    } rows[] = {
        {10, "step-over", 11}, {10, "step-in", 20}, {10, "step-deeper", 20}, {20, "step-over", 11},
        {2, "step-deeper", 10}, {11, "step-in", 3},  {2, "step-over", 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.step) + " from " + std::to_string(row.from));
        // Break points and step state are dropped for each row, and the hooks are installed again.
        ResetDebuggerForTests();
        InstallDebuggerLink();
        // Debug leaves the fixture's thread pointer null, so every row gets a new thread to start
        // its script on.
        thread = CreateScriptThread(0);
        SelectThread(thread);
        // For the first row this breaks at 10, steps over and expects 11. The clear before the
        // last continue leaves nothing more to stop at, so the script runs to its end.
        std::string commands = std::string(kGreeting) + "break TEST.KVO " + std::to_string(row.from) +
                               "\nresume\nexpect-stop TEST.KVO 1\ncontinue\nexpect-stop TEST.KVO " +
                               std::to_string(row.from) + "\n" + row.step + "\nexpect-stop TEST.KVO " +
                               std::to_string(row.to) + "\nclear\ncontinue\nwait-exit\n";
        std::string t = Debug(kNested, commands);
        EXPECT_EQ(Stops(t), (std::vector<std::string>{"TEST.KVO 1", "TEST.KVO " + std::to_string(row.from),
                                                      "TEST.KVO " + std::to_string(row.to)}))
            << t;
    }
}

TEST_F(DebuggerLink, QueriesAnswerCellsAndTokensNeverAddresses) {
    std::string t = Debug(kNested, std::string(kGreeting) +
                                       "break TEST.KVO 10\nbreak TEST.KVO 3\nresume\nexpect-stop TEST.KVO 1\n"
                                       "continue\nexpect-stop TEST.KVO 10\n"
                                       "local 0\nlocal-payload 0\nlocal 5\nlocal -1\n"
                                       "continue\nexpect-stop TEST.KVO 3\n"
                                       "query @f@GLOBAL\npayload @f@GLOBAL\nquery @s@GLOBAL\ntext\n"
                                       "query @missing@GLOBAL\npayload @missing@GLOBAL\nlocal 0\n"
                                       "step-over\nexpect-stop TEST.KVO 4\n"
                                       "text 1\ntext 999\nquery @s@GLOBAL\ntext\ncontinue\nwait-exit\n");
    // Globals are asked for by the CRC-32 of their name, and the answered cell carries the same
    // key.
    const uint32_t f = CalcCrc32("@f@GLOBAL"), s = CalcCrc32("@s@GLOBAL");
    char cells[512];
    std::snprintf(cells, sizeof cells,
                  "<- COPYDATA 1 cell key=%X type=1 scope=1 payload=1069547520\n<- REPLY A00E result=0\n", f);
    EXPECT_NE(t.find(cells), std::string::npos) << t;
    // A float travels as its bits: 1.5 is 0x3FC00000, which is 1069547520 in decimal.
    EXPECT_NE(t.find("<- REPLY A013 result=1069547520\n"), std::string::npos) << t;
    // A string cell carries a small token instead of a pointer. The first string handed out gets
    // token 1, which a text request then turns into the characters.
    std::snprintf(cells, sizeof cells, "<- COPYDATA 1 cell key=%X type=2 scope=1 payload=1\n", s);
    EXPECT_NE(t.find(cells), std::string::npos) << t;
    // The local of sub, a slot past its locals, and a negative index.
    EXPECT_NE(t.find("-> SEND A011 w=0 l=0\n<- COPYDATA 1 cell key=0 type=0 scope=3 payload=7\n<- REPLY A011 result=0\n"),
              std::string::npos)
        << t;
    EXPECT_NE(t.find("<- REPLY A012 result=7\n"), std::string::npos) << t;
    // The request and its reply are matched as one piece, which proves that no cell was sent
    // between them.
    EXPECT_NE(t.find("-> SEND A011 w=5 l=0\n<- REPLY A011 result=0\n"), std::string::npos) << t;
    EXPECT_NE(t.find("-> SEND A011 w=-1 l=0\n<- REPLY A011 result=0\n"), std::string::npos) << t;
    // Main has no locals: nothing is sent for slot 0 there.
    EXPECT_NE(t.find("-> SEND A011 w=0 l=0\n<- REPLY A011 result=0\n"), std::string::npos) << t;
    // An unknown name answers -1 to the cell query but 0 to the payload query, so only the first
    // tells a missing variable from one holding 0.
    EXPECT_NE(t.find("<- REPLY A00E result=-1\n"), std::string::npos) << t;
    EXPECT_NE(t.find("<- REPLY A013 result=0\n"), std::string::npos) << t;
    // The text while the variable holds that string; after it was replaced
    // the old token and a forged one give nothing; the new string a new token.
    EXPECT_NE(t.find("<- COPYDATA 2 text \"abc\"\n"), std::string::npos) << t;
    EXPECT_NE(t.find("-> SEND A00F w=0 l=1\n<- REPLY A00F result=0\n"), std::string::npos) << t;
    EXPECT_NE(t.find("-> SEND A00F w=0 l=999\n<- REPLY A00F result=0\n"), std::string::npos) << t;
    // The new string has its own token, 2, instead of reusing 1, so an old token cannot show a
    // different string.
    std::snprintf(cells, sizeof cells, "<- COPYDATA 1 cell key=%X type=2 scope=1 payload=2\n", s);
    EXPECT_NE(t.find(cells), std::string::npos) << t;
    EXPECT_NE(t.find("<- COPYDATA 2 text \"xyz\"\n"), std::string::npos) << t;
}

TEST_F(DebuggerLink, TheFirstLineStopsWhicheverThreadRunsIt) {
    // Main has no line marks, so it cannot take the first stop itself. It creates t2, named by its
    // CRC-32, and waits; the first line anyone runs is 30, in the other thread.
    std::string source = R"(
        .entry main
        .func "t2" t2
        main:
        push.i )" + std::to_string(CalcCrc32("t2")) + R"(
        builtin.pop thread_create 1
        push.i 10
        builtin.pop time_wait 1
        ret
        t2:
        line 30
        line 31
        ret
    )";
    // No break point is set, so the stop at 30 can only come from the request for the first line.
    std::string t = Debug(source, std::string(kGreeting) + "resume\nexpect-stop TEST.KVO 30\nstep-in\n"
                                                           "expect-stop TEST.KVO 31\ncontinue\nwait-exit\n");
    EXPECT_EQ(Stops(t), (std::vector<std::string>{"TEST.KVO 30", "TEST.KVO 31"}));
}

TEST_F(DebuggerLink, APeerThatHangsUpDuringAStopLetsTheGameRunOnUnlinked) {
    std::string t = Debug(kNested, std::string(kGreeting) + "break TEST.KVO 3\nresume\nexpect-stop TEST.KVO 1\n"
                                                            "hang-up\n");
    EXPECT_EQ(Stops(t), (std::vector<std::string>{"TEST.KVO 1"}));
    // Losing the link clears all that belonged to it: the debugger's window, its break points and
    // the connected state the interpreter asks for.
    EXPECT_EQ(GetDebuggerWindow(), 0u);
    EXPECT_EQ(CountBreakPoints(), 0);
    EXPECT_EQ(RunHooks.debugger_connected(), 0);
}

// These tests need no peer for most of their work: they send the link's messages straight to the
// main window, or call the platform's link functions directly.
class DebuggerMessages : public testsupport::HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        ResetDebuggerForTests();
        window = MakeMainWindow();
        // Registered as a handler, HandleDebuggerMessage is reached through the window's own
        // procedure, as a message from outside would be.
        AddMessageHandler(HandleDebuggerMessage);
    }
    void TearDown() override {
        ResetDebuggerForTests();
        HeadlessTest::TearDown();
    }
    // Returns the handler's answer directly. For adding and removing a break point, 0 means done
    // and 1 means refused.
    platform::LRESULT Send(platform::UINT message, platform::WPARAM w = 0, platform::LPARAM l = 0) {
        return platform::SendMessage(window, message, w, l);
    }
    platform::HWND window = nullptr;
};

TEST_F(DebuggerMessages, BreakPointTableKeepsOrderRefusesDoublesAndTheSixtyFifth) {
    EXPECT_EQ(Send(kDbgAddBreakPoint, 1, 10), 0);
    EXPECT_EQ(Send(kDbgAddBreakPoint, 1, 10), 1);
    EXPECT_EQ(Send(kDbgAddBreakPoint, 2, 20), 0);
    EXPECT_EQ(Send(kDbgAddBreakPoint, 3, 30), 0);
    EXPECT_EQ(CountBreakPoints(), 3);
    EXPECT_EQ(Send(kDbgRemoveBreakPoint, 1, 10), 0);
    EXPECT_EQ(Send(kDbgRemoveBreakPoint, 1, 10), 1);
    ASSERT_EQ(CountBreakPoints(), 2);
    // Removing the first entry moves the others up without changing their order, so keys 2 and 3
    // are now at 0 and 1.
    EXPECT_EQ(BreakPointAt(0).name_key, 2u);
    EXPECT_EQ(BreakPointAt(1).name_key, 3u);
    EXPECT_EQ(Send(kDbgClearBreakPoints), 0);
    EXPECT_EQ(CountBreakPoints(), 0);
    // The same key with different lines fills the table, which shows that a double is a match of
    // both key and line.
    for (int i = 0; i < kMaxBreakPoints; ++i) EXPECT_EQ(Send(kDbgAddBreakPoint, 9, i), 0);
    // "BreakPointが多すぎます。"
    platform::headless::ExpectBox({"BreakPoint\x82\xAA\x91\xBD\x82\xB7\x82\xAC\x82\xDC\x82\xB7\x81" "B", "", -1,
                                   platform::IDOK});
    EXPECT_EQ(Send(kDbgAddBreakPoint, 9, 64), 1);
    EXPECT_EQ(CountBreakPoints(), kMaxBreakPoints);
    // Steps and the plain resume do nothing while not stopped; messages
    // that are not the link's reach the default procedure.
    EXPECT_EQ(Send(kDbgStepOver), 0);
    // Both answer 0 although nothing is stopped, so a late command from a debugger does no harm to
    // the state checked below.
    EXPECT_EQ(Send(kDbgContinue), 0);
    EXPECT_FALSE(IsStoppedAtBreakPoint());
    EXPECT_EQ(HandleDebuggerMessage(window, 0xA006, 0, 0), 0);
    EXPECT_EQ(HandleDebuggerMessage(window, 0xA00B, 0, 0), 0);
}

TEST_F(DebuggerMessages, NoDebugArgumentMeansNoLink) {
    // No argument, no number, zero, and text before the digits all count as no debugger; none of
    // them may open a link.
    for (const char* line : {"", "game", "/DEBUG:", "/DEBUG:0", "/DEBUG:x12"}) {
        ConnectDebugger(line);
        EXPECT_EQ(GetDebuggerWindow(), 0u) << line;
        EXPECT_FALSE(platform::IsDebugLinkOpen());
    }
}

TEST_F(DebuggerMessages, OnlyAPeerOfOurOwnUserIsKeptAndAMalformedFrameEndsTheLink) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    // Both ends of the pair belong to this process, so a foreign user can only be simulated: the
    // replaced lookup reports an id one above our own.
    platform::SetDebugPeerUidForTests([](int) { return std::optional<uint32_t>(getuid() + 1); });
    EXPECT_FALSE(platform::AdoptDebugLink(pair[0], {}));
    // The test closes just its own end, since the other one was handed to AdoptDebugLink.
    close(pair[1]);
    platform::SetDebugPeerUidForTests(nullptr);

    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    bool closed = false;
    ASSERT_TRUE(platform::AdoptDebugLink(pair[0], {nullptr, [&] { closed = true; }}));
    // A payload from the peer: no debugger sends data.
    platform::TDebugFrame bad;
    bad.kind = platform::kDebugFrameSend;
    // The kind and message are ordinary ones, so the payload is the only reason to reject the
    // frame.
    bad.message = kDbgResume;
    bad.payload = {1, 2, 3, 4};
    auto bytes = platform::EncodeDebugFrame(bad);
    ASSERT_EQ(write(pair[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    // The close arrives through the message queue, so messages must be pumped until the callback
    // has run. The loop is bounded, so a link that never closes fails the test instead of hanging
    // it.
    for (int i = 0; i < 2000 && !closed; ++i) {
        platform::WaitForPostedMessage(5);
        PumpMessages();
    }
    EXPECT_TRUE(closed);
    EXPECT_FALSE(platform::IsDebugLinkOpen());
    close(pair[1]);
}

TEST_F(DebuggerMessages, FrameHeadersRoundTripAndRefuseUnknownKinds) {
    platform::TDebugFrame f;
    f.kind = platform::kDebugFrameCopyData;
    f.message = 2;
    // A negative value checks that the sign survives the encoding.
    f.wParam = -5;
    f.lParam = 0x7fffffff;
    f.seq = 77;
    f.payload = {'a', 0};
    auto bytes = platform::EncodeDebugFrame(f);
    ASSERT_EQ(bytes.size(), platform::kDebugFrameHeaderSize + 2);
    platform::TDebugFrame g;
    uint32_t length = 0;
    ASSERT_TRUE(platform::DecodeDebugFrameHeader(bytes, g, length));
    EXPECT_EQ(g.kind, f.kind);
    EXPECT_EQ(g.wParam, -5);
    EXPECT_EQ(g.lParam, 0x7fffffff);
    EXPECT_EQ(g.seq, 77u);
    // The decoder reads just the header and reports the payload's size separately; the two payload
    // bytes are not part of g.
    EXPECT_EQ(length, 2u);
    // Kinds 0 and 4 are the values just outside the accepted range.
    for (uint32_t kind : {0u, 4u}) {
        bytes[0] = static_cast<uint8_t>(kind);
        EXPECT_FALSE(platform::DecodeDebugFrameHeader(bytes, g, length)) << kind;
    }
    // A valid kind goes back in first, so that only the length can cause the refusal.
    bytes[0] = 1;
    bytes[23] = 0x7f;  // a length far past the limit
    EXPECT_FALSE(platform::DecodeDebugFrameHeader(bytes, g, length));
}

TEST_F(DebuggerMessages, AnUnansweredLinkAsksAfterTenSecondsOfTheFakeClockAndNoEndsWithOne) {
    testsupport::TempDir dir;
    // Nobody listens on this path, so the link stays unanswered until the wait runs out.
    setenv("SORVEK_DEBUG_SOCKET", (dir / "nobody").c_str(), 1);
    // "デバッガが応答していません。もう１０秒待ちますか？"
    const std::string question =
        "\x83" "f\x83o\x83" "b\x83K\x82\xAA\x89\x9E\x93\x9A\x82\xB5\x82\xC4\x82\xA2\x82\xDC\x82\xB9\x82\xF1\x81"
        "B\x82\xE0\x82\xA4\x82P\x82O\x95" "b\x91\xD2\x82\xBF\x82\xDC\x82\xB7\x82\xA9\x81H";
    // Answering No ends the process, so the block runs in a child process. Yes buys a second wait
    // of ten seconds, and the two make 20000 ms on the fake clock; no real time has to pass for
    // them.
    EXPECT_EXIT(
        {
            const uint32_t start = platform::headless::Now();
            platform::headless::ExpectBox({question, "", platform::MB_YESNO | platform::MB_ICONERROR, platform::IDYES});
            platform::headless::ExpectBox({question, "", -1, platform::IDNO});
            platform::AddExitHandler([start] {
                // Printed from an exit handler because nothing after ConnectDebugger would run,
                // and to stderr because that is where EXPECT_EXIT looks for its text.
                std::fprintf(stderr, "waited %u ms, %zu boxes\n", platform::headless::Now() - start,
                             platform::headless::PendingBoxExpectations());
            });
            ConnectDebugger("/DEBUG:12");
        },
        ::testing::ExitedWithCode(1), "waited 20000 ms, 0 boxes");
    unsetenv("SORVEK_DEBUG_SOCKET");
}

}  // namespace
