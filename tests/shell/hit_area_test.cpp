// The hit-area poll's steps, as (pointer, flags, keys) -> the callback it
// enters; and its stack behaviour with real script callbacks.
#include <gtest/gtest.h>

#include <functional>

#include "platform/headless.h"
#include "tests/shell/hit_area_fixture.h"

namespace {

using namespace hitareatest;
using namespace shell;
using namespace platform;

// A poll answers with at most one callback, so a pointer that jumps from area 1 to area 2 needs
// two polls at 250,50: the first gives the leave, the second the enter.
TEST_F(HitAreaTest, LeaveComesBeforeEnter) {
    Add(1, 0, 0, 100, 100);
    Add(2, 200, 0, 100, 100);
    struct Step {
        int x, y;
        const char* expect;
    };
    // The last two steps check the edge: an area at 0 with a width of 100 holds x = 99 but not x =
    // 100.
    const Step steps[] = {
        {50, 50, "enter 1"}, {60, 50, "none"},  {250, 50, "leave 1"}, {250, 50, "enter 2"},
        {400, 50, "leave 2"}, {400, 50, "none"}, {99, 99, "enter 1"},  {100, 99, "leave 1"},
    };
    for (const Step& s : steps) {
        Pointer(s.x, s.y);
        EXPECT_EQ(Poll(), s.expect) << s.x << "," << s.y;
    }
}

// The offset of 10,20 moves the area to 10..59 by 20..59 on the page. The area callbacks still get
// the rectangle as it was added, while the other callbacks get the pointer less the offset:
// 300,300 becomes 290,280.
TEST_F(HitAreaTest, CallbacksGetTheAreaAndTheRelativePoint) {
    Run("hitarea_set_offset", {10, 20});
    Add(7, 0, 0, 50, 40);
    Run("hitarea_set_callbacks", {int(kNothing), int(kCancel), int(kSkip)});
    Pointer(15, 25);
    EXPECT_EQ(Poll(true), "enter 7,0,0,50,40");
    thread->decide_flag = 1;
    EXPECT_EQ(Poll(true), "click 7,0,0,50,40");
    // The click has taken the area out of state 1, so the next decide no longer finds an area to
    // click and goes to the nothing callback.
    EXPECT_EQ(Area(0).state, 2);
    Pointer(300, 300);
    thread->decide_flag = 1;
    EXPECT_EQ(Poll(true), "nothing 290,280") << "no area in state 1";
    thread->cancel_flag = 1;
    EXPECT_EQ(Poll(true), "cancel 290,280");
    thread->skip_flag = 1;
    EXPECT_EQ(Poll(true), "skip 290,280");
    // The leave has been due since the pointer moved to 300,300, but the decide, cancel and skip
    // flags were each answered before it.
    EXPECT_EQ(Poll(true), "leave 7,0,0,50,40");
    EXPECT_EQ(thread->decide_flag + thread->cancel_flag + thread->skip_flag, 0u) << "taken by the poll";
}

// All three flags are up in one poll, yet a callback key of 0 means there is nothing to enter, so
// the answer is "none".
TEST_F(HitAreaTest, WithNoCallbacksAClickOnNoAreaDoesNothing) {
    Add(1, 0, 0, 10, 10);
    Pointer(300, 300);
    thread->decide_flag = thread->cancel_flag = thread->skip_flag = 1;
    EXPECT_EQ(Poll(), "none");
}

// A decide that comes from the Return key must not click an area that only the mouse has entered,
// so the poll looks at last_key as well as at the flag.
TEST_F(HitAreaTest, ReturnDoesNotClickAnAreaTheMouseEntered) {
    Add(1, 0, 0, 100, 100);
    Pointer(50, 50);
    EXPECT_EQ(Poll(), "enter 1");
    InputState.last_key = VK_RETURN;
    thread->decide_flag = 1;
    EXPECT_EQ(Poll(), "none");
    // last_key is not cleared here: the poll before must have used up the Return, or this decide
    // would be refused too.
    thread->decide_flag = 1;
    EXPECT_EQ(Poll(), "click 1") << "a mouse click";
}

// Each code maps to one bit of the callback's third value. The codes run one at a time, so a press
// left over from one row would show up in the next row's sum.
TEST_F(HitAreaTest, ButtonCallbackBits) {
    Run("hitarea_set_callbacks", {0, 0, 0, int(kButton)});
    struct Row {
        int code;
        int bits;
    };
    const Row rows[] = {{33, 1}, {34, 2}, {147, 4}, {132, 8}, {133, 16}};
    Tick(1000);
    for (const Row& r : rows) {
        InputState.press_times[r.code] = 990;
        shell::SnapshotInput();
        // Set after the snapshot, which brings its own pointer position and would overwrite this
        // one.
        Pointer(3, 4);
        EXPECT_EQ(Poll(true), "button 3,4," + std::to_string(r.bits)) << r.code;
        EXPECT_EQ(Poll(true), "button 3,4," + std::to_string(r.bits)) << "the same pass: the same answer";
        // The clock stands still and the test leaves the press time alone, so it is the new
        // snapshot that ends the answer: one press lasts for one pass.
        shell::SnapshotInput();
        Pointer(3, 4);
        EXPECT_EQ(Poll(), "none") << "taken";
    }
}

// An area keeps the thread depth it was added at, here 3. It answers while the thread is at that
// depth or a shallower one, so depths 3 and 2 work and depth 4 does not.
TEST_F(HitAreaTest, AreasOfADeeperLevelWaitForTheirDepth) {
    thread->depth = 3;
    engine::SelectThread(thread);
    Add(1, 0, 0, 100, 100);
    engine::SetThreadDepth(thread, 4);
    Pointer(50, 50);
    EXPECT_EQ(Poll(), "none");
    engine::SetThreadDepth(thread, 3);
    EXPECT_EQ(Poll(), "enter 1");
    engine::SetThreadDepth(thread, 4);
    thread->decide_flag = 1;
    EXPECT_EQ(Poll(), "none") << "not clicked from deeper";
    engine::SetThreadDepth(thread, 2);
    thread->decide_flag = 1;
    EXPECT_EQ(Poll(), "click 1");
    engine::SetThreadDepth(thread, 0);
}

// Script source names a callback by the CRC-32 of its function name, in decimal. PollingScript is
// a free function and cannot reach the fixture's protected Key.
std::string FunctionKey(const char* f) { return std::to_string(engine::CalcCrc32(f)); }

// A 3 x 2 grid of 100 x 50 buttons 20 apart, and a wide bar under it.
void AddGrid(std::function<void(int, int, int, int, int, int)> add) {
    // The ids run 1 2 3 over 4 5 6, so area 5 is at 120,70. The key of -1 makes area 1 the
    // starting focus; the key of 1 lets the arrows reach the others.
    int id = 1;
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 3; ++col, ++id) add(id, 120 * col, 70 * row, 100, 50, id == 1 ? -1 : 1);
    // The bar spans x = 0..339 and so lies under all three columns: down from any button of the
    // second row can reach it.
    add(7, 0, 200, 340, 40, 1);
}

