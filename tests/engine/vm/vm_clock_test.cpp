// The virtual clock on a fake real-time source: the speed factor across
// changes and the 32-bit wrap, holds, the end of a burst, the reset, and the
// two clock commands driven by assembled scripts.
#include <cmath>
#include <limits>

#include "engine/vm/read_all.h"
#include "engine/vm/run_modes.h"
#include "interp_fixture.h"

using namespace engine;

namespace {

constexpr uint32_t kTickId = 0x7e570040;  // pushes the VM tick
constexpr uint32_t kRealId = 0x7e570041;  // pushes the real time
constexpr uint32_t kWorkId = 0x7e570042;  // real time passes by its argument

int g_passes = 0;
int StopAfterManyPasses() { return ++g_passes >= 100000; }

class VmClockTest : public vmtest::InterpTest {
protected:
    void SetUp() override {
        InterpTest::SetUp();
        RegisterBuiltin(kTickId, "t_tick", TBuiltinKind::kOrdinary, [](int32_t, int) {
            PushInt(static_cast<int32_t>(GetVmTick()));
            return 0;
        });
        RegisterBuiltin(kRealId, "t_real", TBuiltinKind::kOrdinary, [](int32_t, int) {
            PushInt(static_cast<int32_t>(vmtest::FakeNow()));
            return 0;
        });
        RegisterBuiltin(kWorkId, "t_work", TBuiltinKind::kOrdinary, [](int32_t, int) {
            vmtest::FakeNow() += static_cast<uint32_t>(GetStackTop()->i);
            PushInt(0);
            return 0;
        });
        g_passes = 0;
        RunHooks.dispatch_system_request = StopAfterManyPasses;
        SetReadAllNames("");
    }
    void TearDown() override {
        SetReadAllNames("");
        InterpTest::TearDown();
    }
    // Puts the clock back to real speed at real time `now`, latched there.
    void StartAt(uint32_t now) {
        VmClock = {};
        vmtest::FakeNow() = now;
        LatchVmTick();
    }
    std::vector<int32_t> Ints() const {
        std::vector<int32_t> v;
        for (const auto& c : vmtest::CapturedCells()) v.push_back(c.i);
        return v;
    }
};

// One step of a clock scenario: real time advances, then an action.
enum Action { kLatch, kSpeed, kHold };
struct Step {
    uint32_t advance;
    Action action;
    double factor_or_expected;  // kSpeed: the factor; kLatch: tick - start tick
};

TEST_F(VmClockTest, SpeedFactorAcrossChangesNeverStepsBack) {
    const struct {
        const char* name;
        uint32_t start;
        std::vector<Step> steps;
    } rows[] = {
        {"2.0 from T: T + 2 (t - T)", 1000, {{0, kSpeed, 2.0}, {100, kLatch, 200}, {50, kLatch, 300}}},
        {"back to 1.0 keeps the tick and runs at real speed",
         1000,
         {{0, kSpeed, 2.0}, {100, kLatch, 200}, {0, kSpeed, 1.0}, {0, kLatch, 200}, {100, kLatch, 300}}},
        // The unscaled clock would read 1100 right after the change to 3.0.
        {"2.0 to 3.0 continues from the scaled value",
         1000,
         {{0, kSpeed, 2.0}, {100, kLatch, 200}, {0, kSpeed, 3.0}, {0, kLatch, 200}, {10, kLatch, 230}}},
        {"2.0 to 0.5 continues", 1000, {{0, kSpeed, 2.0}, {100, kLatch, 200}, {0, kSpeed, 0.5}, {100, kLatch, 250}}},
        {"factors across the 32-bit wrap",
         0xFFFFFF9Cu,
         {{0, kSpeed, 0.5}, {200, kLatch, 100}, {0, kSpeed, 2.0}, {100, kLatch, 300}, {0, kSpeed, 1.0},
          {50, kLatch, 350}}},
        {"real speed across the wrap", 0xFFFFFFF0u, {{0x20, kLatch, 0x20}, {0x7FFFFFFF, kLatch, 0x8000001F}}},
        // Real time 0 cannot be a speed base (0 means none): the scaling
        // starts a millisecond later, and the clock does not jump.
        {"a factor set at real time 0", 0, {{0, kSpeed, 2.0}, {0, kLatch, 0}, {1, kLatch, 0}, {10, kLatch, 20}}},
        {"a held clock keeps its hold through a factor",
         1000,
         {{300, kHold, 0}, {0, kLatch, 0}, {0, kSpeed, 2.0}, {100, kLatch, 200}}},
    };
    for (const auto& r : rows) {
        StartAt(r.start);
        const uint32_t start_tick = GetVmTick();
        uint32_t last = start_tick;
        for (const Step& s : r.steps) {
            vmtest::FakeNow() += s.advance;
            switch (s.action) {
            case kSpeed: SetVmSpeed(s.factor_or_expected); break;
            case kHold: HoldVmClock(); break;
            case kLatch: {
                const uint32_t tick = LatchVmTick();
                EXPECT_EQ(tick - start_tick, static_cast<uint32_t>(s.factor_or_expected)) << r.name;
                EXPECT_GE(static_cast<int32_t>(tick - last), 0) << r.name << ": stepped back";
                last = tick;
                break;
            }
            }
        }
    }
}

TEST_F(VmClockTest, FactorsAScriptMayGiveStayDefined) {
    const struct {
        const char* name;
        double factor;
        bool frozen;
    } rows[] = {
        {"zero", 0.0, true},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), true},
        {"infinite", std::numeric_limits<double>::infinity(), true},
        {"huge", 1e30, false},
        {"negative", -1.0, false},
    };
    for (const auto& r : rows) {
        StartAt(5000);
        SetVmSpeed(r.factor);
        vmtest::FakeNow() += 100;
        const uint32_t tick = LatchVmTick();  // UBSan checks the conversion
        if (r.frozen) EXPECT_EQ(tick, 5000u) << r.name;
    }
    StartAt(5000);
    SetVmSpeed(-1.0);
    vmtest::FakeNow() += 100;
    EXPECT_EQ(LatchVmTick(), 4900u);
}

