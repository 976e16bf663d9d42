// Mouse events: (real ms, message) -> polls -> the callbacks each poll
// enters, in the order entered; capture, clip and the hidden cursor.
#include <gtest/gtest.h>

#include "engine/vm/vm_clock.h"
#include "platform/cursor.h"
#include "platform/headless.h"
#include "platform/message.h"
#include "tests/shell/hit_area_fixture.h"

namespace {

using namespace hitareatest;
using namespace shell;
using namespace platform;

// The order matches the callback numbers given in Start: number 1 or 11 is the first name, 7 or 17
// the last.
const char* const kNames[] = {"down", "click", "double", "dragstart", "dragging", "dragend", "both"};

// Turns a callback number back into a readable name: 14 is in the right button's range, so
// kNames[14 - 11] gives "rdragstart". An unknown number is printed as digits, so a wrong call
// shows up in the compared text.
std::string CallName(uint32_t f) {
    if (f >= 1 && f <= 7) return std::string("l") + kNames[f - 1];
    if (f >= 11 && f <= 17) return std::string("r") + kNames[f - 11];
    if (f == 21) return "position";
    if (f == 22) return "moved";
    if (f == 23) return "wheel";
    return std::to_string(f);
}

class MouseEventTest : public HitAreaTest {
protected:
    // The numbers stand in for script functions and are never run, since Poll only lists what
    // would be entered. Zero means no callback, which keeps moved and position out of the tests
    // that do not ask for them.
    void Start(bool with_position = false) {
        if (with_position) Run("mouse_event_start", {21, 22, 23});
        else Run("mouse_event_start", {0, 0, 23});
        Run("mouse_event_set_left", {1, 2, 3, 4, 5, 6, 7});
        Run("mouse_event_set_right", {11, 12, 13, 14, 15, 16, 17});
    }
    // One poll after the messages so far: "ldown 10,20 | lclick 10,20".
    std::string Poll() {
        // Input still waiting is handled first, so the poll sees the newest state. The calls are
        // then written as name and values, joined by " | " in the order they are entered.
        Drain();
        TPollCall calls[kMaxMouseCalls];
        const int n = PollMouseEvents(calls);
        std::string s;
        for (int i = 0; i < n; ++i) {
            if (i) s += " | ";
            s += CallName(calls[i].function);
            for (int k = 0; k < calls[i].count; ++k) s += (k ? "," : " ") + std::to_string(calls[i].values[k]);
        }
        return s;
    }
    // Only the clock moves here. Time limits such as the quarter second take effect at the next
    // Poll.
    static void Wait(uint32_t ms) { headless::AdvanceTime(ms); }
    // Input as the pump of each pass delivers it: at once.
    void Button(int b, bool down, int x, int y) {
        // Draining at once makes the event count at the present time; left in the queue, it would
        // be handled after a later Wait with the wrong time.
        headless::MouseButton(b, down, x, y);
        Drain();
    }
    void Move(int x, int y) {
        headless::MouseMove(x, y);
        Drain();
    }
};

TEST_F(MouseEventTest, AQuickClickIsReportedAQuarterSecondAfterThePress) {
    Move(100, 100);
    Start();
    Button(0, true, 100, 100);
    Wait(50);
    Button(0, false, 100, 100);
    Wait(10);
    // The press and the release both fell before this first poll, so no "ldown" appears. The click
    // is held back: the polls at 60 and 250 ms are silent, and the one at 251 ms reports it once.
    EXPECT_EQ(Poll(), "");
    Wait(190);
    EXPECT_EQ(Poll(), "") << "250 ms, not more";
    Wait(1);
    EXPECT_EQ(Poll(), "lclick 100,100");
    Wait(300);
    EXPECT_EQ(Poll(), "");
}

TEST_F(MouseEventTest, ADragStartsAfterNinePixelsAndEndsOnce) {
    Move(100, 100);
    Start();
    Button(0, true, 100, 100);
    EXPECT_EQ(Poll(), "ldown 100,100");
    Move(108, 100);
    EXPECT_EQ(Poll(), "") << "8 pixels are not a drag";
    Move(109, 100);
    // The start is reported at the place of the press, 100,100, not at the 109 where the limit was
    // passed. From then on each poll reports dragging at the current place, even without a new
    // move.
    EXPECT_EQ(Poll(), "ldragstart 100,100");
    Move(130, 140);
    EXPECT_EQ(Poll(), "ldragging 130,140");
    EXPECT_EQ(Poll(), "ldragging 130,140");
    Button(0, false, 130, 140);
    EXPECT_EQ(Poll(), "ldragend 130,140");
    EXPECT_EQ(Poll(), "");
}

TEST_F(MouseEventTest, AHeldButtonDragsAfterAQuarterSecond) {
    Move(50, 60);
    Start();
    Button(1, true, 50, 60);
    EXPECT_EQ(Poll(), "rdown 50,60");
    // The mouse has not moved, so time alone starts this drag. The release then ends the drag and
    // is not reported as a click.
    Wait(251);
    EXPECT_EQ(Poll(), "rdragstart 50,60");
    Button(1, false, 50, 60);
    EXPECT_EQ(Poll(), "rdragend 50,60");
}

TEST_F(MouseEventTest, ADoubleClickIsNoClick) {
    Move(70, 80);
    Start();
    Button(0, true, 70, 80);
    EXPECT_EQ(Poll(), "ldown 70,80");
    Wait(30);
    Button(0, false, 70, 80);
    Wait(30);
    Button(0, true, 70, 80);
    // The second press comes 60 ms after the first. The last poll saw the button down and so does
    // this one, so there is no second "ldown", and the wait of 400 ms shows that no late click
    // follows.
    EXPECT_EQ(Poll(), "ldouble 70,80") << "the poll saw the button held before";
    Button(0, false, 70, 80);
    Wait(400);
    EXPECT_EQ(Poll(), "");
    // Both clicks between two polls: the poll sees the button go down.
    Wait(1000);
    Button(0, true, 70, 80);
    Button(0, false, 70, 80);
    Wait(30);
    Button(0, true, 70, 80);
    EXPECT_EQ(Poll(), "ldown 70,80 | ldouble 70,80");
    Button(0, false, 70, 80);
    Wait(400);
    EXPECT_EQ(Poll(), "");
}

TEST_F(MouseEventTest, BothButtonsDuringADragDropEveryDragState) {
    // Both buttons take a turn as the dragging one. The call belongs to the button that began the
    // drag and carries the drag's start, 100,100, though the mouse is at 120.
    for (int dragged : {0, 1}) {
        Move(100, 100);
        Start();
        Button(dragged, true, 100, 100);
        Poll();
        Move(120, 100);
        EXPECT_EQ(Poll(), dragged ? "rdragstart 100,100" : "ldragstart 100,100");
        Button(1 - dragged, true, 120, 100);
        EXPECT_EQ(Poll(), dragged ? "rboth 100,100" : "lboth 100,100");
        EXPECT_EQ(GetCapture(), nullptr);
        Button(0, false, 120, 100);
        Button(1, false, 120, 100);
        Wait(400);
        EXPECT_EQ(Poll(), "") << "no drag end, no click";
        Run("mouse_event_stop");
    }
}

TEST_F(MouseEventTest, TheFirstPollReportsAMoveAndPositionsFollow) {
    Move(30, 40);
    Drain();
    shell::SnapshotInput();
    Start(true);
    // The place was already known before the start, yet the first poll counts as a move. Later,
    // the third value turns to 1 while the left button is held.
    EXPECT_EQ(Poll(), "moved 30,40,0,0 | position 30,40,0,0");
    EXPECT_EQ(Poll(), "position 30,40,0,0");
    Button(0, true, 31, 40);
    EXPECT_EQ(Poll(), "ldown 31,40 | moved 31,40,1,0 | position 31,40,1,0");
}

TEST_F(MouseEventTest, WithoutAPositionCallbackAStillPollEntersNothing) {
    Move(30, 40);
    Start();
    EXPECT_EQ(Poll(), "");
}

TEST_F(MouseEventTest, TheWheelAndTheEraseKey) {
    Move(5, 6);
    Start();
    engine::VmClock.tick = 1000;
    // The times are written straight into the input state, so SnapshotInput has to follow before
    // the poll can see them.
    InputState.press_times[33] = 995;
    InputState.press_times[147] = 995;
    shell::SnapshotInput();
    EXPECT_EQ(Poll(), "wheel 5,6,5");
}

TEST_F(MouseEventTest, StopAndFocusLossEndCaptureAndClip) {
    Move(100, 100);
    Start();
    for (int how : {0, 1}) {
        Button(0, true, 100, 100);
        Drain();
        EXPECT_EQ(GetCapture(), window);
        // Clipped to the picture: a warp far away stops at its edge.
        SetCursorPos(5000, 5000);
        POINT p{};
        GetCursorPos(&p);
        ScreenToClient(window, &p);
        // The picture is 640 by 480, so 639 and 479 are its last column and row.
        EXPECT_EQ(p.x, 639);
        EXPECT_EQ(p.y, 479) << "clip at page (639, 479)";
        if (how == 0) {
            Run("mouse_event_stop");
        } else {
            headless::Focus(false);
            Drain();
        }
        EXPECT_EQ(GetCapture(), nullptr) << how;
        SetCursorPos(5000, 5000);
        GetCursorPos(&p);
        EXPECT_EQ(p.x, 5000) << how;
        Button(0, false, 100, 100);
        // The first round ended the events with a stop, so they are started again for the focus
        // round. No callbacks are needed, since capture and clip work without them.
        Run("mouse_event_start", {0, 0, 0});
    }
}

TEST_F(MouseEventTest, HiddenCursorStaysHiddenAndAResetRestoresIt) {
    EXPECT_EQ(IsMouseCursorShown(), 1);
    SetCursor(42);
    // The call returns whether the cursor was shown before: 1 the first time, 0 when it is already
    // hidden.
    EXPECT_EQ(engine::EngineCommandHooks.show_cursor(0), 1);
    const HCURSOR blank = GetCursor();
    EXPECT_NE(blank, 42u);
    EXPECT_NE(blank, 0u);
    EXPECT_EQ(IsMouseCursorShown(), 0);
    EXPECT_EQ(engine::EngineCommandHooks.show_cursor(0), 0);
    Start();
    SetCursor(7);  // the window put its own back
    headless::Click(0, 10, 10);
    Drain();
    EXPECT_EQ(GetCursor(), blank) << "set again while hidden";
    engine::ResetVmClock();
    EXPECT_EQ(IsMouseCursorShown(), 1);
    // The cursor that comes back is 42, the one in place when hiding began, not the 7 set in
    // between.
    EXPECT_EQ(GetCursor(), 42u);
    HideMouseCursor();
    EXPECT_EQ(GetCursor(), blank) << "made once";
}

}  // namespace