TEST_F(HitAreaTest, ArrowKeysMoveTheFocusThroughAGrid) {
    AddGrid([this](int id, int x, int y, int w, int h, int key) { Add(id, x, y, w, h, key); });
    SetMouseMode(0);
    struct Step {
        UINT key;
        int focus;  // id
    };
    // Right on 3 and up on 1 stay put, so the focus does not wrap around. Up from the bar goes to
    // 4, the first added of three buttons equally far above it. 0x64 acts as left and 0x62 as
    // down.
    const Step steps[] = {
        {0, 1},        {VK_RIGHT, 2}, {VK_RIGHT, 3}, {VK_RIGHT, 3}, {VK_DOWN, 6}, {VK_LEFT, 5},
        {0x64, 4},     {VK_UP, 1},    {VK_UP, 1},    {VK_DOWN, 4},  {VK_DOWN, 7}, {VK_UP, 4},
        {VK_RIGHT, 5}, {0x62, 7},
    };
    for (const Step& s : steps) {
        InputState.last_key = static_cast<int>(s.key);
        PollHitAreas();
        const THitArea* f = FindHitArea(thread, engine::CurrentFrame()->hit_focused_area);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->id, s.focus) << "key 0x" << std::hex << s.key;
        // A focus move takes the logical pointer to the middle of the area: 170,95 for area 5.
        EXPECT_EQ(InputState.logical_x, f->x + f->w / 2) << f->id;
        EXPECT_EQ(InputState.logical_y, f->y + f->h / 2) << f->id;
    }
    EXPECT_EQ(engine::CurrentFrame()->hit_key_move, 1);
}