TEST_F(VmClockTest, HoldTakesOffTheWorkOfThisTurnUpToASecond) {
    const struct {
        const char* name;
        uint32_t work;   // real ms spent in the turn
        double factor;
        bool burst;
        uint32_t kept;   // VM ms the next tick moves on
    } rows[] = {
        {"no work", 0, 1.0, false, 0},
        {"300 ms", 300, 1.0, false, 0},
        {"exactly a second", 1000, 1.0, false, 0},
        {"3 seconds: one is taken", 3000, 1.0, false, 2000},
        {"scaled work counts in VM time", 300, 2.0, false, 0},
        {"scaled work over a second", 800, 2.0, false, 600},
        {"a burst keeps the tick: nothing taken", 300, 1.0, true, 300},
    };
    for (const auto& r : rows) {
        StartAt(0xFFFFFF00u);
        if (r.factor != 1.0) SetVmSpeed(r.factor);
        const uint32_t before = LatchVmTick();
        if (r.burst) BeginBurst();
        vmtest::FakeNow() += r.work;
        HoldVmClock();
        EndBurst();
        EXPECT_EQ(LatchVmTick() - before, r.kept) << r.name;
    }
}

TEST_F(VmClockTest, BurstEndsHalfASecondOfRealTimeAfterItBegan) {
    const struct {
        const char* name;
        uint32_t hold_work;  // a hold after this much work before the burst
        double factor;
    } rows[] = {
        {"plain", 0, 1.0},
        // The clock then lags real time by a second; the burst must not end at once.
        {"after a long hold", 3000, 1.0},
        // The clock runs ahead of real time; the burst must still end.
        {"at double speed", 0, 2.0},
        {"at a tenth of real speed", 0, 0.1},
    };
    for (const auto& r : rows) {
        StartAt(0xFFFFFE00u);  // the burst crosses the wrap
        if (r.factor != 1.0) SetVmSpeed(r.factor);
        vmtest::FakeNow() += 5000;
        LatchVmTick();
        if (r.hold_work) {
            vmtest::FakeNow() += r.hold_work;
            HoldVmClock();
            LatchVmTick();
        }
        const uint32_t frozen = GetVmTick();
        BeginBurst();
        int passes = 0;
        while (VmClock.burst && passes < 100) {
            vmtest::FakeNow() += 100;
            EXPECT_EQ(LatchVmTick(), frozen) << r.name;  // frozen, also in the pass that ends it
            ++passes;
        }
        EXPECT_EQ(passes, 6) << r.name;  // 600 ms > 500 ms
        vmtest::FakeNow() += 1;
        EXPECT_NE(LatchVmTick(), frozen) << r.name;
    }
}

TEST_F(VmClockTest, ResetPutsEveryPartBack) {
    StartAt(1000);
    SetVmSpeed(2.0);
    vmtest::FakeNow() += 400;
    HoldVmClock();
    BeginBurst();
    RunModeFlags.skip_suppress = 3;
    RunModeFlags.skip_all = 1;  // not the clock's to clear
    EngineCommandHooks.block_input();
    EngineCommandHooks.show_cursor(0);
    SetReadAllNames("TEST.KVO");
    ResetVmClock();
    EXPECT_EQ(VmClock.burst, 0);
    EXPECT_EQ(VmClock.speed_factor, 1.0);
    EXPECT_EQ(VmClock.speed_base, 0u);
    EXPECT_EQ(VmClock.offset, 0);
    EXPECT_EQ(RunModeFlags.skip_suppress, 0);
    EXPECT_EQ(RunModeFlags.skip_all, 1);
    EXPECT_EQ(EngineCommandHooks.block_input(), 0) << "input was unblocked";
    EXPECT_EQ(EngineCommandHooks.show_cursor(1), 1) << "the cursor was restored";
    EXPECT_TRUE(ReadAllNames().empty());
    EXPECT_EQ(LatchVmTick(), vmtest::FakeNow());
}

