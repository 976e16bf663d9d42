// Calls and jumps into other objects by name, and the thread commands, on
// multi-object fixtures where two objects define the same function key.
#include <regex>

#include "engine/config/settings_globals.h"
#include "engine/files/crc.h"
#include "engine/vm/hooks.h"
#include "engine/vm/thread_commands.h"
#include "interp_fixture.h"
#include "platform/headless.h"
#include "platform/platform.h"

using namespace engine;

namespace {

std::string Keys(const std::string& source) {
    std::string out;
    std::regex re("#([A-Za-z0-9_]+)");
    size_t last = 0;
    for (auto it = std::sregex_iterator(source.begin(), source.end(), re); it != std::sregex_iterator(); ++it) {
        out += source.substr(last, it->position() - last);
        out += std::to_string(CalcCrc32((*it)[1].str()));
        last = it->position() + it->length();
    }
    return out + source.substr(last);
}

// "f" captures 100 + its number and its count, arguments and answers a
// result; both libraries define it. LIBB has no entry point.
const char kLibA[] = R"(
    .entry entry
    .func "f" f
    entry:
    load int|frame 0 -1
    builtin.pop capture 1
    load int|frame 0 -2
    builtin.pop capture 1
    load int|frame 0 -3
    builtin.pop capture 1
    push.i 42
    ret
    f:
    push.i 101
    builtin.pop capture 1
    push.i 1
    ret
)";
const char kLibB[] = R"(
    .func "f" f
    f:
    push.i 102
    builtin.pop capture 1
    load int|frame 0 -1
    builtin.pop capture 1
    load int|frame 0 -2
    builtin.pop capture 1
    push.i 2
    ret
)";

constexpr uint32_t kStopId = 0x7e570030;  // waits for ever

class CallsAndThreads : public vmtest::InterpTest {
protected:
    void SetUp() override {
        InterpTest::SetUp();
        RegisterHookAndThreadCommands();
        RegisterBuiltin(kStopId, "stop", TBuiltinKind::kWaiting, [](int32_t, int) {
            CurrentFrame()->wake_time = kWaitForEvent;
            return 1;
        });
        FreeAllHooks();
        SetHookLock(0);
        // LIBB is older, LIBA newer: a plain search finds LIBA's "f" first.
        Load("libb", kLibB);
        Load("liba", kLibA);
    }
    void TearDown() override {
        FreeAllHooks();
        SetKeepAudioHook(nullptr);
        ClearNextObjectName();
        InterpTest::TearDown();
    }
    // Each script gets its own object, so a reload never meets an old time stamp.
    void Main(const std::string& body, const std::string& extra = "") {
        static int serial = 0;
        Start(Keys(".entry main\nmain:\n" + body + "\nret\n" + extra), "main" + std::to_string(++serial));
    }
    std::vector<int32_t> Ints() const {
        std::vector<int32_t> v;
        for (const auto& c : vmtest::CapturedCells()) v.push_back(c.i);
        return v;
    }
    // Runs the loop for a number of passes at most.
    int RunPasses(int passes) {
        static int left;
        left = passes;
        RunHooks.dispatch_system_request = [] { return --left <= 0 ? 1 : 0; };
        return RunInterpreter();
    }
};

TEST_F(CallsAndThreads, LoadLibraryRunsTheEntryWithTheRemainingArguments) {
    for (const char* command : {"load_library", "object_call_entry"}) {
        SCOPED_TRACE(command);
        vmtest::CapturedCells().clear();
        ResetThread(thread);
        Main(std::string("push.i 6\npush.i 5\npush.s \"liba\"\nbuiltin ") + command +
             " 3\nbuiltin.pop capture 1\npush.i 8\npush.i 4\npush.s \"liba\"\nbuiltin.pop " + command + " 3");
        Turn();
        EXPECT_EQ(Ints(), (std::vector<int32_t>{2, 5, 6, 42, 2, 4, 8}));
        EXPECT_EQ(Sp(), 1);
    }
}

TEST_F(CallsAndThreads, CallIntoAnObjectWithoutEntryIsRefusedCleanly) {
    Main("push.i 9\npush.i 5\npush.s \"libb\"\nbuiltin load_library 2\nbuiltin.pop capture 1\n"
         "push.i 5\npush.s \"libb\"\nbuiltin.pop object_call_entry 2\npush.i 9\nbuiltin.pop capture 1");
    const std::string err = TurnReporting();
    EXPECT_NE(err.find("[libb]"), std::string::npos) << err;
    EXPECT_EQ(Ints(), (std::vector<int32_t>{0, 9}));
    ASSERT_EQ(Sp(), 2);  // only the cell below the calls is left
    EXPECT_EQ(thread->stack[1].i, 9);
}