TEST_F(HitAreaTest, NavigationTiesEqualIdsAndTheSecondPass) {
    SetMouseMode(0);
    Pointer(900, 900);  // over no area: hover changes no focus
    Add(1, 100, 100, 50, 50, -1);
    Add(1, 200, 100, 50, 50, 1);  // the same id: never a candidate
    Add(2, 300, 100, 50, 50, 1);
    Add(3, 300, 100, 50, 50, 1);  // a tie: the first found wins
    Add(4, 0, 0, 20, 20, 1);      // up-left, no overlap: second pass only
    Add(5, 116, 10, 5, 5, 0);     // no key: never a candidate
    // One poll does both steps: it gives the starting focus to the first area, then moves it
    // right.
    InputState.last_key = VK_RIGHT;
    PollHitAreas();
    EXPECT_EQ(FindHitArea(thread, engine::CurrentFrame()->hit_focused_area)->id, 2);
    // The frame stores the focus as a serial and not as an id, since ids may repeat, as the two
    // areas with id 1 do.
    EXPECT_EQ(Area(2).serial, engine::CurrentFrame()->hit_focused_area);
    // The focus goes back to the first area by hand. Nothing usable overlaps it from above, as the
    // area at 116,10 has no key, so the second pass takes the one at the top left, 100 px higher.
    engine::CurrentFrame()->hit_focused_area = Area(0).serial;
    InputState.last_key = VK_UP;
    PollHitAreas();
    EXPECT_EQ(FindHitArea(thread, engine::CurrentFrame()->hit_focused_area)->id, 4) << "more than 16 px higher";
    // Within 16 px the second pass finds nothing.
    Run("hitarea_clear");
    // hitarea_clear marks the next set as fresh, and the poll would then turn mouse mode on. Both
    // are put back so that the arrow key is still tried.
    SetMouseMode(0);
    HitAreaFreshSet = 0;
    Pointer(900, 900);
    Add(1, 100, 100, 50, 50, -1);
    // Its top is only 10 px above that of the first area, too little for the second pass, so the
    // focus stays.
    Add(2, 0, 90, 20, 20, 1);
    InputState.last_key = VK_UP;
    PollHitAreas();
    EXPECT_EQ(FindHitArea(thread, engine::CurrentFrame()->hit_focused_area)->id, 1);
}

// A shortcut takes three polls, one answer at a time, and clicks without a decide flag. The first
// poll only moves the pointer to the middle of the area, x = 200 + 100 / 2 = 250.
TEST_F(HitAreaTest, AShortcutKeyFocusesThenEntersThenClicks) {
    Add(1, 0, 0, 100, 100);
    Add(2, 200, 0, 100, 100, 'B');
    Pointer(500, 400);
    InputState.last_key = 'B';
    EXPECT_EQ(Poll(), "none");
    EXPECT_EQ(Area(1).key_pressed, 1);
    EXPECT_EQ(InputState.logical_x, 250);
    shell::SnapshotInput();  // the next pass: the pointer is on the area
    EXPECT_EQ(Poll(), "enter 2");
    EXPECT_EQ(Poll(), "click 2") << "the key still counts as pressed";
    EXPECT_EQ(InputState.logical_x, InputState.real_x) << "the pointer is given back";
}

