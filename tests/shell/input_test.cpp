// The input layer: (tick, message) -> flags, press times, queries and run
// modes, through the real window procedure on the headless platform.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "engine/system/mainwindow.h"
#include "engine/vm/run_modes.h"
#include "platform/cursor.h"
#include "platform/headless.h"
#include "platform/message.h"
#include "tests/shell/input_fixture.h"

namespace {

using namespace platform;
using namespace shell;
using namespace engine;
using inputtest::InputTest;

// The default key map written out key by key: which codes a key sets.
std::set<int> ExpectedCodes(int vk) {
    struct Row {
        std::vector<int> keys;
        std::vector<int> codes;  // -1 = the key's own code
    };
    // The first row that lists the key decides, and a key in no row gets the empty set at the end.
    // For 0x0D the row {-1, 130} becomes {0x0D, 130}; for 0x09 it becomes {0x09, 128, 135}. The
    // size of the set is also the number of presses expected, so the codes of a row have to
    // differ.
    std::vector<Row> rows = {
        {{0x0D, 0x20, 0x58}, {-1, 130}},
        {{0x1B, 0x23, 0x2D, 0x2E, 0x5A, 0x60}, {-1, 131}},
        {{0x26, 0x68}, {-1, 132}},
        {{0x28, 0x62}, {-1, 133}},
        {{0x27, 0x66}, {-1, 134}},
        {{0x25, 0x64}, {-1, 135}},
        {{0x10, 0x11, 0x14}, {-1, 136}},
        {{0x05, 0x0C, 0x17, 0x21, 0x22, 0x24, 0x2F, 0x59, 0x61, 0x63, 0x65, 0x67, 0x69, 0x90, 0x91}, {-1}},
        {{0x09}, {-1, 128, 135}},
    };
    // These ranges set no code but the key's own. They step around 0x58, 0x59 and 0x5A, which have
    // rows above; a second row for one of them would go unseen. 0x39 is in neither place, so it
    // expects no code at all.
    for (int k = 0x30; k <= 0x38; ++k) rows.push_back({{k}, {-1}});
    for (int k = 0x40; k <= 0x57; ++k) rows.push_back({{k}, {-1}});
    for (int k = 0x6A; k <= 0x6F; ++k) rows.push_back({{k}, {-1}});
    for (const Row& r : rows) {
        for (int k : r.keys) {
            if (k != vk) continue;
            std::set<int> out;
            for (int c : r.codes) out.insert(c < 0 ? vk : c);
            return out;
        }
    }
    return {};
}

// Reads the live flags, not the snapshot, so a test needs only Drain before it asks. Press times
// play no part here: a released key is gone from the set even while its press is recent.
std::set<int> HeldCodes() {
    std::set<int> out;
    for (int c = 0; c < 256; ++c)
        if (InputState.flags[c]) out.insert(c);
    return out;
}

TEST_F(InputTest, EveryVirtualKeySetsTheCodesOfTheKeyMap) {
    for (int vk = 1; vk < 256; ++vk) {
        // Left/right modifier variants arrive as the generic key; Alt and
        // F10 are system keys.
        if (vk >= 0xA0 && vk <= 0xA5) continue;
        // The counts below are absolute, so what the key before left in press_count and last_key
        // has to go first.
        FreshState();
        headless::KeyDown(vk);
        Drain();
        EXPECT_EQ(HeldCodes(), ExpectedCodes(vk)) << "vk 0x" << std::hex << vk;
        // last_key follows the key message and not the map: 0x70 is in no row, yet it is expected
        // here beside an empty set of codes and a press count of 0. The two system keys leave it
        // at 0.
        EXPECT_EQ(InputState.last_key, vk == VK_MENU || vk == VK_F10 ? 0 : vk) << "vk 0x" << std::hex << vk;
        EXPECT_EQ(InputState.press_count, static_cast<int>(ExpectedCodes(vk).size())) << "vk 0x" << std::hex << vk;
        headless::KeyUp(vk);
        Drain();
        EXPECT_EQ(HeldCodes(), std::set<int>{}) << "vk 0x" << std::hex << vk;
    }
}

TEST_F(InputTest, PressTimesLastFifteenAndSixtyMilliseconds) {
    struct Row {
        uint32_t pass_after;  // ms after the press
        int down;
        bool trigger;
    };
    // Down holds for ages below 15 ms and the trigger for ages below 60 ms, so the rows stand on
    // both sides of each limit. From 15 to 59 ms the key is no longer down, but its press can
    // still be taken.
    const Row rows[] = {{0, 1, true}, {14, 1, true}, {15, 0, true}, {59, 0, true}, {60, 0, false}, {500, 0, false}};
    for (const Row& r : rows) {
        const uint32_t press = 0xFFFFFFF0u;  // every row crosses the wrap
        Tick(press);
        headless::KeyPress(VK_RETURN);
        Drain();
        // For 59 the clock wraps to 0x2B, a smaller number than the press time, and the age must
        // still come out as 59. Comparing the two ticks by size would not give that.
        Tick(press + r.pass_after);
        shell::SnapshotInput();
        EXPECT_EQ(IsInputDown(INPUT_DECIDE), r.down) << r.pass_after;
        // The trigger answers with the tick of the press rather than yes or no; 0 stands for no
        // press.
        EXPECT_EQ(TakeInputTrigger(INPUT_DECIDE), r.trigger ? press : 0u) << r.pass_after;
        // Within the pass the answer repeats; the next pass has it no more.
        EXPECT_EQ(TakeInputTrigger(INPUT_DECIDE), r.trigger ? press : 0u) << r.pass_after;
        // The clock stands still between the two snapshots, so it is the earlier take and not the
        // age that ends the press.
        shell::SnapshotInput();
        EXPECT_EQ(TakeInputTrigger(INPUT_DECIDE), 0u) << r.pass_after;
    }
}

TEST_F(InputTest, APressAtTickZeroIsStillAPress) {
    Tick(0);
    headless::KeyPress('X');
    Pass();
    // Since 0 in this table means no press, a press at tick 0 is stored as tick 1.
    EXPECT_EQ(InputState.press_times[INPUT_DECIDE], 1u);
    EXPECT_EQ(TakeInputTrigger(INPUT_DECIDE), 1u);
}

TEST_F(InputTest, ArmedDebounceSwallowsThreeQuickClicksAndAPauseDisarmsIt) {
    struct Step {
        uint32_t at;
        bool arm;
        bool recorded;
    };
    // The 350 ms run from the last click, swallowed ones included. In the third sequence 1600 is
    // 600 ms after the last recorded click but only 251 ms after the swallowed one at 1349, so it
    // is dropped too; 1950 is exactly 350 ms after 1600, so it counts and disarms. In the first
    // sequence no gap reaches 350 ms, and it is the limit of three that lets the click at 2000
    // through.
    const std::vector<std::vector<Step>> sequences = {
        // A click, the arming, three clicks each within 350 ms, a fourth.
        {{1000, false, true}, {1100, true, false}, {1400, false, false}, {1700, false, false}, {2000, false, true}},
        // After a pause of 350 ms the click counts and disarms.
        {{1000, false, true}, {1350, true, true}, {1400, false, true}},
        {{1000, false, true}, {1349, true, false}, {1600, false, false}, {1950, false, true}, {2000, false, true}},
    };
    for (size_t n = 0; n < sequences.size(); ++n) {
        FreshState();
        for (const Step& s : sequences[n]) {
            Tick(s.at);
            // The click after the arming is measured against one made before it: 1100 - 1000 = 100
            // ms, so it is swallowed.
            if (s.arm) ArmClickDebounce(1);
            const int before = InputState.press_count;
            headless::Click(0, 10, 10);
            Drain();
            EXPECT_EQ(InputState.press_count - before, s.recorded ? 1 : 0) << "sequence " << n << " at " << s.at;
        }
    }
}

TEST_F(InputTest, DebounceOfOneButtonLetsTheOthersThrough) {
    Tick(1000);
    headless::Click(0, 10, 10);
    Drain();
    ArmClickDebounce(1);
    Tick(1100);
    headless::Click(1, 10, 10);  // cancel is not armed: recorded, and it disarms
    Tick(1200);
    // Only 200 ms after the last decide click, this one would be swallowed if the debounce were
    // still armed. The total of 3 shows that the cancel click ended it.
    headless::Click(0, 10, 10);
    Drain();
    EXPECT_EQ(InputState.press_count, 3);
}

TEST_F(InputTest, BlockedInputAnswersNothingUnlessARequestIsActive) {
    // Static, so that the lambda can read it without a capture and each round can change the
    // answer.
    static int active = 0;
    InputHooks.is_system_request_active = [] { return active; };
    for (int a : {0, 1}) {
        active = a;
        Tick(100);
        headless::KeyDown(VK_RETURN);
        Drain();
        // BlockInput returns the state before the call. It does not count calls: the single
        // UnblockInput below undoes both, or the first call of the second round would return 1.
        EXPECT_EQ(BlockInput(), 0);
        EXPECT_EQ(BlockInput(), 1);
        shell::SnapshotInput();
        // An active request overrides the block without lifting it, and the held key then shows in
        // the snapshot, in the down query and as a trigger of tick 100. With no request the
        // snapshot has 0 for the key although it is still held.
        EXPECT_EQ(IsInputBlocked(), a ? 0 : 1);
        EXPECT_EQ(IsInputDown(INPUT_DECIDE), a);
        EXPECT_EQ(InputState.snapshot_flags[INPUT_DECIDE], a);
        EXPECT_EQ(TakeInputTrigger(INPUT_DECIDE), a ? 100u : 0u);
        UnblockInput();
        headless::KeyUp(VK_RETURN);
        Drain();
    }
}

TEST_F(InputTest, TheWheelStampsAPressTimeOnly) {
    for (int delta : {120, -120}) {
        const int code = delta > 0 ? INPUT_WHEEL_FORWARD : INPUT_WHEEL_BACKWARD;
        Tick(2000);
        headless::Wheel(delta, 10, 10);
        Pass();
        // A wheel step has no release, so a flag set here would stay set. The recent press time is
        // what makes the code look down.
        EXPECT_EQ(InputState.flags[code], 0);
        EXPECT_EQ(InputState.press_count, 0);
        EXPECT_EQ(IsInputDown(code), 1);
        // No snapshot is taken after the clock moves, so the down query measures the age against
        // the current tick: 2015 - 2000 = 15 is already too old.
        Tick(2015);
        EXPECT_EQ(IsInputDown(code), 0);
        Tick(2059);
        EXPECT_EQ(TakeInputTrigger(code), 2000u);
        shell::SnapshotInput();
        EXPECT_EQ(TakeInputTrigger(code), 0u);
    }
}

TEST_F(InputTest, WithTheKeyMapOffKeysSetOnlyTheLastKeyAndAltIsSwallowed) {
    InputState.keymap_off = 1;
    headless::KeyDown(VK_RETURN);
    Drain();
    EXPECT_EQ(HeldCodes(), std::set<int>{});
    EXPECT_EQ(TakeLastKey(), static_cast<int>(VK_RETURN));
    EXPECT_EQ(TakeLastKey(), 0);
    // SendMessage runs the window procedure at once and hands back its result, where 1 means that
    // the message was taken. With the map on again, Alt gets the same 0 as 'X'.
    EXPECT_EQ(SendMessage(window, WM_SYSKEYDOWN, VK_MENU, 0), 1);
    EXPECT_EQ(SendMessage(window, WM_SYSKEYDOWN, 'X', 0), 0) << "only Alt";
    InputState.keymap_off = 0;
    EXPECT_EQ(SendMessage(window, WM_SYSKEYDOWN, VK_MENU, 0), 0);
}

TEST_F(InputTest, AButtonOutsideThePictureReleasesAndKeepsThePositions) {
    // The picture is 320 wide at scale 1, so x = 100 lies inside it and the button press at x =
    // 400 outside.
    graphics::SetDisplayScale(320, 240, 1.0, 1.0);
    headless::MouseMove(100, 50);
    Tick(300);
    headless::MouseButton(0, true, 400, 100);
    Pass();
    EXPECT_EQ(InputState.flags[INPUT_DECIDE], 0);
    EXPECT_EQ(InputState.press_times[INPUT_DECIDE], 300u) << "the press itself counts";
    EXPECT_EQ(InputState.logical_x, 100);
    EXPECT_EQ(InputState.live_y, 50);
    EXPECT_EQ(GetMouseX(), 100);
    // The release comes outside the picture as well. It must still leave no window with the
    // capture, or later mouse messages would keep going there.
    headless::MouseButton(0, false, 400, 100);
    Drain();
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(InputTest, ButtonsHoldTheirCodesAndCaptureThePointer) {
    const int codes[] = {INPUT_DECIDE, INPUT_CANCEL, INPUT_SKIP};
    for (int b = 0; b < 3; ++b) {
        // The buttons press at 1000, 2000 and 3000, so the stamp checked at the end can be told
        // from the cancel button's own press at 2000.
        Tick(1000 + 1000 * b);
        headless::MouseButton(b, true, 30, 40);
        Drain();
        EXPECT_EQ(InputState.flags[codes[b]], 1) << b;
        EXPECT_EQ(GetCapture(), window);
        headless::MouseButton(b, false, 30, 40);
        Drain();
        EXPECT_EQ(InputState.flags[codes[b]], 0) << b;
        EXPECT_EQ(GetCapture(), nullptr);
    }
    // Windows sends this message to a parent when a child window is clicked. It stamps cancel with
    // the current tick, 3000, but sets no flag, since the message has no counterpart for the
    // release.
    SendMessage(window, WM_PARENTNOTIFY, WM_RBUTTONDOWN, 0);
    EXPECT_EQ(InputState.flags[INPUT_CANCEL], 0);
    EXPECT_EQ(InputState.press_times[INPUT_CANCEL], 3000u);
}

TEST_F(InputTest, SetMousePositionAndTheLastRealPosition) {
    headless::MouseMove(120, 80);
    Pass();
    EXPECT_EQ(GetMouseX(), 120);
    SetMousePosition(10, 20);
    shell::SnapshotInput();
    EXPECT_EQ(GetMouseX(), 10);
    EXPECT_EQ(GetMouseY(), 20);
    // An x of -10000 brings back the last position the real pointer reported, here (120, 80), and
    // the y beside it is not used. The earlier call with (10, 20) must therefore leave that
    // reported position alone.
    SetMousePosition(-10000, 12345);
    shell::SnapshotInput();
    EXPECT_EQ(GetMouseX(), 120);
    EXPECT_EQ(GetMouseY(), 80);
    WarpMouse(200, 100);
    POINT p{};
    ASSERT_TRUE(GetCursorPos(&p));
    // GetCursorPos answers in screen coordinates while WarpMouse takes client coordinates, hence
    // the conversion.
    ScreenToClient(window, &p);
    EXPECT_EQ(p.x, 200);
    EXPECT_EQ(p.y, 100);
}

TEST_F(InputTest, KeyboardModeKeepsTheLogicalPositionUntilThePointerMoves) {
    headless::MouseMove(50, 60);
    headless::KeyPress(VK_DOWN);
    Drain();
    EXPECT_EQ(IsMouseMode(), 0);
    SetMousePosition(300, 300);
    // One pixel away from the last real position (50, 60) is enough to switch the mode back, and x
    // = 51 then replaces the 300 set by hand.
    headless::MouseMove(51, 60);
    Drain();
    EXPECT_EQ(IsMouseMode(), 1);
    EXPECT_EQ(InputState.logical_x, 51);
}

TEST_F(InputTest, RunModeKeys) {
    struct Row {
        const char* name;
        const char* defs;
        int fast_mode;
        int auto_before;
        int forced;
        UINT key;
        int skip_all, read_skip, auto_mode;       // after the key down
        int skip_all_up, read_skip_up, auto_up;   // after the key up
    };
    // An auto mode that was on before a skip key is set aside while the key is down and returns on
    // release: after Shift down the modes are 0, 1, 0, after Shift up 0, 0, 1. Decide also ends
    // auto, but its release brings nothing back. With CTRLKEYDEF 1, Ctrl read-skips when fast_mode
    // is 1 and skips all when it is 0.
    const Row rows[] = {
        {"Ctrl skips all", "", 0, 0, 0, VK_CONTROL, 1, 0, 0, 0, 0, 0},
        {"CTRLKEYDEF: the skip of the fast-mode flag", "CTRLKEYDEF 1\n", 1, 0, 0, VK_CONTROL, 0, 1, 0, 0, 0, 0},
        {"CTRLKEYDEF, all", "CTRLKEYDEF 1\n", 0, 0, 0, VK_CONTROL, 1, 0, 0, 0, 0, 0},
        {"Shift read-skips", "", 0, 0, 0, VK_SHIFT, 0, 1, 0, 0, 0, 0},
        {"auto before the skip comes back", "", 0, 1, 0, VK_SHIFT, 0, 1, 0, 0, 0, 1},
        {"Ctrl after auto", "", 0, 1, 0, VK_CONTROL, 1, 0, 0, 0, 0, 1},
        {"forced skip keeps its modes", "", 0, 0, 1, VK_CONTROL, 1, 0, 0, 1, 0, 0},
        {"decide ends the run mode", "", 0, 1, 0, VK_RETURN, 0, 0, 0, 0, 0, 0},
    };
    for (const Row& r : rows) {
        Define(r.defs);
        // The flags are global and outlive a row, so they are wiped before fast_mode and the
        // starting mode of this row are set.
        RunModeFlags = TRunModeFlags{};
        FreshState();
        RunModeFlags.fast_mode = r.fast_mode;
        if (r.forced) SetRunMode(6);
        if (r.auto_before) SetRunMode(3);
        headless::KeyDown(r.key);
        Drain();
        EXPECT_EQ(RunModeFlags.skip_all, r.skip_all) << r.name;
        EXPECT_EQ(RunModeFlags.read_skip, r.read_skip) << r.name;
        EXPECT_EQ(RunModeFlags.auto_mode, r.auto_mode) << r.name;
        headless::KeyUp(r.key);
        Drain();
        EXPECT_EQ(RunModeFlags.skip_all, r.skip_all_up) << r.name;
        EXPECT_EQ(RunModeFlags.read_skip, r.read_skip_up) << r.name;
        EXPECT_EQ(RunModeFlags.auto_mode, r.auto_up) << r.name;
    }
}

TEST_F(InputTest, ShiftDoesNotReadSkipWhileCapsLockIsOnUnlessBlocked) {
    headless::SetKeyToggled(VK_CAPITAL, true);
    headless::KeyPress(VK_SHIFT);
    Drain();
    EXPECT_EQ(RunModeFlags.read_skip, 0);
    // Blocking the input lifts the Caps Lock condition. Only the key down is sent this time, since
    // the release would end the read-skip before it can be checked.
    BlockInput();
    headless::KeyDown(VK_SHIFT);
    Drain();
    EXPECT_EQ(RunModeFlags.read_skip, 1);
}

TEST_F(InputTest, CapsModeChoosesSkipOrAuto) {
    for (int mode : {0, 1, 2}) {
        Define("CAPSMODE " + std::to_string(mode) + "\n");
        headless::SetKeyToggled(VK_CAPITAL, true);
        shell::SnapshotInput();
        // Mode 2 gives Caps Lock neither role: both queries answer 0 although it is on.
        EXPECT_EQ(IsCapsLockSkip(), mode == 0 ? 1 : 0) << mode;
        EXPECT_EQ(IsCapsLockAuto(), mode == 1 ? 1 : 0) << mode;
        BlockInput();
        shell::SnapshotInput();
        EXPECT_EQ(IsCapsLockSkip() + IsCapsLockAuto(), 0) << "blocked: off";
        UnblockInput();
        headless::SetKeyToggled(VK_CAPITAL, false);
    }
}

TEST_F(InputTest, TabAndShiftTab) {
    headless::KeyDown(VK_TAB);
    Drain();
    EXPECT_EQ(HeldCodes(), (std::set<int>{int(VK_TAB), INPUT_TAB, INPUT_LEFT}));
    headless::KeyUp(VK_TAB);
    Drain();
    EXPECT_EQ(HeldCodes(), std::set<int>{});
    headless::KeyDown(VK_SHIFT);
    headless::KeyDown(VK_TAB);
    Drain();
    // Shift swaps two of Tab's three codes: INPUT_TAB for INPUT_BACKTAB and INPUT_LEFT for
    // INPUT_RIGHT.
    EXPECT_EQ(HeldCodes(), (std::set<int>{int(VK_SHIFT), INPUT_SKIP, int(VK_TAB), INPUT_BACKTAB, INPUT_RIGHT}));
    // Tab goes up while Shift is still down. The release has to clear the codes this press set,
    // not those of a plain Tab, and must leave the two codes of Shift alone.
    headless::KeyUp(VK_TAB);
    Drain();
    EXPECT_EQ(HeldCodes(), (std::set<int>{int(VK_SHIFT), INPUT_SKIP}));
}

TEST_F(InputTest, SpaceKeyRole) {
    SetSpaceKeyRole(1);
    headless::KeyDown(VK_SPACE);
    Drain();
    // Role 1 replaces the decide code that Space has in the default map; the key's own code stays.
    EXPECT_EQ(HeldCodes(), (std::set<int>{int(VK_SPACE), INPUT_ERASE}));
    headless::KeyUp(VK_SPACE);
    SetSpaceKeyRole(5);
    EXPECT_EQ(KeyMapTable[VK_SPACE], 0x101);
    SetSpaceKeyRole(0);
    EXPECT_EQ(KeyMapTable[VK_SPACE], 0x003);
}

TEST_F(InputTest, FocusChangesReleaseEverythingButKeepThePressTimes) {
    Tick(700);
    headless::KeyDown('Z');
    Drain();
    // Once the focus is gone the key up goes to another window, so a flag left set would stay
    // held.
    headless::Focus(false);
    Drain();
    EXPECT_EQ(HeldCodes(), std::set<int>{});
    EXPECT_EQ(InputState.press_times[INPUT_CANCEL], 700u);
}

TEST_F(InputTest, MouseInClientAfterAMoveAndALeave) {
    EXPECT_EQ(IsMouseInClient(), 0);
    headless::MouseMove(100, 100);
    Drain();
    EXPECT_EQ(IsMouseInClient(), 1);
    headless::MouseLeave();
    Drain();
    EXPECT_EQ(IsMouseInClient(), 0);
    // Windows sends the leave notice once per request, so each new entry has to ask for it again.
    // Without that the last check would still find the pointer inside.
    headless::MouseMove(100, 100);
    Drain();
    EXPECT_EQ(IsMouseInClient(), 1) << "the leave notice is armed again";
    headless::MouseLeave();
    Drain();
    EXPECT_EQ(IsMouseInClient(), 0);
}

TEST_F(InputTest, PressSkipInputIsAMomentaryPress) {
    Tick(900);
    // This press does not pass through the message queue, so no Drain is needed before the checks.
    PressSkipInput();
    EXPECT_EQ(InputState.flags[INPUT_SKIP], 0);
    EXPECT_EQ(InputState.press_count, 1);
    shell::SnapshotInput();
    EXPECT_EQ(TakeInputTrigger(INPUT_SKIP), 900u);
    // The debounce covers this path too: 1000 is 100 ms after the press at 900, so the count stays
    // at 1.
    ArmClickDebounce(4);
    Tick(1000);
    PressSkipInput();
    EXPECT_EQ(InputState.press_count, 1) << "swallowed";
}

TEST_F(InputTest, KeysAndButtonsDropThePendingSystemRequest) {
    static int cleared = 0;
    cleared = 0;
    InputHooks.clear_system_request = [] { ++cleared; };
    headless::KeyPress('A');  // no logical code
    headless::KeyPress(VK_UP);
    headless::Click(0, 5, 5);
    Drain();
    // Of the three presses only Up and the click count. 'A' sets just its own code, and the
    // releases clear nothing, or the total would be higher.
    EXPECT_EQ(cleared, 2);
}

TEST_F(InputTest, ResetClearsTheTablesAndTurnsTheKeyMapOn) {
    headless::KeyDown(VK_RETURN);
    Pass();
    InputState.keymap_off = 1;
    const int count = InputState.press_count;
    // Return is still held, so the reset clears a flag that is really set. press_count is left as
    // it was.
    ResetInput();
    EXPECT_EQ(InputState.keymap_off, 0);
    EXPECT_EQ(InputState.flags[INPUT_DECIDE], 0);
    EXPECT_EQ(InputState.snapshot_times[INPUT_DECIDE], 0u);
    EXPECT_EQ(InputState.press_count, count);
    // AddMessageHandler answers 1 when the handler is already in the list, so the reset has kept
    // the registration.
    EXPECT_EQ(engine::AddMessageHandler(InputMessageHandler), 1) << "registered once";
}

TEST_F(InputTest, CapsLockSetOffBeforeTheWindowExists) {
    engine::ResetMainWindowForTests();
    DestroyWindow(window);
    headless::SetKeyToggled(VK_CAPITAL, true);
    SetCapsLock(0);
    EXPECT_EQ(GetKeyState(VK_CAPITAL) & 1, 0);
    // SetCapsLock has to compare before it toggles: a blind second call would turn Caps Lock on
    // again. The low bit of GetKeyState is the toggle state.
    SetCapsLock(0);
    EXPECT_EQ(GetKeyState(VK_CAPITAL) & 1, 0) << "no second toggle";
    SetCapsLock(1);
    EXPECT_EQ(GetKeyState(VK_CAPITAL) & 1, 1);
}

}  // namespace
