// The script error path: call-chain prefix, the debug log and the
// Retry/Cancel box, driven by assembled scripts failing at several depths.
#include <ctime>
#include <regex>
#include <thread>

#include "debug_fixture.h"
#include "engine/config/settings_globals.h"
#include "engine/debug/debug_log.h"
#include "engine/vm/engine_commands.h"

using namespace engine;
namespace hl = platform::headless;
using debugtest::EndRunModeCalls;

namespace {

constexpr uint32_t kFailId = 0x7e570101;      // reports "t_fail : boom %d" with 7
constexpr uint32_t kFailTextId = 0x7e570102;  // reports "t_fail : [%s]" with argument 1
constexpr uint32_t kLogId = 0x7e570103;       // LogScriptError("t_log : %d", 5)

int FailHandler(int32_t, int) {
    ReportScriptError("t_fail : boom %d", 7);
    PushInt(-1);
    return 0;
}
int FailTextHandler(int32_t, int) {
    const std::string text(ArgText(1));
    ReportScriptError("t_fail : [%s]", text.c_str());
    PushInt(-1);
    return 0;
}
int LogHandler(int32_t, int) {
    LogScriptError("t_log : %d", 5);
    PushInt(0);
    return 0;
}

std::vector<std::pair<const TScriptObject*, int>>& EditorJumps() {
    static std::vector<std::pair<const TScriptObject*, int>> jumps;
    return jumps;
}

class ErrorReport : public debugtest::DebugTest {
protected:
    void SetUp() override {
        DebugTest::SetUp();
        RegisterBuiltin(kFailId, "t_fail", TBuiltinKind::kOrdinary, FailHandler);
        RegisterBuiltin(kFailTextId, "t_fail_text", TBuiltinKind::kOrdinary, FailTextHandler);
        RegisterBuiltin(kLogId, "t_log", TBuiltinKind::kOrdinary, LogHandler);
        EditorJumps().clear();
        ErrorReportHooks.open_editor_at_line = [](const TScriptObject* o, int line) {
            EditorJumps().push_back({o, line});
        };
        SetAutoOpenErrorLine(0);
    }
    void TearDown() override {
        SetAutoOpenErrorLine(0);
        DebugTest::TearDown();
    }

