// Joysticks 0 and 1 on SDL's joystick API, opened on first use and again
// after they were unplugged; SDL's signed axes are moved to Windows' 0..65535.
#include <SDL.h>

#include <map>

#include "platform/sdl_internal.h"
#include "platform/sdl_test.h"

namespace platform {
namespace sdl {

namespace {

// Set once SDL's joystick subsystem is up and cleared by StopJoysticks, so a later read starts it
// again.
bool g_joystickStarted = false;
// Indexed by joystick id. A handle is kept between reads, and a null slot makes the next
// ReadJoystick try to open the device.
SDL_Joystick* g_open[2] = {nullptr, nullptr};
std::map<int, SDL_Joystick*> g_virtual;  // device index -> handle (tests)

// The flag is set after success alone, so a failed start is tried again on the next call.
bool StartJoysticks() {
    if (g_joystickStarted) return true;
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return false;
    g_joystickStarted = true;
    return true;
}

// SDL's range is shifted by 32768: -32768 becomes 0, 0 becomes 32768 and 32767 becomes 65535. An
// axis the device lacks reads as centred.
UINT AxisValue(SDL_Joystick* j, int axis) {
    if (SDL_JoystickNumAxes(j) <= axis) return 32768;
    return static_cast<UINT>(SDL_JoystickGetAxis(j, axis) + 32768);
}

}  // namespace

// Writes to info once a device is open; on a false return it is left untouched.
bool ReadJoystick(UINT id, JOYINFO* info) {
    if (id > 1 || !StartJoysticks()) return false;
    // Refreshes the state that the attached, axis and button queries below report, without needing
    // the event loop.
    SDL_JoystickUpdate();
    // A reference, so closing or opening below updates the slot itself.
    SDL_Joystick*& j = g_open[id];
    if (j && !SDL_JoystickGetAttached(j)) {
        SDL_JoystickClose(j);
        j = nullptr;
    }
    if (!j) {
        if (static_cast<int>(id) >= SDL_NumJoysticks()) return false;
        j = SDL_JoystickOpen(static_cast<int>(id));
        if (!j) return false;
    }
    info->wXpos = AxisValue(j, 0);
    info->wYpos = AxisValue(j, 1);
    info->wZpos = AxisValue(j, 2);
    info->wButtons = 0;
    const int buttons = SDL_JoystickNumButtons(j);
    // Button b becomes bit b: buttons 0 and 2 held give 5. Buttons past the fourth are ignored.
    for (int b = 0; b < 4 && b < buttons; ++b) {
        if (SDL_JoystickGetButton(j, b)) info->wButtons |= 1u << b;
    }
    return true;
}

void StopJoysticks() {
    // SDL counts the opens of a device, so a virtual joystick that ReadJoystick opened too needs
    // both closes. They come before the subsystem quits, which would invalidate the handles.
    for (auto& [index, j] : g_virtual) SDL_JoystickClose(j);
    g_virtual.clear();
    for (auto& j : g_open) {
        if (j) SDL_JoystickClose(j);
        j = nullptr;
    }
    if (g_joystickStarted) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    g_joystickStarted = false;
}

}  // namespace sdl

namespace sdltest {

int AttachVirtualJoystick() {
    if (!sdl::StartJoysticks()) return -1;
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 4, 0);
    if (index < 0) return -1;
    SDL_Joystick* j = SDL_JoystickOpen(index);
    if (!j) return -1;
    sdl::g_virtual[index] = j;
    return index;
}

bool SetVirtualJoystick(int device, int x, int y, unsigned buttons) {
    auto it = sdl::g_virtual.find(device);
    if (it == sdl::g_virtual.end()) return false;
    SDL_Joystick* j = it->second;
    // SDL applies virtual values at its next joystick update, which ReadJoystick makes. After a
    // first failure the remaining values are not sent.
    bool ok = SDL_JoystickSetVirtualAxis(j, 0, static_cast<Sint16>(x)) == 0 &&
              SDL_JoystickSetVirtualAxis(j, 1, static_cast<Sint16>(y)) == 0;
    for (int b = 0; b < 4; ++b) ok = ok && SDL_JoystickSetVirtualButton(j, b, (buttons >> b) & 1) == 0;
    return ok;
}

bool DetachVirtualJoystick(int device) {
    auto it = sdl::g_virtual.find(device);
    if (it == sdl::g_virtual.end()) return false;
    // The handle is closed and forgotten before the device goes, so StopJoysticks cannot close it
    // a second time.
    SDL_JoystickClose(it->second);
    sdl::g_virtual.erase(it);
    return SDL_JoystickDetachVirtual(device) == 0;
}

}  // namespace sdltest
}  // namespace platform
