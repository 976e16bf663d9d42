// Mouse events for scripts that follow the mouse themselves: a message
// handler records the button presses, releases and double clicks, and each
// mouse_event_poll turns them into script callbacks (down, click, double
// click, drag start, dragging, drag end, both buttons, wheel, moved,
// position). Also the hiding of the mouse cursor. Main thread only.
#pragma once

#include <cstdint>

#include "platform/win32_types.h"

namespace shell {

// Per button (0 left, 1 right).
struct TButtonSample {
    int32_t held;
    int32_t press_x, press_y;  // page coordinates
    uint32_t press_time;
    uint32_t press_stamp;
    uint32_t drag_test;   // press time while the test is pending, 0 = none
    uint32_t double_click;  // pending, 0 = none
    uint32_t drag_end;      // pending, 0 = none
    int32_t state;          // 0 none, 1 double click, 2 dragging
};

// 21 ints: the position, both buttons and the both flag.
struct TMouseSample {
    int32_t x, y;
    TButtonSample button[2];
    int32_t both;
};

struct TMouseEvents {
    TMouseSample current, previous;
    uint32_t position, moved, wheel;  // callbacks, 0 = none
    // Per button: down, click, double click, drag start, dragging, drag end, both.
    uint32_t callbacks[2][7];
};
extern TMouseEvents MouseEvents;

struct TPollCall;
// At most this many callbacks are due in one poll (wheel, five per button,
// moved, position).
constexpr int kMaxMouseCalls = 16;
// mouse_event_poll's seven steps: the callbacks due, in the order they are
// entered (so the last one runs first); answers their count.
int PollMouseEvents(TPollCall* calls);

int MouseEventHandler(platform::HWND window, platform::UINT message, platform::WPARAM wParam,
                      platform::LPARAM lParam);

void HideMouseCursor();
// Sets "NO_CURSOR" again while the cursor is hidden.
void ReapplyHiddenCursor();
void RestoreMouseCursor();
int IsMouseCursorShown();
// The class cursor of start-up: the loose "movie\cursor.cur", else the arrow.
void LoadClassCursor();

// Registers the five "mouse events" commands; the cursor as the engine
// commands' show_cursor.
void RegisterMouseEventCommands();

void ResetMouseEventsForTests();
void ResetCursorForTests();

}  // namespace shell