    // "start" calls f1 .. f<depth> in the object "lib" (line 10 + k); the
    // innermost one (or start itself at depth 0) runs `failing` on line 99
    // and then hands -1's replacement to capture.
    void LoadChain(int depth, const std::string& failing, const std::string& start_name = "start") {
        std::string lib;
        for (int k = 1; k <= depth; ++k) lib += ".func \"f" + std::to_string(k) + "\" f" + std::to_string(k) + "\n";
        for (int k = 1; k <= depth; ++k) {
            lib += "f" + std::to_string(k) + ":\nline " + std::to_string(10 + k) + "\n";
            if (k < depth) lib += "call.pop \"f" + std::to_string(k + 1) + "\" 0\n";
            else lib += "line 99\n" + failing + "\n";
            lib += "ret\n";
        }
        if (depth > 0) {
            ASSERT_NE(Load("lib", lib), nullptr);
        }
        std::string main = ".entry main\nmain:\nline 1\n";
        main += depth > 0 ? "call.pop \"f1\" 0\n" : "line 99\n" + failing + "\n";
        main += "ret\n";
        ASSERT_NE(Start(main, start_name), nullptr);
    }
    std::string Asm(std::string text) const {
        const std::pair<std::string, uint32_t> names[] = {
            {"t_fail_text", kFailTextId}, {"t_fail", kFailId}, {"t_log", kLogId}};
        for (const auto& [name, id] : names) {
            for (size_t at; (at = text.find(" " + name + " ")) != std::string::npos;) {
                text.replace(at + 1, name.size(), std::to_string(id));
            }
        }
        return text;
    }
};

// Depth 0 to 4: the current frame and up to three callers, outermost first;
// from four frames on the message starts on a new line.
TEST_F(ErrorReport, CallChainPrefixAtEachDepth) {
    const struct {
        int depth;
        const char* prefix;
    } rows[] = {
        {0, "START.KVO(99) : "},
        {1, "START.KVO(1).LIB.KVO(99) : "},
        {2, "START.KVO(1).LIB.KVO(11).LIB.KVO(99) : "},
        {3, "START.KVO(1).LIB.KVO(11).LIB.KVO(12).LIB.KVO(99) : \n"},
        {4, "LIB.KVO(11).LIB.KVO(12).LIB.KVO(13).LIB.KVO(99) : \n"},
    };
    for (const auto& row : rows) {
        for (bool release : {false, true}) {
            SCOPED_TRACE(std::to_string(row.depth) + (release ? " release" : " development"));
            FreeAllScriptObjects();
            ResetThread(thread);
            std::filesystem::remove(save_root / "debugout.log");
            vmtest::CapturedCells().clear();
            EndRunModeCalls() = 0;
            Release(release);
            LoadChain(row.depth, Asm("builtin t_fail 0\nbuiltin.pop capture 1"));
            const std::string text = std::string(row.prefix) + "t_fail : boom 7";
            if (!release) hl::ExpectBox({text, "", 0x40015, platform::IDRETRY});
            Turn();
            // Retry: the script goes on behind the command with its fallback.
            ASSERT_EQ(vmtest::CapturedCells().size(), 1u);
            EXPECT_EQ(vmtest::CapturedCells()[0].i, -1);
            if (release) {
                EXPECT_FALSE(HasLog());
                EXPECT_EQ(EndRunModeCalls(), 0);
            } else {
                EXPECT_EQ(debugtest::WithoutStamps(Log()), text + "\n");
                EXPECT_EQ(EndRunModeCalls(), 1);
            }
        }
    }
}

TEST_F(ErrorReport, LogEntryIsStampedWithTheLocalDateAndTime) {
    LoadChain(0, Asm("builtin.pop t_fail 0"));
    hl::ExpectBox({"", "", 0x40015, platform::IDRETRY});
    const std::time_t before = std::time(nullptr);
    Turn();
    const std::time_t after = std::time(nullptr);
    auto stamp = [](std::time_t t) {
        std::tm tm{};
        localtime_r(&t, &tm);
        char s[32];
        std::strftime(s, sizeof s, "%y%m%d_%H%M ", &tm);
        return std::string(s);
    };
    const std::string log = Log();
    const std::string rest = "START.KVO(99) : t_fail : boom 7\n";
    EXPECT_TRUE(log == stamp(before) + rest || log == stamp(after) + rest) << log;
}

// Entries are appended, one per report; earlier text is kept.
TEST_F(ErrorReport, LogIsAppended) {
    testsupport::WriteFileText(save_root / "debugout.log", "older entry\n");
    LoadChain(0, Asm("builtin.pop t_fail 0\nbuiltin.pop t_log 0"));
    hl::ExpectBox({"START.KVO(99) : t_fail : boom 7", "", 0x40015, platform::IDRETRY});
    Turn();
    EXPECT_EQ(debugtest::WithoutStamps(Log()),
              "older entry\nSTART.KVO(99) : t_fail : boom 7\nSTART.KVO(99) : t_log : 5\n");
    EXPECT_EQ(EndRunModeCalls(), 1);  // the log-only twin leaves the run modes alone
}

// "%" in an object's file name or in a string argument is text, never a
// conversion.
TEST_F(ErrorReport, PercentSignsAreData) {
    LoadChain(1, Asm("push.s \"100%s%n%d\"\nbuiltin.pop t_fail_text 1"), "a%s%n");
    const std::string text = "A%S%N.KVO(1).LIB.KVO(99) : t_fail : [100%s%n%d]";
    hl::ExpectBox({text, "", 0x40015, platform::IDRETRY});
    Turn();
    EXPECT_EQ(debugtest::WithoutStamps(Log()), text + "\n");
}

// A long message is cut once, at a whole character, and the log and the box
// get the same text.
TEST_F(ErrorReport, LongTextIsCutAtACharacterTheSameInLogAndBox) {
    std::string long_text;
    for (int i = 0; i < 700; ++i) long_text += "\\x83\\x41";  // ア, 1400 bytes
    LoadChain(0, Asm("push.s \"" + long_text + "\"\nbuiltin.pop t_fail_text 1"));
    hl::ExpectBox({"", "", 0x40015, platform::IDRETRY});
    Turn();
    ASSERT_EQ(hl::ShownBoxes().size(), 1u);
    const std::string shown = hl::ShownBoxes()[0].text;
    const std::string head = "START.KVO(99) : t_fail : [";
    ASSERT_EQ(shown.substr(0, head.size()), head);
    EXPECT_LE(shown.size(), 1023u);
    EXPECT_GE(shown.size(), 1022u);
    EXPECT_EQ((shown.size() - head.size()) % 2, 0u) << "a character was split";
    EXPECT_EQ(debugtest::WithoutStamps(Log()), shown + "\n");
}

TEST_F(ErrorReport, WithoutAnObjectUnderTheInstructionPointerTheMessageIsBare) {
    thread->frames[0].ip = nullptr;
    hl::ExpectBox({"t_direct : 3", "", 0x40015, platform::IDRETRY});
    ReportScriptError("t_direct : %d", 3);
    EXPECT_EQ(debugtest::WithoutStamps(Log()), "t_direct : 3\n");
}

// The editor opens at the failing line when AutoOpenErrorLine is on; a
// failure in an object without read marks, called from one with them, also
// opens the outermost frame's position.
TEST_F(ErrorReport, EditorJump) {
    const struct {
        const char* name;
        int auto_open;
        bool lib_has_marks;
        size_t jumps;
    } rows[] = {
        {"off", 0, false, 0},
        {"library called from a scenario", 1, false, 2},
        {"scenario object", 1, true, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FreeAllScriptObjects();
        ResetThread(thread);
        EditorJumps().clear();
        SetAutoOpenErrorLine(row.auto_open);
        ASSERT_NE(Load("lib", std::string(row.lib_has_marks ? ".lines 200\n" : "") +
                                  Asm(".func \"f1\" f1\nf1:\nline 42\nbuiltin.pop t_fail 0\nret\n")),
                  nullptr);
        ASSERT_NE(Start(".lines 100\n.entry main\nmain:\nline 7\ncall.pop \"f1\" 0\nret\n"), nullptr);
        hl::ExpectBox({"", "", 0x40015, platform::IDRETRY});
        Turn();
        ASSERT_EQ(EditorJumps().size(), row.jumps);
        if (row.jumps >= 1) {
            EXPECT_STREQ(EditorJumps()[0].first->name, "LIB.KVO");
            EXPECT_EQ(EditorJumps()[0].second, 42);
        }
        if (row.jumps == 2) {
            EXPECT_STREQ(EditorJumps()[1].first->name, "TEST.KVO");
            EXPECT_EQ(EditorJumps()[1].second, 7);
        }
    }
}

TEST_F(ErrorReport, CancelEndsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    LoadChain(0, Asm("builtin.pop t_fail 0"));
    EXPECT_EXIT(
        {
            hl::SetUnexpectedBoxHandler(nullptr);
            hl::ExpectBox({"START.KVO(99) : t_fail : boom 7", "", 0x40015, platform::IDCANCEL});
            Turn();
        },
        ::testing::ExitedWithCode(255), "");
}

}  // namespace

namespace {

std::string& OpenedDocument() {
    static std::string path;
    return path;
}
int& LeaveFullScreenCalls() {
    static int n = 0;
    return n;
}

TEST_F(ErrorReport, OpenDebugLogLeavesFullScreenAndOpensTheLogUnderTheSaveRoot) {
    OpenedDocument().clear();
    LeaveFullScreenCalls() = 0;
    SetLeaveFullScreenHook([] { ++LeaveFullScreenCalls(); });
    SetOpenDocumentHook([](const std::string& path) { OpenedDocument() = path; });
    OpenDebugLog();
    SetOpenDocumentHook(nullptr);
    EXPECT_EQ(LeaveFullScreenCalls(), 1);
    EXPECT_EQ(std::filesystem::path(OpenedDocument()), save_root / "debugout.log");
}

// A report from another thread names no script position and is shown by
// the main thread.
TEST_F(ErrorReport, ReportFromAnotherThreadIsBareAndShownOnTheMainThread) {
    LoadChain(0, Asm("builtin.pop capture 0"));
    Turn();
    std::thread worker([] { ReportScriptError("t_worker : %d", 4); });
    worker.join();
    hl::ExpectBox({"t_worker : 4", "", 0x40015, platform::IDRETRY});
    PumpMessages();
    EXPECT_EQ(debugtest::WithoutStamps(Log()), "t_worker : 4\n");
    EXPECT_EQ(EndRunModeCalls(), 0);
}

}  // namespace