namespace {

int g_depth = -1, g_sp = -1;
std::vector<int> g_records;

// With an argument it notes the value on top of the stack, which is how callbacks report; without
// one it notes the caller's frame depth and stack pointer. It pushes a result in both cases, as
// the script pops one.
int Record(int32_t argc, int) {
    if (argc >= 1) {
        g_records.push_back(engine::GetStackTop()->i);
    } else {
        g_depth = engine::CurrentThread()->depth;
        g_sp = engine::CurrentFrame()->sp;
    }
    engine::PushInt(0);
    return 0;
}

std::string Key(const char* f) { return std::to_string(engine::CalcCrc32(f)); }

// main starts the events with position and moved callbacks and polls
// forever; with `kept` the poll's result is kept and popped by the script.
std::string MousePollSource(bool kept) {
    // Both forms leave the stack level, one dropping the result at the call and the other by its
    // own pop. The position callback returns with an extra 99 pushed, so a leftover from a
    // callback would show in the stack check. The moved callback adds 1000 to x, which tells the
    // two apart: 10 against 1010.
    const std::string poll = kept ? " builtin mouse_event_poll 0\n pop\n" : " builtin.pop mouse_event_poll 0\n";
    return ".entry main\n.func \"on_pos\" on_pos\n.func \"on_moved\" on_moved\n"
           "main:\n push.i 0\n push.i " + Key("on_moved") + "\n push.i " + Key("on_pos") +
           "\n builtin.pop mouse_event_start 3\n"
           "loop:\n" + poll + " builtin.pop t_record 0\n push.i 0\n builtin.pop time_wait 1\n jmp loop\n"
           "on_pos:\n locals 0 0 0\n push.i 3\n set.i.pop int|frame 0 2\n load int|frame 0 -2\n"
           " builtin.pop t_record 1\n push.i 99\n ret\n"
           "on_moved:\n load int|frame 0 -2\n push.i 1000\n add.i\n builtin.pop t_record 1\n ret\n";
}

class MousePollScript : public MouseEventTest {
protected:
    void SetUp() override {
        MouseEventTest::SetUp();
        engine::RegisterBuiltin(0x7e57a001u, "t_record", engine::TBuiltinKind::kOrdinary, Record);
        g_records.clear();
    }
    // One turn runs the script up to its next time_wait, which here means one poll. The thread and
    // the run state are set again before each turn.
    void Turns(int n) {
        for (int i = 0; i < n; ++i) {
            engine::SelectThread(thread);
            engine::VmState = engine::kVmRunOn;
            engine::ExecuteTurn();
        }
    }
};

TEST_F(MousePollScript, StackAndDepthStayTheSameOverAThousandPolls) {
    for (bool kept : {false, true}) {
        g_records.clear();
        engine::TScriptObject* obj = Load(kept ? "kept" : "dropped", MousePollSource(kept));
        ASSERT_NE(obj, nullptr);
        engine::ResetThread(thread);
        engine::SelectThread(thread);
        thread->frames[0].ip = engine::EntryAddress(*obj);
        Move(10, 10);
        Turns(1);
        // Taken after the first poll and its callbacks have returned, these are the values that
        // every later pass must match.
        const int depth = g_depth, sp = g_sp;
        ASSERT_EQ(depth, 0);
        // The first poll: moved was entered first, so the position callback ran first.
        ASSERT_EQ(g_records.size(), 2u);
        EXPECT_EQ(g_records[0], 10);
        EXPECT_EQ(g_records[1], 1010);
        Turns(1);  // the wait ends: a poll without a move, the position alone
        EXPECT_EQ(g_records.size(), 3u);
        for (int i = 0; i < 1000; ++i) {
            // The place alternates between 30 and 20, so each pass really moves. Its first turn
            // records moved and position, its second the position alone: three records a pass,
            // 3000 in all.
            Move(i % 2 ? 20 : 30, 10);
            Turns(2);
            ASSERT_EQ(g_depth, depth) << i;
            ASSERT_EQ(g_sp, sp) << i;
        }
        EXPECT_EQ(g_records.size(), 3u + 3000u) << "each pass polls once: moved and position, then position";
        Run("mouse_event_stop");
    }
}

}  // namespace