// Input waiting at the moment of the clear must not act on the areas that are added next, so the
// clear drops it along with the list.
TEST_F(HitAreaTest, ClearTakesWheelPressesAndTheLastKeyAndFreshSetTurnsMouseModeOn) {
    Tick(500);
    InputState.press_times[33] = 495;
    InputState.press_times[34] = 495;
    InputState.last_key = 'Q';
    Add(1, 0, 0, 10, 10);
    Run("hitarea_set_callbacks", {int(kNothing), int(kCancel), int(kSkip), int(kButton)});
    engine::RunModeFlags.skip_all = 1;
    SetMouseMode(0);
    Run("hitarea_clear");
    EXPECT_EQ(HitAreasOf(thread), nullptr);
    EXPECT_EQ(InputState.press_times[33] + InputState.press_times[34], 0u);
    EXPECT_EQ(InputState.last_key, 0);
    EXPECT_EQ(engine::RunModeFlags.skip_all, 0);
    EXPECT_EQ(engine::CurrentFrame()->hit_nothing_callback, 0u);
    EXPECT_EQ(engine::CurrentFrame()->hit_button_callback, kButton) << "kept";
    // The poll works without a list, and it uses up the fresh mark while turning mouse mode on.
    PollHitAreas();
    EXPECT_EQ(IsMouseMode(), 1);
    EXPECT_EQ(HitAreaFreshSet, 0);
}

// The focus is looked up by serial in the thread's present list, so a serial from a list that was
// taken away finds nothing instead of leading to a stale area.
TEST_F(HitAreaTest, AFreedFocusReadsAsNone) {
    Add(1, 0, 0, 100, 100, -1);
    SetMouseMode(0);
    PollHitAreas();
    ASSERT_NE(engine::CurrentFrame()->hit_focused_area, 0u);
    THitAreaList* parked = TakeHitAreas(thread);
    Add(9, 0, 0, 100, 100, -1);
    InputState.last_key = VK_RIGHT;
    PollHitAreas();  // the parked focus is no area of this list
    EXPECT_EQ(FindHitArea(thread, engine::CurrentFrame()->hit_focused_area)->id, 9);
    GiveBackHitAreas(thread, parked);
    EXPECT_EQ(Area(0).id, 1);
    // The frame's focus still names area 9, whose list was replaced, so area 1 is back without
    // being focused.
    EXPECT_EQ(FindHitArea(thread, engine::CurrentFrame()->hit_focused_area), nullptr);
}

TEST_F(HitAreaTest, InputGetButtonsAndTheMousePosition) {
    Tick(100);
    // The snapshot is filled in directly, as the command reads it and not the live tables. A flag
    // and a time 5 ticks old add up to 17; these bits differ from the button callback's, where
    // code 34 gives 2.
    InputState.snapshot_flags[130] = 1;
    InputState.snapshot_times[34] = 95;
    EXPECT_EQ(Run("input_get_buttons"), 1 | 16);
    Pointer(12, 34);
    EXPECT_EQ(Run("mouse_get_x"), 12);
    EXPECT_EQ(Run("mouse_get_y"), 34);
}

// A builtin is a plain function and cannot reach the fixture, so its findings go into globals.
int g_depth = -1, g_sp = -1;
std::vector<int> g_records;

// With an argument it logs the value a callback passes; without one it notes the depth and stack
// pointer of the main loop right after a poll.
int Record(int32_t argc, int) {
    if (argc >= 1) g_records.push_back(engine::GetStackTop()->i);
    else {
        g_depth = engine::CurrentThread()->depth;
        g_sp = engine::CurrentFrame()->sp;
    }
    engine::PushInt(0);
    return 0;
}

class HitAreaScript : public HitAreaTest {
protected:
    void SetUp() override {
        HitAreaTest::SetUp();
        // The id has to be the one that Load gives the assembler for t_record.
        engine::RegisterBuiltin(0x7e57a001u, "t_record", engine::TBuiltinKind::kOrdinary, Record);
        // The globals outlive a test, so each test starts them afresh.
        g_records.clear();
        g_depth = g_sp = -1;
    }
    void Turns(int n) {
        for (int i = 0; i < n; ++i) {
            engine::SelectThread(thread);
            // Set before every turn, because the turn before may have left the machine in another
            // state.
            engine::VmState = engine::kVmRunOn;
            engine::ExecuteTurn();
        }
    }
};