TEST_F(CallsAndThreads, ObjectCallFuncSearchesTheNamedObjectFirst) {
    struct Row {
        const char* name;
        const char* call;
        std::vector<int32_t> captured;
    };
    const Row rows[] = {
        {"by key, older object without entry",
         "push.i 8\npush.i 7\npush.i #f\npush.s \"libb\"\nbuiltin object_call_func 4", {102, 2, 7, 2}},
        {"by name", "push.i 8\npush.i 7\npush.s \"f\"\npush.s \"libb\"\nbuiltin object_call_func_name 4",
         {102, 2, 7, 2}},
        {"the newer object's own", "push.i #f\npush.s \"liba\"\nbuiltin object_call_func 2", {101, 1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        vmtest::CapturedCells().clear();
        ResetThread(thread);
        Main(std::string(row.call) + "\nbuiltin.pop capture 1");
        Turn();
        EXPECT_EQ(Ints(), row.captured);
        EXPECT_EQ(Sp(), 1);
    }
}

TEST_F(CallsAndThreads, GotoRestartsTheThreadWithItsArguments) {
    struct Row {
        const char* name;
        const char* jump;
        std::vector<int32_t> captured;
    };
    const Row rows[] = {
        {"object_goto", "push.i 6\npush.i 5\npush.s \"liba\"\nbuiltin object_goto 3", {2, 5, 6}},
        // The frames are gone, so the newest object's function is found.
        {"func_goto", "push.i 3\npush.i #f\nbuiltin func_goto 2", {101}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        vmtest::CapturedCells().clear();
        ResetThread(thread);
        // Called one level deep, with a hook of the thread that the reset drops.
        Main("push.i 77\ncall \"deep\" 0\npush.i 99\nbuiltin.pop capture 1",
             std::string(".func \"deep\" deep\ndeep:\npush.i #deep\npush.s \"ev\"\n"
                         "builtin.pop event_add 2\n") +
                 row.jump + "\npush.i 98\nbuiltin.pop capture 1\nret\n");
        Turn();
        EXPECT_TRUE(vmtest::CapturedCells().empty());  // nothing behind the jump ran
        EXPECT_EQ(thread->depth, 0);
        EXPECT_EQ(HookList.count, 0);
        Turn();
        EXPECT_EQ(Ints(), row.captured);
    }
}

// Where the box that ends the program at a failed jump unwinds instead (the
// fuzz harness), no argument is lost between the stack and the jump: once the
// thread is reset the string held by the global is referenced by it alone.
TEST_F(CallsAndThreads, FailedGotoReleasesItsArgumentsWhenTheBoxUnwinds) {
    struct ProgramEnds {};
    struct Row {
        const char* name;
        const char* jump;
    };
    const Row rows[] = {
        {"object_goto to an object that cannot be read", "push.s \"nosuch\"\nbuiltin object_goto 2"},
        {"func_goto to a missing function", "push.i #nosuch\nbuiltin func_goto 2"},
    };
    ASSERT_TRUE(platform::Init(platform::BackendKind::Headless));
    platform::headless::SetUnexpectedBoxHandler([](const platform::headless::ShownBox&) { throw ProgramEnds{}; });
    ErrorReportHooks.show_error_box = [](const char*) { throw ProgramEnds{}; };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ResetThread(thread);
        Main(std::string("push.s \"kept\"\nset.s.pop str|global \"v\" 0\nload str|global \"v\" 0\n") + row.jump);
        EXPECT_THROW(Turn(), ProgramEnds);
        ResetThread(thread);  // whatever the stack still holds is released
        const TScriptValue* v = FindVariableByHash(CalcCrc32("v"));
        ASSERT_NE(v, nullptr);
        ASSERT_EQ(v->type, kTypeString);
        EXPECT_EQ(StringView(v->str), "kept");
        EXPECT_EQ(v->str->refs, 1);
    }
    platform::headless::SetUnexpectedBoxHandler(nullptr);
    platform::Shutdown();
}

TEST_F(CallsAndThreads, RunNextObjectNamesTheObjectAndEndsEveryThread) {
    Main("push.s \"chapter2\"\nbuiltin.pop run_next_object 1\npush.i 1\nbuiltin.pop capture 1\nbuiltin.pop 0x7e570030 0");
    EXPECT_EQ(RunPasses(10), kVmStop);
    EXPECT_EQ(GetNextObjectName(), "chapter2");
    EXPECT_TRUE(vmtest::CapturedCells().empty());
    thread = nullptr;
}

TEST_F(CallsAndThreads, CreatedThreadSeesTheArgumentsAndRunsFromTheNextPass) {
    Main("push.i 3\npush.i 2\npush.i 1\npush.i #child\nbuiltin thread_create 4\nbuiltin.pop capture 1\n"
         "push.i 500\nbuiltin.pop capture 1\nbuiltin.pop 0x7e570030 0",
         ".func \"child\" child\nchild:\nload int|frame 0 -1\nbuiltin.pop capture 1\n"
         "load int|frame 0 -2\nbuiltin.pop capture 1\nload int|frame 0 -3\nbuiltin.pop capture 1\n"
         "load int|frame 0 -4\nbuiltin.pop capture 1\nbuiltin.pop 0x7e570030 0\nret\n");
    RunPasses(3);
    const std::vector<int32_t> got = Ints();
    ASSERT_EQ(got.size(), 6u);
    EXPECT_NE(got[0], 0);  // the id
    EXPECT_EQ(got[1], 500);  // the creator went on first
    EXPECT_EQ(std::vector<int32_t>(got.begin() + 2, got.end()), (std::vector<int32_t>{3, 1, 2, 3}));
    TScriptThread* child = FindThreadById(got[0]);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(GetThreadListHead(), child);  // the newest at the head
}

TEST_F(CallsAndThreads, ChildEndsWithItsParentAndOthersGoOn) {
    // main starts P; P starts a child C and a plain thread N, then returns.
    Main("push.i #p\nbuiltin.pop thread_create 1\nbuiltin.pop 0x7e570030 0",
         ".func \"p\" p\n.func \"w\" w\np:\npush.i #w\nbuiltin thread_create_child 1\nbuiltin.pop capture 1\n"
         "push.i #w\nbuiltin thread_create 1\nbuiltin.pop capture 1\nret\nw:\nbuiltin.pop 0x7e570030 0\nret\n");
    RunPasses(5);
    const std::vector<int32_t> got = Ints();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(FindThreadById(got[0]), nullptr);
    EXPECT_NE(FindThreadById(got[1]), nullptr);
    EXPECT_EQ(GetThreadCount(), 2);  // main and N
}

TEST_F(CallsAndThreads, ThreadEndAndItsRefusals) {
    // T has an exit point whose code ends T itself: it is destroyed at the end
    // of that turn and nothing behind the command runs.
    Main("locals 0\npush.i #t\nbuiltin thread_create 1\nset.i.pop int|frame 0 0\nbuiltin.pop 0x7e570031 0\n"
         "load int|frame 0 0\nbuiltin.pop thread_end 1\n"
         "push.i 0\nbuiltin.pop thread_end 1\n"
         "builtin.pop 0x7e570031 0\nbuiltin.pop 0x7e570031 0\n"
         "load int|frame 0 0\nbuiltin thread_exists 1\nbuiltin.pop capture 1\nbuiltin.pop 0x7e570030 0",
         ".func \"t\" t\nt:\nexit.at ex\nbuiltin.pop 0x7e570030 0\nret\nex:\npush.i 7\nbuiltin.pop capture 1\n"
         "builtin.pop thread_end 0\npush.i 8\nbuiltin.pop capture 1\nret\n");
    RegisterBuiltin(0x7e570031, "yield", TBuiltinKind::kWaiting, [](int32_t, int) {
        TCallFrame* f = CurrentFrame();
        if (f->wake_time == 0) {
            f->wake_time = GetVmTick() + 1;
            return 1;
        }
        f->wake_time = 0;
        PushInt(0);
        return 0;
    });
    ::testing::internal::CaptureStderr();
    RunPasses(8);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("thread(0)"), std::string::npos) << err;
    EXPECT_EQ(Ints(), (std::vector<int32_t>{7, 0}));
    EXPECT_EQ(GetThreadCount(), 1);
}

TEST_F(CallsAndThreads, EndFunctionRunsAfterTheThreadEnded) {
    Main("push.i #t\nbuiltin.pop thread_create 1\nbuiltin.pop 0x7e570030 0",
         ".func \"t\" t\n.func \"e\" e\nt:\npush.i #e\nbuiltin.pop thread_set_end_func 1\nret\n"
         "e:\npush.i 5\nbuiltin.pop capture 1\nret\n");
    RunPasses(5);
    EXPECT_EQ(Ints(), (std::vector<int32_t>{5}));
    EXPECT_EQ(GetThreadCount(), 1);
}

TEST_F(CallsAndThreads, ThreadEndAllAndTheAudioKeep) {
    struct Row {
        const char* name;
        const char* call;
        int keeps;
        bool ends;
    };
    const Row rows[] = {
        {"no argument", "builtin.pop thread_end_all 0", 0, true},
        {"zero", "push.i 0\nbuiltin.pop thread_end_all 1", 0, true},
        {"keep audio", "push.i 1\nbuiltin.pop thread_end_all 1", 1, true},
        {"keep audio only", "push.i -1\nbuiltin.pop thread_end_all 1", 1, false},
    };
    static int keeps;
    SetKeepAudioHook([] { ++keeps; });
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        keeps = 0;
        ResetThread(thread);
        Main(std::string(row.call) + "\npush.i 1\nbuiltin.pop capture 1");
        vmtest::CapturedCells().clear();
        Turn();
        EXPECT_EQ(keeps, row.keeps);
        EXPECT_EQ(thread->state, kThreadEndRequested);  // by the call or by the return
        EXPECT_EQ(vmtest::CapturedCells().size(), row.ends ? 0u : 1u);
    }
}

}  // namespace
