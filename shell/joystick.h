// The joystick as keyboard input: every pass reads one or two joysticks and
// synthesises key presses and releases for each change of their directions
// and buttons, so the key map sees ordinary keys. Main thread only.
#pragma once

#include <cstdint>

#include "platform/win32_types.h"

namespace shell {

struct TJoystickState {
    int current = -1;   // 0 first, 1 second, -2 both, -1 none
    int selected = -1;  // what the arrow mapping comes back to
    int mode = 1;       // 1 arrow mapping, 2 two-player mapping
    uint32_t last_poll = 0;
    int last_bits[2] = {0, 0};  // first and second joystick
    bool handler_installed = false;
    bool focus_lost = false;
    bool exit_handler_registered = false;
};
extern TJoystickState JoystickState;

// State bits of one joystick.
enum : int {
    kJoyButtonA = 0x01,  // button 1 or 3
    kJoyButtonB = 0x02,  // button 2 or 4
    kJoyLeft = 0x04,
    kJoyRight = 0x08,
    kJoyUp = 0x10,
    kJoyDown = 0x20,
};

void PollJoystick();
// 0 first, 1 second, 2 both, anything else none.
void SelectJoystick(int which);
// 1 arrow mapping with the selected joystick, 2 two-player with both; every
// key a joystick can hold is released (unless the focus is away).
void SetJoystickMode(int mode);
// JoyUse 1 selects the first joystick, 2 both, 0 none.
void ApplyJoyUse(int use);
int JoystickFocusHandler(platform::HWND window, platform::UINT message, platform::WPARAM wParam,
                         platform::LPARAM lParam);
// The bits of a position and its buttons.
int JoystickBits(unsigned x, unsigned y, unsigned buttons);

void ResetJoystickForTests();

}  // namespace shell
