// Run modes: the mode table, ShouldSkipWait with the Caps-Lock paths through
// the input seams, waits cut short by each mode, and the run-mode commands
// driven by assembled scripts.
#include <map>
#include <string>

#include "engine/config/registry.h"
#include "engine/vm/read_all.h"
#include "engine/vm/run_modes.h"
#include "interp_fixture.h"

using namespace engine;

namespace {

// Checks the run modes by calling them directly and through small assembled scripts, then reading
// the flags, the length of a wait and the calls that reached the hooks. The fixture resets the
// state the tests share: the hooks, the definitions, the read-all names, the registry folder and
// the fake inputs. Values go in through Defs() and g_in, and the hooks write what they saw back
// into g_in. A script hands its results back as captured cells, which Run() clears before each
// script.
constexpr uint32_t kTickId = 0x7e570050;

// The get_def_int hook receives nothing but a key and a fallback, so the values a test chooses
// have to live outside it. SetUp empties the map, which puts every key back on its fallback.
std::map<std::string, int>& Defs() {
    static std::map<std::string, int> defs;
    return defs;
}
// A key that is present with the value 0 answers 0, not the fallback; the fallback is for a key
// that no test has set.
int DefInt(const char* key, int fallback) {
    auto at = Defs().find(key);
    return at == Defs().end() ? fallback : at->second;
}

// The input seams as a test sees them.
struct FakeInput {
    // The first four fields are answers a test prepares for the hooks; the counters and lists
    // further down record what the hooks were asked to do.
    int caps_skip = 0;
    int caps_auto = 0;
    int cancel_down = 0;
    int ctrl_down = 0;
    // Counts calls that switch Caps Lock off; a call that switches it on leaves the count alone.
    int caps_set_off = 0;
    int pumps = 0;
    int skip_presses = 0;
    int menu_refreshes = 0;
    // Stays -1 until the hook runs, so "not called" differs from a switch to window mode, which
    // stores 0.
    int full_screen = -1;
    // Starts at 1, so posting is allowed unless a row forbids it.
    int can_post = 1;
    std::vector<int> taken;   // inputs whose triggers were taken
    std::vector<int> posted;  // system requests
};
// Global because the hooks are lambdas without captures and can't reach the fixture object.
FakeInput g_in;
int g_passes = 0;
// A bound for scripts that would never finish: the 100000th pass answers non-zero and ends the
// run, and Run() then fails because the result is not kVmStop. The count restarts in SetUp, not in
// Run(), so all the scripts of one test share the bound.
int StopAfterManyPasses() { return ++g_passes >= 100000; }

class RunModes : public vmtest::InterpTest {
protected:
    // Leaves the Caps Lock hooks at their defaults; a test that wants the fake ones calls
    // FakeCapsLock() itself afterwards.
    void SetUp() override {
        InterpTest::SetUp();
        g_in = FakeInput{};
        g_passes = 0;
        Defs().clear();
        ResetRunModeHooks();
        SetReadAllNames("");
        SetRegistryFolder((dir / "config").string());
        ResetRegKeyNames();
        // Gives scripts a way to read the VM tick as a command result, so a wait can be measured
        // from inside the script that performs it.
        RegisterBuiltin(kTickId, "t_tick", TBuiltinKind::kOrdinary, [](int32_t, int) {
            PushInt(static_cast<int32_t>(GetVmTick()));
            return 0;
        });
        RunHooks.get_def_int = DefInt;
        RunHooks.dispatch_system_request = StopAfterManyPasses;
        RunHooks.pump_messages = [] { ++g_in.pumps; };
        // Notes which input was asked for and answers 0, so no trigger is ever delivered and no
        // input handler can disturb a script.
        RunHooks.take_input_trigger = [](int input) -> uint32_t {
            g_in.taken.push_back(input);
            return 0;
        };
        // 131 is the cancel input; any other input reads as up, whatever the test has set.
        EngineCommandHooks.is_input_down = [](int input) { return input == 131 ? g_in.cancel_down : 0; };
        EngineCommandHooks.refresh_menu = [] { ++g_in.menu_refreshes; };
        EngineCommandHooks.set_full_screen = [](int on) { g_in.full_screen = on; };
    }
    void TearDown() override {
        ResetRunModeHooks();
        SetReadAllNames("");
        SetRegistryFolder("");
        ResetRegKeyNames();
        InterpTest::TearDown();
    }
    // Fake Caps Lock and key seams in place of the defaults.
    void FakeCapsLock() {
        RunModeHooks.is_caps_lock_skip = [] { return g_in.caps_skip; };
        RunModeHooks.is_caps_lock_auto = [] { return g_in.caps_auto; };
        // Can clear the faked skip switch but not turn it on: with caps_skip 1 a call with 0
        // leaves 0, and a later call with 1 still leaves 0. The auto switch is not touched.
        RunModeHooks.set_caps_lock = [](int on) {
            if (!on) ++g_in.caps_set_off;
            g_in.caps_skip = g_in.caps_skip && on;
        };
        RunModeHooks.is_ctrl_down = [] { return g_in.ctrl_down; };
        RunModeHooks.press_skip_input = [] { ++g_in.skip_presses; };
        // Ignores which request is meant, so one value of can_post governs all the request codes
        // of a row.
        RunModeHooks.can_post_system_request = [](int) { return g_in.can_post; };
        RunModeHooks.post_system_request = [](int code) { g_in.posted.push_back(code); };
    }
    // Returns the cells in the order they were captured and reads the integer member without
    // looking at the type, so it suits scripts that capture integers.
    std::vector<int32_t> Ints() const {
        std::vector<int32_t> v;
        for (const auto& c : vmtest::CapturedCells()) v.push_back(c.i);
        return v;
    }
    // Runs a fresh main thread on `body` until no thread is left.
    void Run(const std::string& body, const std::string& header = "") {
        // Objects and thread of an earlier script go first, so the new script is loaded alone and
        // its main thread has id 0 again.
        FreeAllScriptObjects();
        // The pointer is null after an earlier Run(), because that thread ended with its script;
        // the test prevents a second destroy.
        if (thread) DestroyThread(thread);
        thread = CreateScriptThread(0);
        SelectThread(thread);
        vmtest::CapturedCells().clear();
        // The header lands between the entry directive and the main label, which is the place for
        // directives such as .lines. The closing ret lets each body simply run out.
        Start(".entry main\n" + header + "main:\n" + body + "ret\n");
        EXPECT_EQ(RunInterpreter(), kVmStop);
        // The run loop destroys a thread that has finished, so the fixture's pointer must not be
        // kept.
        thread = nullptr;
    }
};

// The four mode switches as one value, so a single comparison covers them and a failure shows all
// four at once.
struct Modes {
    int skip_all, read_skip, auto_mode, forced;
    bool operator==(const Modes&) const = default;
};
Modes Now() {
    const TRunModeFlags& m = RunModeFlags;
    return {m.skip_all, m.read_skip, m.auto_mode, m.forced_skip};
}
// Lets the test framework print the flags by name in a failed comparison instead of as raw bytes.
std::ostream& operator<<(std::ostream& o, const Modes& m) {
    return o << "{skip " << m.skip_all << ", read " << m.read_skip << ", auto " << m.auto_mode << ", forced "
             << m.forced << "}";
}

TEST_F(RunModes, SetRunModeFollowsTheModeTable) {
    // Fast mode turns mode 1 from a full skip into a read-skip: {1,0,0,0} becomes {0,1,0,0}. Mode
    // 5 does so only with fast mode and KIVAMENU both on; either one alone still gives the full
    // skip.
    const struct {
        int mode;
        int fast, kiva;
        Modes want;
        const char* command;  // the command that sets the same mode, if any
    } rows[] = {
        {0, 0, 0, {0, 0, 0, 0}, "run_mode_off"},
        {1, 0, 0, {1, 0, 0, 0}, "run_mode_skip"},
        {1, 1, 0, {0, 1, 0, 0}, "run_mode_skip"},
        {2, 0, 0, {0, 1, 0, 0}, "run_mode_read_skip"},
        {3, 0, 0, {0, 0, 1, 0}, "run_mode_auto"},
        {4, 1, 0, {1, 0, 0, 0}, "run_mode_skip_all"},
        {5, 1, 0, {1, 0, 0, 0}, nullptr},
        {5, 0, 1, {1, 0, 0, 0}, nullptr},
        {5, 1, 1, {0, 1, 0, 0}, nullptr},
        {6, 0, 0, {1, 0, 0, 1}, nullptr},
        {7, 0, 0, {0, 0, 0, 0}, nullptr},
        {8, 0, 0, {1, 1, 1, 0}, nullptr},  // only the forced skip ends
        {-1, 0, 0, {1, 1, 1, 0}, nullptr},
    };
    // Rows that name a command run twice, once through SetRunMode and once through a script, and
    // both ways must end in the same flags.
    for (const auto& r : rows) {
        for (bool by_command : {false, true}) {
            if (by_command && !r.command) continue;
            Defs()["KIVAMENU"] = r.kiva;
            // Positional, in the field order skip_all, read_skip, line_read, auto, forced, next,
            // prev, auto_may_skip, fast, suppress. All four modes start switched on, so a 0 in the
            // wanted result proves that the mode cleared that flag, not that it was never set.
            RunModeFlags = {1, 1, 0, 1, 1, 0, 0, 0, r.fast, 0};
            if (by_command) {
                Run(std::string("builtin.pop ") + r.command + " 0\n");
            } else {
                SetRunMode(r.mode);
            }
            EXPECT_EQ(Now(), r.want) << "mode " << r.mode << " fast " << r.fast << " kiva " << r.kiva
                                     << (by_command ? " by command" : "");
        }
    }
}

TEST_F(RunModes, ShouldSkipWaitAnswersAndItsEffects) {
    FakeCapsLock();
    // Each row gives the flags and inputs before the call, then the answer and what the call may
    // have changed. In "read-skip reaches an unread line" the answer is 0 and read_skip itself
    // falls to 0, whereas a Caps Lock skip on an unread line also answers 0 but stays switched on.
    const struct {
        const char* name;
        TRunModeFlags flags;
        int caps_skip, caps_auto, cancel_down;
        int answer;
        int read_skip_after, caps_skip_after, pumps;
    } rows[] = {
        // flags: skip_all, read_skip, line_read, auto, forced, next, prev, auto_may_skip, fast, suppress
        {"nothing on", {}, 0, 0, 0, 0, 0, 0, 0},
        {"skip all", {1}, 0, 0, 0, 1, 0, 0, 0},
        {"forced skip", {0, 0, 0, 0, 1}, 0, 0, 0, 1, 0, 0, 0},
        {"suppressed", {1, 1, 1, 1, 1, 0, 0, 1, 0, 1}, 1, 1, 0, 0, 1, 1, 0},
        {"read-skip on a read line", {0, 1, 1}, 0, 0, 0, 1, 1, 0, 0},
        {"read-skip reaches an unread line", {0, 1, 0}, 0, 0, 0, 0, 0, 0, 0},
        {"read-skip ignores the cancel input", {0, 1, 1}, 0, 0, 1, 1, 1, 0, 0},
        {"Caps-Lock skip on a read line", {0, 0, 1}, 1, 0, 0, 1, 0, 1, 0},
        {"Caps-Lock skip on an unread line stays on", {0, 0, 0}, 1, 0, 0, 0, 0, 1, 0},
        {"cancel breaks the Caps-Lock skip", {0, 1, 1}, 1, 0, 1, 0, 0, 0, 1},
        {"auto without leave to skip", {0, 0, 0, 1}, 0, 0, 0, 0, 0, 0, 0},
        {"auto with leave to skip", {0, 0, 0, 1, 0, 0, 0, 1}, 0, 0, 0, 1, 0, 0, 0},
        {"Caps-Lock auto with leave to skip", {0, 0, 0, 0, 0, 0, 0, 1}, 0, 1, 0, 1, 0, 0, 0},
        {"Caps-Lock auto without", {}, 0, 1, 0, 0, 0, 0, 0},
    };
    for (const auto& r : rows) {
        // Flags and inputs are replaced as a whole, since the call under test may change both and
        // a leftover would reach the next row.
        RunModeFlags = r.flags;
        g_in = FakeInput{};
        g_in.caps_skip = r.caps_skip;
        g_in.caps_auto = r.caps_auto;
        g_in.cancel_down = r.cancel_down;
        // In the suppressed row every mode and both Caps Lock switches are on, yet the answer is 0
        // and nothing is switched off: suppression hides the modes without ending them.
        EXPECT_EQ(ShouldSkipWait(), r.answer) << r.name;
        EXPECT_EQ(RunModeFlags.read_skip, r.read_skip_after) << r.name;
        EXPECT_EQ(g_in.caps_skip, r.caps_skip_after) << r.name;
        EXPECT_EQ(g_in.pumps, r.pumps) << r.name;
        // Pumping marks the one row where cancel breaks the Caps Lock skip. The triggers of
        // cancel, decide and skip are then taken in that order, so the click that broke the skip
        // can't fire a handler later; the other rows must not take any.
        if (r.pumps) {
            EXPECT_EQ(g_in.caps_set_off, 1) << r.name;
            EXPECT_EQ(g_in.taken, (std::vector<int>{131, 130, 136})) << r.name << ": pending clicks dropped";
        } else {
            EXPECT_TRUE(g_in.taken.empty()) << r.name;
        }
    }
}

TEST_F(RunModes, DefaultCapsLockIsALogicalFlagByCapsMode) {
    // The line counts as read, so a skip switch alone is enough to make the wait skippable.
    RunModeFlags.line_read = 1;
    for (int caps_mode : {0, 1}) {
        Defs()["CAPSMODE"] = caps_mode;
        // Puts the default hooks back after CAPSMODE has changed; the assertion that follows shows
        // that the switch starts each round off.
        ResetRunModeHooks();
        EXPECT_EQ(ShouldSkipWait(), 0);
        RunModeHooks.set_caps_lock(1);  // as the input layer's command would
        EXPECT_EQ(IsAutoMode(), caps_mode == 1) << caps_mode;
        // The one switch acts as skip when CAPSMODE is 0 and as auto when it is 1. Auto by itself
        // doesn't shorten a wait, hence 0 in the second round.
        EXPECT_EQ(ShouldSkipWait(), caps_mode == 0) << caps_mode;
        // Now both rounds answer 1 for different reasons: round 0 still skips a read line, and
        // round 1 has auto with leave to skip.
        RunModeFlags.auto_may_skip = 1;
        EXPECT_EQ(ShouldSkipWait(), 1) << caps_mode;
        RunModeFlags.auto_may_skip = 0;
        g_in.cancel_down = 1;
        // Round 0 leaves one pump behind, which would spoil the expected 0 of round 1.
        g_in.pumps = 0;
        // Cancel breaks the skip of round 0 and pumps once. In round 1 there is no skip to break,
        // so the answer is 0 without any pump.
        EXPECT_EQ(ShouldSkipWait(), 0) << caps_mode;
        EXPECT_EQ(g_in.pumps, caps_mode == 0 ? 1 : 0) << caps_mode;
        g_in.cancel_down = 0;
        // The skip switch is off now; the auto switch was never touched.
        EXPECT_EQ(IsAutoMode(), caps_mode == 1) << caps_mode;
        EXPECT_EQ(ShouldSkipWait(), 0) << caps_mode;
    }
}

// time_wait 5000 on the main thread after the set-up lines: how long it lasts.
TEST_F(RunModes, WaitsEndEarlyByEachMode) {
    // lasted is in milliseconds of the fake clock: 0 means that the wait ended at once, 5000 that
    // it ran its full length.
    const struct {
        const char* name;
        const char* setup;
        int fast;
        uint32_t lasted;
    } rows[] = {
        {"no mode", "", 0, 5000},
        {"skip all", "builtin.pop run_mode_skip_all 0\n", 0, 0},
        {"skip without the read-only preference", "builtin.pop run_mode_skip 0\n", 0, 0},
        {"skip with it on an unread line", "builtin.pop run_mode_skip 0\nline 1\n", 1, 5000},
        {"read-skip on a read line",
         "push.s \"test.kvo\"\nbuiltin.pop read_all_set 1\nline 1\nbuiltin.pop run_mode_read_skip 0\n", 0, 0},
        {"read-skip on an unread line", "builtin.pop run_mode_read_skip 0\nline 1\n", 0, 5000},
        {"auto", "builtin.pop run_mode_auto 0\n", 0, 5000},
        {"auto allowed to skip", "builtin.pop run_mode_auto 0\npush.i 1\nbuiltin.pop auto_skip_allow 1\n", 0, 0},
        {"set bits: read-skip and auto", "push.i 6\nbuiltin.pop run_mode_set_bits 1\n", 0, 5000},
        {"set bits: skip all", "push.i 1\nbuiltin.pop run_mode_set_bits 1\n", 0, 0},
        {"jump to the next choice",
         "builtin.pop next_choice_enable 0\nbuiltin.pop next_choice_jump 0\n", 0, 0},
        {"jump to the next choice not enabled", "builtin.pop next_choice_jump 0\n", 0, 5000},
        {"skip all, suppressed", "builtin.pop run_mode_skip_all 0\nbuiltin.pop skip_suppress 0\n", 0, 5000},
        {"skip all, suppression cleared",
         "builtin.pop run_mode_skip_all 0\nbuiltin.pop skip_suppress 0\nbuiltin.pop skip_suppress_clear 0\n", 0, 0},
    };
    for (const auto& r : rows) {
        // Modes switched on by one row's script would otherwise still be on in the next.
        RunModeFlags = {};
        RunModeFlags.fast_mode = r.fast;
        SetReadAllNames("");
        // The same start time and an empty VM clock for each row keep its measurement independent
        // of the waits before it.
        vmtest::FakeNow() = 1000;
        VmClock = {};
        // The script reads the tick, waits, and reads the tick again, so two values remain on the
        // stack for capture_all.
        Run(std::string(r.setup) +
                "builtin 0x7e570050 0\npush.i 5000\nbuiltin.pop time_wait 1\nbuiltin 0x7e570050 0\n"
                "builtin.pop capture_all 2\n",
            ".lines 4\n");
        // Has to hold before the cells are indexed. The later tick lies on top of the stack and is
        // captured first, so the end is in cell 0 and the start in cell 1.
        ASSERT_EQ(vmtest::CapturedCells().size(), 2u) << r.name;
        const uint32_t started = static_cast<uint32_t>(vmtest::CapturedCells()[1].i);
        const uint32_t ended = static_cast<uint32_t>(vmtest::CapturedCells()[0].i);
        EXPECT_EQ(ended - started, r.lasted) << r.name;
    }
}

TEST_F(RunModes, CommandsAnswerAndSwitch) {
    // The fakes are needed here to count the skip presses and to let the test decide whether Ctrl
    // is down.
    FakeCapsLock();
    // The answers show state or change. skip_suppress gives 1 the first time and 0 when repeated;
    // the choice commands give the flag as it was before them, so disable, enable, disable answers
    // 0, 0, 1. The first forced_skip_stop answers 1 and the second 0, and auto reads 1 before the
    // stops and 0 after them.
    Run(R"(
        builtin skip_suppress 0
        builtin skip_suppress 0
        builtin.pop run_mode_skip_all 0
        builtin skip_is_active 0
        builtin.pop skip_suppress_clear 0
        builtin skip_is_active 0
        builtin.pop capture_all 4

        builtin next_choice_disable 0
        builtin next_choice_enable 0
        builtin next_choice_disable 0
        builtin prev_choice_enable 0
        builtin prev_choice_disable 0
        builtin prev_choice_disable 0
        builtin.pop capture_all 6

        builtin.pop next_choice_enable 0
        builtin.pop next_choice_jump 0
        builtin forced_skip_is_active 0
        push.i 4
        builtin.pop run_mode_set_bits 1
        builtin forced_skip_is_active 0
        builtin auto_is_active 0
        builtin forced_skip_stop 0
        builtin forced_skip_stop 0
        builtin auto_is_active 0
        builtin.pop capture_all 6

        push.i 7
        builtin.pop run_mode_set_bits 1
        builtin run_mode_ctrl_bits 0
        builtin.pop capture 1
    )");
    // capture_all records the deepest argument last: each group reads backwards.
    EXPECT_EQ(Ints(), (std::vector<int32_t>{1, 0, 0, 1,              // skip_is_active, suppress answers
                                            0, 1, 0, 1, 0, 0,        // choice flags before
                                            0, 0, 1, 1, 1, 1,        // auto, stop, stop, auto, forced, forced
                                            0}));                    // Ctrl is up
    // The script contains seven commands that enable or disable a choice jump, repeats included; a
    // repeat that changes nothing still counts.
    EXPECT_EQ(g_in.menu_refreshes, 7);
    EXPECT_EQ(g_in.skip_presses, 1);
    // The last bits set were 7, that is 1 for skip all, 2 for read-skip and 4 for auto.
    EXPECT_EQ(Now(), (Modes{1, 1, 1, 0}));
    // With Ctrl down, run_mode_ctrl_bits reports the bits in force, 1 + 4 = 5; with Ctrl up the
    // first script got 0.
    g_in.ctrl_down = 1;
    Run("push.i 5\nbuiltin.pop run_mode_set_bits 1\nbuiltin run_mode_ctrl_bits 0\nbuiltin.pop capture 1\n"
        "builtin line_is_read 0\nbuiltin.pop capture 1\n");
    EXPECT_EQ(Ints(), (std::vector<int32_t>{5, 0}));
}

TEST_F(RunModes, FastModeFlagIsWrittenToTheRegistry) {
    // The preference must be written before the mode is chosen: run_mode_skip looks at it when it
    // runs and picks read-skip here.
    Run("push.i 1\nbuiltin.pop fast_mode_flag_write 1\nbuiltin.pop run_mode_skip 0\n");
    EXPECT_EQ(GetFastModeFlag(), 1);
    // The fallback -1 tells a missing value from a stored 0, which matters for the second check
    // below.
    EXPECT_EQ(ReadRegInt(GetRegGlobalKey(), GetRegLocalKey(), "FastModeFlg_AR", -1), 1);
    EXPECT_EQ(Now(), (Modes{0, 1, 0, 0}));
    SetFastModeFlag(0);
    EXPECT_EQ(ReadRegInt(GetRegGlobalKey(), GetRegLocalKey(), "FastModeFlg_AR", -1), 0);
    // Repeats the mode with the preference off, which now selects the full skip.
    SetRunMode(1);
    EXPECT_EQ(Now(), (Modes{1, 0, 0, 0}));
}

TEST_F(RunModes, SwitchScreenModeAsksTheScriptUnderIgnoreScreenMode) {
    FakeCapsLock();
    // With IGNORESCREENMODE off the hook switches and nothing is posted. With it on the screen is
    // left alone, and the script receives 92 for full screen or 93 for window mode, provided that
    // the request can be posted.
    const struct {
        const char* name;
        int ignore, on, can_post;
        int full_screen;  // -1: not switched
        std::vector<int> posted;
    } rows[] = {
        {"full screen", 0, 1, 1, 1, {}},
        {"window mode", 0, 0, 1, 0, {}},
        {"ignored: request 92", 1, 1, 1, -1, {92}},
        {"ignored: request 93", 1, 0, 1, -1, {93}},
        {"ignored, the request's menu is showing", 1, 1, 0, -1, {}},
    };
    for (const auto& r : rows) {
        // Also returns full_screen to -1, the value that a row without a switch expects.
        g_in = FakeInput{};
        g_in.can_post = r.can_post;
        Defs()["IGNORESCREENMODE"] = r.ignore;
        SwitchScreenMode(r.on);
        EXPECT_EQ(g_in.full_screen, r.full_screen) << r.name;
        EXPECT_EQ(g_in.posted, r.posted) << r.name;
    }
}

TEST_F(RunModes, ResetClearsTheModesButKeepsThePreferences) {
    // Sets all ten fields, so whatever reads 0 afterwards was cleared by the reset.
    RunModeFlags = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    ResetRunModes();
    const TRunModeFlags& m = RunModeFlags;
    EXPECT_EQ(Now(), (Modes{0, 0, 0, 0}));
    // These flags are 0 or 1, so a sum of 0 shows all three cleared, and the sum of 3 below shows
    // all three kept.
    EXPECT_EQ(m.line_read + m.next_choice_enabled + m.prev_choice_enabled, 0);
    EXPECT_EQ(m.auto_may_skip + m.fast_mode + m.skip_suppress, 3);
}

}  // namespace

namespace {

// Walks the command index and looks up each entry of two families among the registered builtins.
// It uses no fixture, so the handlers must be found without any set-up here.
TEST(RunModeCommandIndex, EveryIndexedCommandOfTheFamiliesHasItsHandler) {
    int seen = 0;
    for (size_t k = 0; k < kCommandIndexSize; ++k) {
        const TCommandInfo& c = kCommandIndex[k];
        // A string object makes the comparisons below compare text; two char pointers would
        // compare addresses.
        const std::string family = c.family;
        if (family != "run modes" && family != "virtual clock") continue;
        ++seen;
        const TBuiltinEntry* e = FindBuiltin(c.id);
        // Fatal for the test, because the entry is dereferenced right after it.
        ASSERT_NE(e, nullptr) << c.name;
        EXPECT_EQ(e->kind, c.kind) << c.name;
        EXPECT_STREQ(e->name, c.name);
    }
    // Without the exact count a renamed family would match no entry, and the loop would pass
    // without checking anything. Adding a command to either family means changing this number.
    EXPECT_EQ(seen, 23);
}

}  // namespace
