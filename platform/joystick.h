// The multimedia joystick service as Windows offers it: the position of two
// axes (0 to 65535, centre 32768) and four buttons of joystick 0 or 1.
#pragma once

#include "platform/win32_types.h"

namespace platform {

using MMRESULT = UINT;
constexpr MMRESULT JOYERR_NOERROR = 0;
constexpr MMRESULT JOYERR_PARMS = 165;
constexpr MMRESULT JOYERR_UNPLUGGED = 167;

constexpr UINT JOYSTICKID1 = 0;
constexpr UINT JOYSTICKID2 = 1;

constexpr UINT JOY_BUTTON1 = 0x0001;
constexpr UINT JOY_BUTTON2 = 0x0002;
constexpr UINT JOY_BUTTON3 = 0x0004;
constexpr UINT JOY_BUTTON4 = 0x0008;

struct JOYINFO {
    UINT wXpos = 0;
    UINT wYpos = 0;
    UINT wZpos = 0;
    UINT wButtons = 0;
};

// JOYERR_PARMS for an id other than 0 and 1 or a null info; JOYERR_UNPLUGGED
// when no such joystick is attached.
MMRESULT joyGetPos(UINT id, JOYINFO* info);

}  // namespace platform