// main adds one area whose callbacks record their first argument (enter
// with locals, and a click that clears the areas), then polls forever.
std::string PollingScript(const std::string& enter_body) {
    // Arguments are pushed last first, so hitarea_add gets 5, 0, 0, 100, 100 and then the three
    // keys. Each callback reads the area's id at frame offset -2; leave records 105 and click 205.
    // Leave returns a value and click returns none, and neither may shift the main loop's stack.
    return ".entry main\n.func \"on_enter\" on_enter\n.func \"on_leave\" on_leave\n.func \"on_click\" on_click\n"
           "main:\n push.i " + FunctionKey("on_click") + "\n push.i " + FunctionKey("on_leave") +
           "\n push.i " + FunctionKey("on_enter") +
           "\n push.i 100\n push.i 100\n push.i 0\n push.i 0\n push.i 5\n builtin.pop hitarea_add 8\n"
           "loop:\n builtin.pop hitarea_poll 0\n builtin.pop t_record 0\n push.i 0\n builtin.pop time_wait 1\n"
           " jmp loop\n"
           "on_enter:\n" + enter_body +
           "on_leave:\n load int|frame 0 -2\n push.i 100\n add.i\n builtin.pop t_record 1\n push.i 77\n ret\n"
           "on_click:\n load int|frame 0 -2\n push.i 200\n add.i\n builtin.pop t_record 1\n"
           " builtin.pop hitarea_clear 0\n ret\n";
}

TEST_F(HitAreaScript, StackAndDepthStayTheSameOverAThousandPolls) {
    // Enter makes a local, writes to it and returns 55: the callback shape most likely to leave
    // something on the stack.
    const std::string enter = " locals 0 0\n push.i 9\n set.i.pop int|frame 0 1\n load int|frame 0 -2\n"
                              " builtin.pop t_record 1\n push.i 55\n ret\n";
    engine::TScriptObject* obj = Load("polls", PollingScript(enter));
    ASSERT_NE(obj, nullptr);
    // The thread starts at main in its outermost frame, which is why the loop is expected at depth
    // 0.
    thread->frames[0].ip = engine::EntryAddress(*obj);
    Turns(2);
    const int depth = g_depth, sp = g_sp;
    ASSERT_EQ(depth, 0);
    for (int i = 0; i < 1000; ++i) {
        Pointer(i % 2 ? 50 : 500, 50);  // in, out: enter, leave, enter, ...
        Turns(2);
        ASSERT_EQ(g_depth, depth) << i;
        ASSERT_EQ(g_sp, sp) << i;
    }
    // Without this, a loop that never entered a callback would pass the stack checks as well.
    ASSERT_GE(g_records.size(), 600u);
    EXPECT_EQ(g_records[0], 5) << "enter got the id";
    EXPECT_EQ(g_records[1], 105) << "leave got the id";
}

TEST_F(HitAreaScript, AClearInsideACallbackLeavesNothingBehindForTheOuterPoll) {
    engine::TScriptObject* obj = Load("clear", PollingScript(" ret\n"));
    ASSERT_NE(obj, nullptr);
    thread->frames[0].ip = engine::EntryAddress(*obj);
    Pointer(50, 50);
    Turns(2);  // enter
    // The level after an enter that returned no value is the mark for all later polls.
    const int sp = g_sp;
    thread->decide_flag = 1;
    Turns(2);  // click -> hitarea_clear inside the callback
    EXPECT_EQ(g_records.back(), 205);
    EXPECT_EQ(HitAreasOf(thread), nullptr);
    // With the list gone, further decides find neither an area nor a nothing callback, and the
    // stack pointer must stay at the mark.
    for (int i = 0; i < 10; ++i) {
        thread->decide_flag = 1;
        Turns(2);
        EXPECT_EQ(g_sp, sp);
    }
}

}  // namespace
