/*
 * Turns the position and buttons of up to two joysticks into synthesised key events. PollJoystick
 * lets a reading through at most once per 10 ms, JoystickBits reduces it to six bits, and the bits
 * that differ from the last reading are sent as key presses or releases. The mode picks the key
 * tables, and a message handler holds keys back while the focus is away or a menu is open. When
 * the joystick it depends on cannot be read, polling switches itself off.
 */
#include "shell/joystick.h"

#include "engine/system/mainwindow.h"
#include "platform/clock.h"
#include "platform/joystick.h"
#include "platform/message.h"
#include "platform/process.h"

namespace shell {

using namespace platform;

TJoystickState JoystickState;

namespace {

constexpr uint32_t kPollGateMs = 10;
constexpr unsigned kLowEdge = 10922, kHighEdge = 54612;

// The order in which a change sends its keys, and the key of each bit.
constexpr int kBitOrder[6] = {kJoyButtonA, kJoyButtonB, kJoyUp, kJoyDown, kJoyLeft, kJoyRight};
// Entry i is the key of kBitOrder[i], so the tables and that order must change together: kJoyUp is
// third and sends 0x26 here, the up arrow.
constexpr uint8_t kArrowKeys[6] = {0x1B, 0x0D, 0x26, 0x28, 0x25, 0x27};
constexpr uint8_t kFirstPlayerKeys[6] = {'Z', 'X', 'I', 'M', 'J', 'L'};
constexpr uint8_t kSecondPlayerKeys[6] = {0x27, 0x25, 0x68, 0x62, 0x64, 0x66};

uint32_t Distance(uint32_t a, uint32_t b) {
    const uint32_t d = a - b;
    return d > 0x80000000u ? 0u - d : d;
}

bool ReadBits(UINT id, int* bits) {
    JOYINFO info;
    if (joyGetPos(id, &info) != JOYERR_NOERROR) return false;
    *bits = JoystickBits(info.wXpos, info.wYpos, info.wButtons);
    return true;
}

void RemoveFocusHandler() {
    if (!JoystickState.handler_installed) return;
    engine::RemoveMessageHandler(JoystickFocusHandler);
    JoystickState.handler_installed = false;
}

void InstallFocusHandler() {
    TJoystickState& j = JoystickState;
    if (j.handler_installed) return;
    if (!j.exit_handler_registered) {
        // Once per run: a selection made again must not add another one.
        AddExitHandler(RemoveFocusHandler);
        j.exit_handler_registered = true;
    }
    engine::AddMessageHandler(JoystickFocusHandler);
    j.handler_installed = true;
    j.focus_lost = false;
    j.last_bits[0] = 0;
}

void SwitchOff() {
    // Clearing selected as well keeps a later return to mode 1 from bringing the unreadable
    // joystick back.
    JoystickState.current = -1;
    JoystickState.selected = -1;
    RemoveFocusHandler();
}

void SendKey(uint8_t vk, bool down) { keybd_event(vk, 0, down ? 0 : KEYEVENTF_KEYUP, 0); }

// The bits are stored even while keys are held back, so a release that
// falls into the time without focus is never sent afterwards.
void SendChanges(int slot, int bits, const uint8_t (&keys)[6]) {
    int& last = JoystickState.last_bits[slot];
    if (bits == last) return;
    // XOR leaves the bits that changed. From 0x11 to 0x12 it is 0x03: button A's key is released,
    // button B's is pressed, and the held up key is left alone.
    const int changed = bits ^ last;
    last = bits;
    if (JoystickState.focus_lost) return;
    for (int i = 0; i < 6; ++i) {
        if (changed & kBitOrder[i]) SendKey(keys[i], (bits & kBitOrder[i]) != 0);
    }
}

void PollArrowMapping() {
    TJoystickState& j = JoystickState;
    const UINT first = j.current == 1 ? 1 : 0;
    int bits = 0;
    if (!ReadBits(first, &bits)) {
        SwitchOff();
        return;
    }
    if (j.current == -2) {
        int second = 0;
        // Merged into one set of bits, so a key both joysticks hold is released when the second of
        // them lets go. A failed second read is ignored.
        if (ReadBits(1, &second)) bits |= second;
    }
    SendChanges(static_cast<int>(first), bits, kArrowKeys);
}

void PollTwoPlayerMapping() {
    TJoystickState& j = JoystickState;
    if (j.current == -2) {
        int second = 0;
        if (!ReadBits(1, &second)) {
            // The second joystick cannot be read, so the first plays on alone and the code below
            // polls it with the first player's keys.
            j.current = 0;
            InstallFocusHandler();
        } else {
            SendChanges(1, second, kSecondPlayerKeys);
        }
    }
    const UINT first = j.current == 1 ? 1 : 0;
    int bits = 0;
    if (!ReadBits(first, &bits)) {
        SwitchOff();
        return;
    }
    SendChanges(static_cast<int>(first), bits, kFirstPlayerKeys);
}

}  // namespace

int JoystickBits(unsigned x, unsigned y, unsigned buttons) {
    int bits = 0;
    if (buttons & (JOY_BUTTON1 | JOY_BUTTON3)) bits |= kJoyButtonA;
    if (buttons & (JOY_BUTTON2 | JOY_BUTTON4)) bits |= kJoyButtonB;
    if (x < kLowEdge) bits |= kJoyLeft;
    if (x > kHighEdge) bits |= kJoyRight;
    if (y < kLowEdge) bits |= kJoyUp;
    if (y > kHighEdge) bits |= kJoyDown;
    return bits;
}

void PollJoystick() {
    TJoystickState& j = JoystickState;
    const uint32_t now = timeGetTime();
    if (Distance(now, j.last_poll) < kPollGateMs) return;
    j.last_poll = now;
    if (j.current == -1) return;
    if (j.mode == 1) PollArrowMapping();
    else if (j.mode == 2) PollTwoPlayerMapping();
}

void SelectJoystick(int which) {
    TJoystickState& j = JoystickState;
    if (which < 0 || which > 2) {
        j.current = -1;
        RemoveFocusHandler();
        j.selected = -1;
        return;
    }
    j.current = which == 2 ? -2 : which;
    InstallFocusHandler();
    j.selected = j.current;
}

void SetJoystickMode(int mode) {
    TJoystickState& j = JoystickState;
    j.mode = mode;
    // Mode 2 takes both joysticks whatever was selected; selected itself is kept for the way back.
    j.current = mode == 2 ? -2 : j.selected;
    if (j.focus_lost) return;
    for (const auto* keys : {&kArrowKeys, &kSecondPlayerKeys, &kFirstPlayerKeys}) {
        for (uint8_t vk : *keys) {
            // The arrows are in two tables; one release of each is enough.
            if (keys == &kSecondPlayerKeys && (vk == 0x27 || vk == 0x25)) continue;
            SendKey(vk, false);
        }
    }
}

void ApplyJoyUse(int use) { SelectJoystick(use == 1 ? 0 : use == 2 ? 2 : -1); }

int JoystickFocusHandler(HWND, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_SETFOCUS: JoystickState.focus_lost = false; break;
    case WM_KILLFOCUS: JoystickState.focus_lost = true; break;
    // A high word of 0xFFFF tells that the menu has closed; until then joystick keys are held
    // back.
    case WM_MENUSELECT: JoystickState.focus_lost = HIWORD(wParam) != 0xFFFF; break;
    default: break;
    }
    return 0;
}

void ResetJoystickForTests() {
    // Done before the state is wiped, since handler_installed decides whether there is a handler
    // to remove.
    RemoveFocusHandler();
    JoystickState = TJoystickState{};
}

}  // namespace shell
