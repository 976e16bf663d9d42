// The dispatcher contract, the command index, and the machine's own commands
// run through assembled scripts on the fake clock.
#include <cstring>
#include <map>
#include <set>

#include "engine/vm/command_index.h"
#include "engine/vm/engine_commands.h"
#include "engine/vm/read_all.h"
#include "engine/vm/vm_messages.h"
#include "interp_fixture.h"

using namespace engine;

namespace {

constexpr uint32_t kPushArgcId = 0x7e570030;   // pushes its argument count
constexpr uint32_t kPushNothingId = 0x7e570031;
constexpr uint32_t kPushTwoId = 0x7e570032;
constexpr uint32_t kTickId = 0x7e570033;       // pushes the VM tick
constexpr uint32_t kPassId = 0x7e570034;       // pushes the pass number
constexpr uint32_t kManagedId = 0x7e570035;    // stack-managing: result 77
constexpr uint32_t kLineReadId = 0x7e570036;

int g_passes = 0;
int g_stop_after = 0;
int CountPasses() { return ++g_passes >= g_stop_after; }

class Builtins : public vmtest::InterpTest {
protected:
    void SetUp() override {
        InterpTest::SetUp();
        RegisterBuiltin(kPushArgcId, "t_argc", TBuiltinKind::kOrdinary, [](int32_t n, int) {
            PushInt(n);
            return 0;
        });
        RegisterBuiltin(kPushNothingId, "t_nothing", TBuiltinKind::kOrdinary, [](int32_t, int) { return 0; });
        RegisterBuiltin(kPushTwoId, "t_two", TBuiltinKind::kOrdinary, [](int32_t, int) {
            PushString("extra");
            PushInt(2);
            return 0;
        });
        RegisterBuiltin(kTickId, "t_tick", TBuiltinKind::kOrdinary, [](int32_t, int) {
            PushInt(static_cast<int32_t>(GetVmTick()));
            return 0;
        });
        RegisterBuiltin(kPassId, "t_pass", TBuiltinKind::kOrdinary, [](int32_t, int) {
            PushInt(g_passes);
            return 0;
        });
        RegisterBuiltin(kManagedId, "t_managed", TBuiltinKind::kStackManaging, [](int32_t n, int discard) {
            const int32_t base = CurrentFrame()->sp - n;
            PushInt(77);
            FinishBuiltinCall(base, CurrentFrame()->sp, discard);
            return 0;
        });
        RegisterBuiltin(kLineReadId, "t_line_read", TBuiltinKind::kOrdinary, [](int32_t, int) {
            PushInt(RunModeFlags.line_read);
            return 0;
        });
        g_passes = 0;
        g_stop_after = 100000;
        RunHooks.dispatch_system_request = CountPasses;
        SetReadAllNames("");
    }
    std::vector<int32_t> Ints() const {
        std::vector<int32_t> v;
        for (const auto& c : vmtest::CapturedCells()) v.push_back(c.i);
        return v;
    }
    std::string Asm(const std::string& body) const {
        std::string s = body;
        const std::pair<const char*, uint32_t> names[] = {
            {"t_argc", kPushArgcId}, {"t_nothing", kPushNothingId}, {"t_two", kPushTwoId},
            {"t_tick", kTickId},     {"t_pass", kPassId},           {"t_managed", kManagedId},
            {"t_line_read", kLineReadId}};
        for (const auto& [name, id] : names) {
            for (size_t at; (at = s.find(std::string(" ") + name + " ")) != std::string::npos;) {
                s.replace(at + 1, std::strlen(name), std::to_string(id));
            }
        }
        return s;
    }
};

TEST_F(Builtins, ResultTakesThePlaceOfTheArgumentsOrIsDropped) {
    const struct {
        const char* name;
        const char* call;
        int argc;
        bool kept;
        int32_t result;
    } rows[] = {
        {"0 args kept", "builtin t_argc 0", 0, true, 0},
        {"3 args kept", "builtin t_argc 3", 3, true, 3},
        {"3 args dropped", "builtin.pop t_argc 3", 3, false, 0},
        {"nothing pushed gives 0", "builtin t_nothing 2", 2, true, 0},
        {"two pushed: the top is the result", "builtin t_two 1", 1, true, 2},
        {"stack-managing kept", "builtin t_managed 2", 2, true, 77},
        {"stack-managing dropped", "builtin.pop t_managed 2", 2, false, 0},
        {"unknown id kept", "builtin 0x7e57ffff 2", 2, true, 0},
        {"unknown id dropped", "builtin.pop 0x7e57ffff 1", 1, false, 0},
    };
    for (const auto& r : rows) {
        FreeAllScriptObjects();
        ResetThread(thread);
        vmtest::CapturedCells().clear();
        std::string body = ".entry main\nmain:\npush.i -9\n";
        for (int k = 0; k < r.argc; ++k) body += "push.s \"arg\"\n";
        body += std::string(r.call) + " \n";
        if (r.kept) body += "builtin.pop capture 1\n";
        body += "builtin.pop capture 1\nret\n";  // the caller's cell below
        Start(Asm(body));
        ::testing::internal::CaptureStderr();
        Turn();
        ::testing::internal::GetCapturedStderr();
        std::vector<int32_t> want;
        if (r.kept) want.push_back(r.result);
        want.push_back(-9);
        EXPECT_EQ(Ints(), want) << r.name;
        EXPECT_EQ(Sp(), 1) << r.name;
    }
}

TEST_F(Builtins, UnknownIdIsReported) {
    Start(".entry main\nmain:\nbuiltin.pop 0x7e57ffff 0\nret\n");
    const std::string err = TurnReporting();
    char expected[100];
    std::snprintf(expected, sizeof expected, kMsgUndefinedBuiltin, 0x7e57ffffu);
    EXPECT_NE(err.find(expected), std::string::npos) << err;
}

TEST_F(Builtins, CommandIndexHoldsEveryCommandOnce) {
    ASSERT_EQ(kCommandIndexSize, 502u);
    std::map<TBuiltinKind, int> kinds;
    std::map<std::string, int> families;
    std::set<uint32_t> ids;
    for (size_t k = 0; k < kCommandIndexSize; ++k) {
        const TCommandInfo& c = kCommandIndex[k];
        EXPECT_TRUE(ids.insert(c.id).second) << std::hex << c.id;
        if (k > 0) {
            EXPECT_LT(kCommandIndex[k - 1].id, c.id);  // sorted for bisection
        }
        ++kinds[c.kind];
        ++families[c.family];
        EXPECT_EQ(FindCommandInfo(c.id), &c);
    }
    EXPECT_EQ(kinds[TBuiltinKind::kStackManaging], 16);
    EXPECT_EQ(kinds[TBuiltinKind::kWaiting], 22);
    EXPECT_EQ(kinds[TBuiltinKind::kOrdinary], 464);
    const std::map<std::string, int> expected = {
        {"engine commands", 17}, {"event hooks", 5}, {"calls and threads", 13}, {"run modes", 21},
        {"virtual clock", 2}, {"message boxes", 18}, {"numbers and strings", 35},
        {"files and system", 45}, {"settings", 34}, {"input", 9}, {"hit areas", 8},
        {"mouse events", 5}, {"pages and pictures", 37}, {"presentation", 6}, {"composition", 3},
        {"sprites", 18}, {"fonts", 8}, {"glyph caches", 1}, {"backlog", 18}, {"message window", 21},
        {"sprite animation", 22}, {"audio channels", 73}, {"numbered channels", 18}, {"movies", 11},
        {"save slots", 21}, {"system requests", 4}, {"save dialogs", 1}, {"mahjong wall", 5},
        {"mahjong", 22}, {"mahjong hands", 1},
    };
    EXPECT_EQ(families, expected);
    // Two-id commands answer one stable id by name; ids and names agree.
    EXPECT_EQ(FindCommandIdByName("time_wait"), 0xcf35f0e3u);
    EXPECT_EQ(FindCommandIdByName("sound_exist"), 0x45ad5f4du);
    EXPECT_EQ(FindCommandIdByName("no_such_command"), std::nullopt);
    // The machine's own commands are registered with the index's kinds.
    for (size_t k = 0; k < kCommandIndexSize; ++k) {
        const TCommandInfo& c = kCommandIndex[k];
        if (const TBuiltinEntry* e = FindBuiltin(c.id); e && std::string(c.family) == "engine commands") {
            EXPECT_EQ(e->kind, c.kind) << c.name;
            EXPECT_STREQ(e->name, c.name);
        }
    }
}

TEST_F(Builtins, PlaceholdersKeepTheStackBalanced) {
    // One command of each kind that no handler has claimed yet, if any.
    for (TBuiltinKind kind : {TBuiltinKind::kOrdinary, TBuiltinKind::kWaiting, TBuiltinKind::kStackManaging}) {
        const TCommandInfo* pick = nullptr;
        for (size_t k = 0; k < kCommandIndexSize && !pick; ++k) {
            if (kCommandIndex[k].kind == kind && !FindBuiltin(kCommandIndex[k].id)) pick = &kCommandIndex[k];
        }
        if (!pick) continue;
        for (int discard : {0, 1}) {
            FreeAllScriptObjects();
            ResetThread(thread);
            vmtest::CapturedCells().clear();
            char call[64];
            std::snprintf(call, sizeof call, "%s 0x%08x 2\n", discard ? "builtin.pop" : "builtin", pick->id);
            std::string body = std::string(".entry main\nmain:\npush.i -9\npush.i 1\npush.s \"x\"\n") + call +
                               (discard ? "" : "builtin.pop capture 1\n") + "builtin.pop capture 1\nret\n";
            Start(body);
            ::testing::internal::CaptureStderr();
            Turn();
            ::testing::internal::GetCapturedStderr();
            std::vector<int32_t> want;
            if (!discard) want.push_back(0);
            want.push_back(-9);
            EXPECT_EQ(Ints(), want) << pick->name;
            EXPECT_EQ(Sp(), 1) << pick->name;
        }
    }
}

// time_wait: the tick and pass at which it ends, on a clock that advances
// one millisecond per idle sleep.
struct WaitRow {
    const char* name;
    uint32_t start;
    int32_t ms;
    int skip;             // ShouldSkipWait answers this
    int32_t ends_after;   // expected tick - start when it ends
    int32_t thread_id = 0;
};

TEST_F(Builtins, TimeWaitEndsAtItsDeadline) {
    const WaitRow rows[] = {
        {"50 ms", 1000, 50, 0, 50},
        {"0 lasts until the next pass", 1000, 0, 0, 0},
        {"across the clock wrap", 0xFFFFFF00u, 1000, 0, 1000},
        {"more than 12 hours ahead ends at once", 1000, 50000000, 0, 1},
        {"skipping ends the main thread's wait in the next pass", 1000, 5000, 1, 1},
        {"skipping leaves another thread waiting", 1000, 5000, 1, 5000, 7},
    };
    for (const WaitRow& r : rows) {
        FreeAllScriptObjects();
        if (thread) DestroyThread(thread);
        thread = CreateScriptThread(r.thread_id);
        SelectThread(thread);
        vmtest::CapturedCells().clear();
        vmtest::FakeNow() = r.start;
        g_passes = 0;
        RunHooks.should_skip_wait = r.skip ? [] { return 1; } : [] { return 0; };
        // While waits are skipped the loop does not sleep: let time pass per pass.
        RunHooks.pump_messages = r.skip ? [] { ++vmtest::FakeNow(); } : [] {};
        Start(Asm(".entry main\nmain:\npush.i " + std::to_string(r.ms) +
                  "\nbuiltin.pop time_wait 1\nbuiltin t_tick 0\nbuiltin.pop capture 1\nbuiltin t_pass 0\n"
                  "builtin.pop capture 1\nret\n"));
        EXPECT_EQ(RunInterpreter(), kVmStop) << r.name;
        ASSERT_EQ(vmtest::CapturedCells().size(), 2u) << r.name;
        EXPECT_EQ(static_cast<uint32_t>(vmtest::CapturedCells()[0].i) - r.start, static_cast<uint32_t>(r.ends_after))
            << r.name;
        EXPECT_GE(vmtest::CapturedCells()[1].i, 1) << r.name;  // never in the pass it started
        thread = nullptr;
    }
}

TEST_F(Builtins, TimeWaitMinusTwoRunsTheNextPassAsABurst) {
    static int pumps;
    pumps = 0;
    RunHooks.pump_messages = [] { ++pumps; };
    Start(Asm(".entry main\nmain:\npush.i -2\nbuiltin.pop time_wait 1\nbuiltin t_pass 0\nbuiltin.pop capture 1\n"
              "builtin t_tick 0\nbuiltin.pop capture 1\nret\n"));
    EXPECT_EQ(RunInterpreter(), kVmStop);
    // No pumping, request dispatch or sleep between the two passes, and the
    // tick held still; the finished wait ends the burst.
    EXPECT_EQ(Ints(), (std::vector<int32_t>{0, 1000}));
    EXPECT_EQ(VmClock.burst, 0);
    EXPECT_GE(pumps, 1);
    thread = nullptr;
}

TEST_F(Builtins, TimeWaitForAnEventEndsOnlyThroughAHandler) {
    Start(Asm(R"(
        .entry main
        main:
        on.decide h
        push.i -1
        builtin.pop time_wait 1
        push.i 1
        builtin.pop capture 1
        ret
        h:
        push.i 2
        builtin.pop capture 1
        ret
    )"));
    g_stop_after = 200;
    RunHooks.take_input_trigger = [](int input) -> uint32_t { return input == 130 && g_passes == 150 ? 1u : 0u; };
    EXPECT_EQ(RunInterpreter(), kVmStop);
    EXPECT_EQ(Ints(), (std::vector<int32_t>{2}));
    EXPECT_GE(vmtest::FakeNow(), 1000u + 149);  // it really waited, a millisecond a pass
    thread = nullptr;
}

TEST_F(Builtins, WaitPeriodicKeepsStepsAndRestartsWhenFarBehind) {
    const struct {
        const char* name;
        int32_t reference_offset;  // reference time relative to the start tick
        int32_t interval;
        int32_t result_offset;     // the result relative to the start tick
    } rows[] = {
        {"steady step", 0, 16, 16},
        {"a little late catches up 10 ms at most", -30, 16, -10},  // deadline 986: ends at once
        {"far behind restarts from now", -1000, 16, 16},
    };
    for (const auto& r : rows) {
        FreeAllScriptObjects();
        if (thread) DestroyThread(thread);
        thread = CreateScriptThread(0);
        SelectThread(thread);
        vmtest::CapturedCells().clear();
        vmtest::FakeNow() = 1000;
        Start(".entry main\nmain:\npush.i " + std::to_string(r.interval) + "\npush.i " +
              std::to_string(1000 + r.reference_offset) + "\nbuiltin wait_periodic 2\nbuiltin.pop capture 1\nret\n");
        EXPECT_EQ(RunInterpreter(), kVmStop) << r.name;
        ASSERT_EQ(vmtest::CapturedCells().size(), 1u) << r.name;
        EXPECT_EQ(vmtest::CapturedCells()[0].i, 1000 + r.result_offset) << r.name;
        thread = nullptr;
    }
}

TEST_F(Builtins, FrameWaitEndsAfterAComposedFrameAndReadsItsOwnFlag) {
    for (int no_redraw : {0, 1}) {
        FreeAllScriptObjects();
        if (thread) DestroyThread(thread);
        thread = CreateScriptThread(0);
        SelectThread(thread);
        vmtest::CapturedCells().clear();
        VmClock = {};
        g_passes = 0;
        // A frame is due only when asked for, or every third pass.
        RunHooks.allow_frame = [](int redraw) { return redraw || g_passes % 3 == 2 ? 1 : 0; };
        RunHooks.pump_messages = [] { ++vmtest::FakeNow(); };  // time passes in every pass
        Start(Asm(".entry main\nmain:\npush.i 55\npush.i " + std::to_string(no_redraw) +
                  "\nbuiltin.pop frame_wait 1\nbuiltin t_pass 0\nbuiltin.pop capture 1\nbuiltin.pop capture 1\nret\n"));
        EXPECT_EQ(RunInterpreter(), kVmStop);
        ASSERT_EQ(vmtest::CapturedCells().size(), 2u);
        // With a redraw request the first pass composes and the wait ends two
        // passes later; without, the frame of the third pass ends it.
        EXPECT_EQ(vmtest::CapturedCells()[0].i, no_redraw ? 4 : 2) << no_redraw;
        EXPECT_EQ(VmClock.redraw_request, 0);
        EXPECT_EQ(vmtest::CapturedCells()[1].i, 55);  // the cell below its argument is untouched
        thread = nullptr;
    }
}

TEST_F(Builtins, InputWaitTriggersIgnoresAnEarlierWheelTurn) {
    static int wheel_pass;
    wheel_pass = 0;
    RunHooks.take_input_trigger = [](int input) -> uint32_t {
        // A wheel turn pending before the wait, and one more at pass 5.
        if (input != 33) return 0;
        if (wheel_pass == 0) return wheel_pass = -1, 1u;
        return g_passes == 5 ? 1u : 0u;
    };
    Start(Asm(".entry main\nmain:\nbuiltin input_wait_triggers 0\nbuiltin.pop capture 1\nbuiltin t_pass 0\n"
              "builtin.pop capture 1\nret\n"));
    EXPECT_EQ(RunInterpreter(), kVmStop);
    EXPECT_EQ(Ints(), (std::vector<int32_t>{8, 5}));
    thread = nullptr;
}

TEST_F(Builtins, InputWaitTriggersReportsTheThreadFlagsAndClearsThem) {
    thread->decide_flag = 1;
    thread->skip_flag = 1;
    Start(".entry main\nmain:\nbuiltin input_get_triggers 0\nbuiltin.pop capture 1\n"
          "builtin input_wait_triggers 0\nbuiltin.pop capture 1\nret\n");
    Turn();
    EXPECT_EQ(Ints(), (std::vector<int32_t>{5, 5}));
    EXPECT_EQ(thread->decide_flag, 0u);
    EXPECT_EQ(thread->skip_flag, 0u);
}

TEST_F(Builtins, InputWaitReleaseWaitsForEveryKeyUp) {
    static int held_until;
    held_until = 7;
    EngineCommandHooks.is_input_down = [](int input) { return input == 136 && g_passes < held_until ? 1 : 0; };
    thread->cancel_flag = 9;
    Start(Asm(".entry main\nmain:\nbuiltin.pop input_wait_release 0\nbuiltin t_pass 0\nbuiltin.pop capture 1\nret\n"));
    EXPECT_EQ(RunInterpreter(), kVmStop);
    EXPECT_EQ(Ints(), (std::vector<int32_t>{7}));
    thread = nullptr;
}

TEST_F(Builtins, OrdinaryEngineCommands) {
    Start(Asm(R"(
        .entry main
        .lines 4
        main:
        builtin input_block 0
        builtin.pop capture 1
        builtin input_block 0
        builtin.pop capture 1
        builtin input_unblock 0
        builtin.pop capture 1
        push.i 0
        builtin cursor_show 1
        builtin.pop capture 1
        push.i 1
        builtin cursor_show 1
        builtin.pop capture 1
        push.s "folder\\Test.txt"
        builtin readmark_exists 1
        builtin.pop capture 1
        push.s "other"
        builtin readmark_exists 1
        builtin.pop capture 1
        builtin screen_full 0
        builtin.pop capture 1
        builtin vm_noop 0
        builtin.pop capture 1
        ret
    )"));
    Turn();
    EXPECT_EQ(Ints(), (std::vector<int32_t>{-1, 0, 0, 1, 0, 1, 0, 0, 0}));
    EXPECT_EQ(Sp(), 1);
}

TEST_F(Builtins, ReadAllNamesMakeEveryLineOfAnObjectRead) {
    Start(Asm(R"(
        .entry main
        main:
        line 3
        builtin t_line_read 0
        builtin.pop capture 1
        push.s "x.kvo,Test.kvo"
        builtin.pop read_all_set 1
        line 4
        builtin t_line_read 0
        builtin.pop capture 1
        ret
    )"));
    Turn();
    EXPECT_EQ(Ints(), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(ReadAllNames(), "X.KVO,TEST.KVO");
}

TEST(Deadlines, SignedDifferenceAndTheTwelveHourRule) {
    const struct {
        uint32_t tick, deadline;
        bool reached;
    } rows[] = {
        {100, 100, true},         {99, 100, false},          {101, 100, true},
        {0xFFFFFFF0u, 5, false},  {5, 0xFFFFFFF0u, true},    // across the wrap
        {1000, 1000 + kTwelveHoursMs, false}, {1000, 1001 + kTwelveHoursMs, true},
    };
    for (const auto& r : rows) EXPECT_EQ(DeadlineReached(r.tick, r.deadline), r.reached) << r.tick << " " << r.deadline;
    EXPECT_EQ(AsDeadline(0), 1u);
    EXPECT_EQ(AsDeadline(0xFFFFFFFFu), 0xFFFFFFFEu);
    EXPECT_EQ(AsDeadline(77), 77u);
}

}  // namespace