TEST_F(VmClockTest, TimeWaitRunsOnTheScaledClock) {
    // A 100 ms wait at double speed ends after 50 real ms; back at 1.0 the
    // same wait takes 100 real ms.
    Start(R"(
        .entry main
        main:
        push.f 2.0
        builtin.pop vm_speed_set 1
        push.i 100
        builtin.pop time_wait 1
        builtin 0x7e570041 0
        builtin.pop capture 1
        push.f 1.0
        builtin.pop vm_speed_set 1
        push.i 100
        builtin.pop time_wait 1
        builtin 0x7e570041 0
        builtin.pop capture 1
        builtin.pop vm_speed_set 0
        builtin 0x7e570040 0
        builtin.pop capture 1
        ret
    )");
    vmtest::FakeNow() = 1000;
    EXPECT_EQ(RunInterpreter(), kVmStop);
    thread = nullptr;
    EXPECT_EQ(Ints(), (std::vector<int32_t>{1050, 1150, 1200}));
}

TEST_F(VmClockTest, ClockHoldCommandTakesOffTheTurnsWork) {
    for (const auto& [work, next_tick] : {std::pair{300, 1000}, {3000, 3000}}) {
        FreeAllScriptObjects();
        if (thread) DestroyThread(thread);
        thread = CreateScriptThread(0);
        SelectThread(thread);
        vmtest::CapturedCells().clear();
        VmClock = {};
        vmtest::FakeNow() = 1000;
        Start(".entry main\nmain:\npush.i " + std::to_string(work) +
              "\nbuiltin.pop 0x7e570042 1\nbuiltin.pop vm_clock_hold 0\npush.i 0\nbuiltin.pop time_wait 1\n"
              "builtin 0x7e570040 0\nbuiltin.pop capture 1\nret\n");
        EXPECT_EQ(RunInterpreter(), kVmStop);
        thread = nullptr;
        EXPECT_EQ(Ints(), (std::vector<int32_t>{next_tick})) << work;
    }
}

int g_pumps = 0;

TEST_F(VmClockTest, TimeWaitMinusTwoRunsTheNextPassAsABurst) {
    RegisterBuiltin(0x7e570043, "t_pumps", TBuiltinKind::kOrdinary, [](int32_t, int) {
        PushInt(g_pumps);
        return 0;
    });
    RunHooks.pump_messages = [] { ++g_pumps; };
    const struct {
        int32_t ms;
        int32_t pumps;  // messages pumped before the wait ended
        int burst_after;
    } rows[] = {{-2, 0, 0}, {0, 1, 0}};
    for (const auto& r : rows) {
        FreeAllScriptObjects();
        if (thread) DestroyThread(thread);
        thread = CreateScriptThread(0);
        SelectThread(thread);
        vmtest::CapturedCells().clear();
        g_pumps = 0;
        StartAt(1000);
        Start(".entry main\nmain:\npush.i " + std::to_string(r.ms) +
              "\nbuiltin.pop time_wait 1\nbuiltin 0x7e570043 0\nbuiltin.pop capture 1\n"
              "builtin 0x7e570040 0\nbuiltin.pop capture 1\nret\n");
        EXPECT_EQ(RunInterpreter(), kVmStop);
        thread = nullptr;
        // A finishing time_wait ends the burst it started, in its own pass.
        EXPECT_EQ(Ints(), (std::vector<int32_t>{r.pumps, 1000})) << r.ms;
        EXPECT_EQ(VmClock.burst, r.burst_after) << r.ms;
    }
}

int g_decides = 0;

TEST_F(VmClockTest, ABurstWhoseWaitWasLeftEndsAfterHalfASecondOfRealTime) {
    // A decide handler jumps away from time_wait(-2), so no finishing wait
    // ends the burst; the script then works 100 ms per pass.
    RegisterBuiltin(0x7e570044, "t_yield", TBuiltinKind::kWaiting, [](int32_t, int) {
        TCallFrame* f = CurrentFrame();
        if (f->wake_time == 0) {
            f->wake_time = 1;
            return 1;
        }
        f->wake_time = 0;
        PushInt(0);
        return 0;
    });
    RegisterBuiltin(0x7e570045, "t_burst", TBuiltinKind::kOrdinary, [](int32_t, int) {
        PushInt(VmClock.burst);
        return 0;
    });
    g_decides = 0;
    RunHooks.take_input_trigger = [](int input) -> uint32_t { return input == 130 && g_decides++ == 0 ? 1u : 0u; };
    StartAt(2000);
    // A long hold first: the clock lags real time by a second.
    VmClock.offset = -1000;
    LatchVmTick();
    Start(R"(
        .entry main
        main:
        on.decide h
        push.i -2
        builtin.pop time_wait 1
        ret
        h:
        push.i 100
        builtin.pop 0x7e570042 1
        builtin.pop 0x7e570044 0
        builtin 0x7e570045 0
        jt h
        builtin 0x7e570041 0
        builtin 0x7e570040 0
        builtin.pop capture_all 2
        ret
    )");
    EXPECT_EQ(RunInterpreter(), kVmStop);
    thread = nullptr;
    // The pass that ends the burst still runs at the frozen tick.
    EXPECT_EQ(Ints(), (std::vector<int32_t>{1000, 2600}));
}

}  // namespace
