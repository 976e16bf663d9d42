/*
 * Answers a joystick query through the backend's optional reader, using a local copy so that a
 * failed read leaves the caller's structure untouched.
 */
#include "platform/joystick.h"

#include "platform/core.h"

namespace platform {

MMRESULT joyGetPos(UINT id, JOYINFO* info) {
    if (!info || id > JOYSTICKID2) return JOYERR_PARMS;
    auto read = core::CurrentBackend().readJoystick;
    if (!read) return JOYERR_UNPLUGGED;
    JOYINFO got;
    if (!read(id, &got)) return JOYERR_UNPLUGGED;
    *info = got;
    return JOYERR_NOERROR;
}

}  // namespace platform
