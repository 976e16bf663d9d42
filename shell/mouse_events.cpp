// The mouse-event handler and the five "mouse events" commands.
#include "shell/mouse_events.h"

#include <algorithm>
#include <cstdlib>

#include "engine/config/settings.h"
#include "engine/system/mainwindow.h"
#include "engine/vm/builtin.h"
#include "engine/vm/engine_commands.h"
#include "engine/vm/input_codes.h"
#include "engine/vm/thread.h"
#include "graphics/screen/present.h"
#include "platform/clock.h"
#include "platform/cursor.h"
#include "platform/message.h"
#include "platform/window.h"
#include "shell/hit_areas.h"
#include "shell/input_state.h"

namespace shell {

using namespace engine;
using namespace platform;

// Turns raw button messages into script callbacks in two stages that meet in this one object.
// MouseEventHandler writes presses and releases into the current sample as they arrive;
// PollMouseEvents later compares it with the previous sample, lists the callbacks due and makes
// the current sample the previous one. The start command clears both samples and adds the handler,
// and the stop command removes it and frees the pointer. Times double as pending flags, with 0
// meaning that nothing waits.
TMouseEvents MouseEvents;

namespace {

// A press becomes a drag or a click once the pointer is more than this far from the press point,
// or more than kClickMs have passed.
constexpr int kDragPixels = 8;
constexpr uint32_t kClickMs = 250;
// These index the second dimension of the callbacks array, so their order is also the argument
// order of the two set commands.
enum { kDown, kClick, kDoubleClick, kDragStart, kDragging, kDragEnd, kBoth };

// A press in the very millisecond when the clock reads 0 is recorded as 1, or it would look like
// no press.
uint32_t Now() {
    const uint32_t t = timeGetTime();
    return t == 0 ? 1 : t;  // 0 means "none" in the sample
}

// The capture brings the button's release to this window even from outside it, and the clipping
// keeps the pointer on the picture while a button is down.
void ConfineToPicture(HWND window) {
    SetCapture(window);
    POINT a{graphics::PageToClientX(0), graphics::PageToClientY(0)};
    POINT b{graphics::PageToClientX(GetClientWidth() - 1), graphics::PageToClientY(GetClientHeight() - 1)};
    ClientToScreen(window, &a);
    ClientToScreen(window, &b);
    // The rectangle's right and bottom edges are outside it: one more, so
    // the last column and row of the picture stay reachable.
    RECT r{a.x, a.y, b.x + 1, b.y + 1};
    ClipCursor(&r);
}

void Unconfine() {
    ReleaseCapture();
    ClipCursor(nullptr);
}

// Clearing both held flags makes Release ignore the two button-up messages that follow, so neither
// yields a drag end. The next poll consumes the both flag.
void BothButtonsTest() {
    TMouseSample& s = MouseEvents.current;
    if (!s.button[0].held || !s.button[1].held) return;
    ReleaseCapture();
    s.both = 1;
    s.button[0].held = s.button[1].held = 0;
}

void Press(HWND window, int b, LPARAM lParam, bool double_click) {
    ConfineToPicture(window);
    TButtonSample& s = MouseEvents.current.button[b];
    const uint32_t now = Now();
    s.held = 1;
    // State 1 tells Release that this press belongs to a double click, so its release cancels the
    // drag test. A plain press starts that test instead and returns the state to 0.
    if (double_click) {
        s.double_click = now;
        s.state = 1;
    } else {
        s.press_time = now;
        s.state = 0;
        s.press_stamp = s.drag_test = now;
    }
    s.press_x = graphics::ClientToPageX(GET_X_LPARAM(lParam));
    s.press_y = graphics::ClientToPageY(GET_Y_LPARAM(lParam));
    BothButtonsTest();
}

void Release(int b) {
    // Comes before the held test, because after a both-buttons press the held flags are already
    // clear and the pointer must still be freed.
    Unconfine();
    TButtonSample& s = MouseEvents.current.button[b];
    if (!s.held) return;
    s.held = 0;
    // In state 0 the drag test is left pending on purpose: the poll later finds the button up and
    // reports the click.
    if (s.state == 1) {
        s.drag_test = 0;
        s.press_stamp = 0;
    } else if (s.state == 2) {
        s.drag_end = Now();
        s.state = 0;
    }
}

int32_t OptionalArg(int32_t argc, int k) { return argc >= k ? ArgInt(k) : 0; }

// The calls a poll enters, in the order entered.
struct Calls {
    TPollCall list[kMaxMouseCalls];
    int count = 0;
    // Callers need not test whether a callback is set: function 0 is skipped here. A full list
    // drops the call, and values past the twentieth are cut.
    void Add(uint32_t function, std::initializer_list<int32_t> values) {
        if (!function || count == kMaxMouseCalls) return;
        TPollCall& c = list[count++];
        c.function = function;
        c.count = 0;
        for (int32_t v : values)
            if (c.count < 20) c.values[c.count++] = v;
    }
};

void PollButton(int b, int x, int y, Calls& calls) {
    TButtonSample& s = MouseEvents.current.button[b];
    const TButtonSample& before = MouseEvents.previous.button[b];
    const uint32_t* cb = MouseEvents.callbacks[b];
    // Compared with the last poll, so a button held over several polls reports one down.
    if (s.held && !before.held) calls.Add(cb[kDown], {x, y});
    if (s.double_click) {
        calls.Add(cb[kDoubleClick], {x, y});
        s.press_time = s.drag_test = s.double_click = 0;
    } else if (s.drag_test) {
        const int moved = std::max(std::abs(s.press_x - x), std::abs(s.press_y - y));
        // Pressed at (100, 100) with the pointer now at (109, 103), the larger distance is 9,
        // above 8, so the test ends at once. Still held, it becomes a drag; already released, it
        // is a click at the press point. A button held still becomes a drag once 250 ms have
        // passed.
        if (moved > kDragPixels || timeGetTime() - s.drag_test > kClickMs) {
            if (s.held) s.state = 2;
            else calls.Add(cb[kClick], {s.press_x, s.press_y});
            s.drag_test = 0;
        }
    }
    if (s.state == 2) {
        // The first poll in state 2 reports the start at the press point, later ones the current
        // position.
        if (before.state != 2) calls.Add(cb[kDragStart], {s.press_x, s.press_y});
        else calls.Add(cb[kDragging], {x, y});
    }
    if (s.drag_end) {
        calls.Add(cb[kDragEnd], {x, y});
        s.press_time = s.drag_end = 0;
        s.state = 0;
    }
}

// Arguments left out count as 0, no callback. The button callbacks are not touched, so they may be
// set before or after the start.
int CmdMouseEventStart(int32_t argc, int) {
    TMouseEvents& m = MouseEvents;
    m.position = static_cast<uint32_t>(OptionalArg(argc, 1));
    m.moved = static_cast<uint32_t>(OptionalArg(argc, 2));
    m.wheel = static_cast<uint32_t>(OptionalArg(argc, 3));
    m.current = m.previous = TMouseSample{};
    m.current.x = GetMouseX();
    m.current.y = GetMouseY();
    // So that the first poll reports a move.
    m.previous.x = m.current.x - 999;
    m.previous.y = m.current.y - 999;
    AddMessageHandler(MouseEventHandler);
    PushInt(0);
    return 0;
}

int CmdMouseEventStop(int32_t, int) {
    RemoveMessageHandler(MouseEventHandler);
    // With the handler gone, no button release would free the pointer any more.
    Unconfine();
    PushInt(0);
    return 0;
}

int SetButtonCallbacks(int b, int32_t argc) {
    // Slot k takes argument k + 1, and slots without an argument are cleared. Three arguments set
    // down, click and double click and switch the other four off.
    for (int k = 0; k < 7; ++k) MouseEvents.callbacks[b][k] = static_cast<uint32_t>(OptionalArg(argc, k + 1));
    PushInt(0);
    return 0;
}

int CmdMouseEventSetLeft(int32_t argc, int) { return SetButtonCallbacks(0, argc); }
int CmdMouseEventSetRight(int32_t argc, int) { return SetButtonCallbacks(1, argc); }

int CmdMouseEventPoll(int32_t argc, int discard) {
    const int32_t base = CurrentFrame()->sp - argc;
    PushInt(0);
    // The poll's own result is pushed and its call finished before the callbacks are entered, so
    // they start from a settled stack.
    FinishBuiltinCall(base, CurrentFrame()->sp, discard);
    TPollCall calls[kMaxMouseCalls];
    EnterPollCalls(calls, PollMouseEvents(calls));
    return 0;
}

constexpr auto O = TBuiltinKind::kOrdinary;
constexpr auto S = TBuiltinKind::kStackManaging;

const TBuiltinRow kRows[] = {
    {0xa909a32a, "mouse_event_start", O, CmdMouseEventStart},
    {0xaf6571ab, "mouse_event_stop", O, CmdMouseEventStop},
    {0xad0f8767, "mouse_event_poll", S, CmdMouseEventPoll},
    {0x163c0878, "mouse_event_set_left", O, CmdMouseEventSetLeft},
    {0xd215e29a, "mouse_event_set_right", O, CmdMouseEventSetRight},
};

}  // namespace

int MouseEventHandler(HWND window, UINT message, WPARAM, LPARAM lParam) {
    switch (message) {
    case WM_LBUTTONDOWN: Press(window, 0, lParam, false); break;
    case WM_LBUTTONDBLCLK: Press(window, 0, lParam, true); break;
    case WM_LBUTTONUP: Release(0); break;
    case WM_RBUTTONDOWN: Press(window, 1, lParam, false); break;
    case WM_RBUTTONDBLCLK: Press(window, 1, lParam, true); break;
    case WM_RBUTTONUP: Release(1); break;
    // The middle button confines the pointer but leaves no trace in the sample, so no callback
    // comes of it.
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK: ConfineToPicture(window); break;
    case WM_MBUTTONUP: Unconfine(); break;
    case WM_MOUSEMOVE: break;
    case WM_KILLFOCUS:
        // A release that never arrives must not leave the pointer caught.
        Unconfine();
        return 0;
    default: return 0;
    }
    ReapplyHiddenCursor();
    return 0;
}

int PollMouseEvents(TPollCall* out) {
    TMouseEvents& m = MouseEvents;
    Calls calls;
    // Step 1: the system pointer, in page coordinates.
    POINT p{};
    GetCursorPos(&p);
    if (HWND window = GetMainWindow(); IsWindow(window)) ScreenToClient(window, &p);
    const int x = graphics::ClientToPageX(p.x), y = graphics::ClientToPageY(p.y);
    m.current.x = x;
    m.current.y = y;
    // The triggers are taken only when a wheel callback is set; otherwise they stay for other
    // readers. Forward together with erase gives 1 + 4 = 5.
    if (m.wheel) {
        int32_t bits = 0;
        if (TakeInputTrigger(INPUT_WHEEL_FORWARD)) bits |= 1;
        if (TakeInputTrigger(INPUT_WHEEL_BACKWARD)) bits |= 2;
        if (TakeInputTrigger(INPUT_ERASE)) bits |= 4;
        if (bits) calls.Add(m.wheel, {x, y, bits});
    }
    if (m.current.both) {
        // The callback goes to a button that was already dragging at the last poll, with the point
        // where that drag began.
        for (int b = 0; b < 2; ++b) {
            const TButtonSample& before = m.previous.button[b];
            if (before.state == 2) calls.Add(m.callbacks[b][kBoth], {before.press_x, before.press_y});
        }
        m.current = m.previous = TMouseSample{};
        // The pointer is where it is: cleared to (0, 0) the position
        // callback below would report a jump to the corner.
        m.current.x = x;
        m.current.y = y;
    } else {
        PollButton(0, x, y, calls);
        PollButton(1, x, y, calls);
    }
    const int32_t left = m.current.button[0].held, right = m.current.button[1].held;
    if (x != m.previous.x || y != m.previous.y) calls.Add(m.moved, {x, y, left, right});
    calls.Add(m.position, {x, y, left, right});
    // Must follow all the comparisons above; copied earlier, the samples would be equal and no
    // down or move would be seen.
    m.previous = m.current;
    for (int i = 0; i < calls.count; ++i) out[i] = calls.list[i];
    return calls.count;
}

void RegisterMouseEventCommands() {
    RegisterBuiltinRows(kRows);
    EngineCommandHooks.show_cursor = [](int show) {
        const int was = IsMouseCursorShown();
        if (show) RestoreMouseCursor();
        else HideMouseCursor();
        return was;
    };
}

void ResetMouseEventsForTests() {
    RemoveMessageHandler(MouseEventHandler);
    MouseEvents = TMouseEvents{};
}

}  // namespace shell
