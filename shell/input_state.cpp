// The input table, the key map, the click debounce and the queries the
// script machine makes once per pass.
#include "shell/input_state.h"

#include <array>
#include <cstring>

#include "engine/config/settings.h"
#include "engine/system/mainwindow.h"
#include "engine/vm/run_modes.h"
#include "engine/vm/vm_clock.h"
#include "graphics/screen/present.h"
#include "platform/cursor.h"
#include "platform/message.h"
#include "platform/window.h"
#include "shell/joystick.h"

namespace shell {

using namespace engine;
using namespace platform;

TInputState InputState;
int InputModeFlag = 1;

namespace {

// Each value is a sum of key-map bits: 0x003 is record and decide, 0x081 record and skip. Later
// loops overwrite earlier ones, so the range from 0x40 has to stop at 0x57, before 0x58, which
// already decides. Keys not listed keep 0 and press no code.
constexpr std::array<uint16_t, 256> DefaultKeyMap() {
    std::array<uint16_t, 256> m{};
    for (int k : {0x0D, 0x20, 0x58}) m[k] = 0x003;
    for (int k : {0x1B, 0x23, 0x2D, 0x2E, 0x5A, 0x60}) m[k] = 0x005;
    for (int k : {0x26, 0x68}) m[k] = 0x009;
    for (int k : {0x28, 0x62}) m[k] = 0x011;
    for (int k : {0x27, 0x66}) m[k] = 0x021;
    for (int k : {0x25, 0x64}) m[k] = 0x041;
    for (int k : {0x10, 0x11, 0x14}) m[k] = 0x081;
    for (int k = 0x70; k <= 0x87; ++k) m[k] = 0x200;
    for (int k : {0x05, 0x09, 0x0C, 0x17, 0x21, 0x22, 0x24, 0x2F, 0x59, 0x61, 0x63, 0x65, 0x67, 0x69, 0x90, 0x91})
        m[k] = 0x001;
    for (int k = 0x30; k <= 0x38; ++k) m[k] = 0x001;
    for (int k = 0x40; k <= 0x57; ++k) m[k] = 0x001;
    for (int k = 0x6A; k <= 0x6F; ++k) m[k] = 0x001;
    return m;
}
constexpr std::array<uint16_t, 256> kDefaultKeyMap = DefaultKeyMap();

void NoRequestToClear() {}
int NoActiveRequest() { return 0; }
constexpr TInputHooks kDefaultHooks = {NoRequestToClear, NoActiveRequest};

constexpr uint32_t kDebounceMs = 350;
constexpr uint32_t kDownMs = 15;
constexpr uint32_t kTriggerMs = 60;

// |a - b| on the wrapping 32-bit clock.
uint32_t Distance(uint32_t a, uint32_t b) {
    // Unsigned subtraction wraps, so 5 and 0xFFFFFFFB are 10 apart across the wrap; in the other
    // order d is 0xFFFFFFF6 and is negated to the same 10.
    const uint32_t d = a - b;
    return d > 0x80000000u ? 0u - d : d;
}

// 0 means "no press", so a press at tick 0 is kept as 1.
uint32_t PressStamp() {
    const uint32_t now = GetVmTick();
    return now == 0 ? 1 : now;
}

bool ValidCode(int code) { return code >= 0 && code < kInputCodeCount; }

int DebounceBitOf(int code) {
    switch (code) {
    case INPUT_DECIDE: return 1;
    case INPUT_CANCEL: return 2;
    case INPUT_SKIP: return 4;
    default: return 0;
    }
}

// The debounce test before a press of decide, cancel or skip: true when the
// press is swallowed.
bool DebounceSwallows(int bit) {
    TInputState& s = InputState;
    const uint32_t now = GetVmTick();
    const bool armed = (s.debounce_mask & bit) != 0;
    const bool close = Distance(now, s.debounce_time) < kDebounceMs;
    // Stamped even for a swallowed press, so the 350 ms run from the last attempt. Armed with
    // count 3 and last stamped at 900, presses at 1000, 1200 and 1400 are swallowed; the third
    // empties the count and disarms, and one at 1500 passes.
    s.debounce_time = now;
    if (armed && close) {
        if (--s.debounce_count <= 0) s.debounce_mask = 0;
        return true;
    }
    s.debounce_mask = 0;
    return false;
}

void ClearTables() {
    TInputState& s = InputState;
    std::memset(s.flags, 0, sizeof s.flags);
    std::memset(s.press_times, 0, sizeof s.press_times);
    std::memset(s.snapshot_flags, 0, sizeof s.snapshot_flags);
    std::memset(s.snapshot_times, 0, sizeof s.snapshot_times);
}

int CapsToggle() { return (GetKeyState(VK_CAPITAL) & 1) ? 1 : 0; }

}  // namespace

std::array<uint16_t, 256> KeyMapTable = kDefaultKeyMap;
TInputHooks InputHooks = kDefaultHooks;

void RecordPress(int code) {
    if (!ValidCode(code)) return;
    ++InputState.press_count;
    InputState.flags[code] = 1;
    InputState.press_times[code] = PressStamp();
}

// The press time is left alone, so a tap that ends before the next snapshot can still be seen.
void ReleaseCode(int code) {
    if (ValidCode(code)) InputState.flags[code] = 0;
}

void SetInputCodeState(int key, int code, uint16_t bit, bool press) {
    if (key >= 0 && (key >= 256 || !(KeyMapTable[key] & bit))) return;
    if (!press) {
        ReleaseCode(code);
        return;
    }
    // Done before the debounce, so even a swallowed decide or cancel ends the run mode. Forced
    // skip is left running.
    if ((code == INPUT_DECIDE || code == INPUT_CANCEL) && !IsForcedSkip()) SetRunMode(0);
    if (const int b = DebounceBitOf(code); b && DebounceSwallows(b)) return;
    RecordPress(code);
}

void ArmClickDebounce(int mask) {
    InputState.debounce_mask = mask;
    InputState.debounce_count = 3;
}

void ResetInput() {
    // The flag keeps a second reset from adding the handler again. The block, the hooks and the
    // pointer position survive a reset.
    if (!InputState.handler_registered) {
        AddMessageHandler(InputMessageHandler);
        InputState.handler_registered = 1;
    }
    ClearTables();
    InputState.keymap_off = 0;
    SetJoystickMode(1);
}

void SetCapsLock(int on) {
    // The key can only toggle, so pressing it when the state already matches would turn it the
    // wrong way.
    if (CapsToggle() == (on ? 1 : 0)) return;
    constexpr uint8_t kCapsScan = 0x3A;
    keybd_event(static_cast<uint8_t>(VK_CAPITAL), kCapsScan, 0, 0);
    keybd_event(static_cast<uint8_t>(VK_CAPITAL), kCapsScan, KEYEVENTF_KEYUP, 0);
}

void SnapshotInput() {
    TInputState& s = InputState;
    if (InputHooks.is_system_request_active() || !s.blocked) {
        std::memcpy(s.snapshot_flags, s.flags, sizeof s.flags);
        std::memcpy(s.snapshot_times, s.press_times, sizeof s.press_times);
        s.snapshot_x = s.logical_x;
        s.snapshot_y = s.logical_y;
        s.caps_snapshot = CapsToggle();
        return;
    }
    // While input is blocked the script sees no keys, though the live tables go on filling. The
    // snapshot position keeps its last value.
    std::memset(s.snapshot_flags, 0, sizeof s.snapshot_flags);
    std::memset(s.snapshot_times, 0, sizeof s.snapshot_times);
    s.caps_snapshot = 0;
}

int IsInputDown(int code) {
    if (!ValidCode(code) || IsInputBlocked()) return 0;
    if (InputState.snapshot_flags[code]) return 1;
    const uint32_t t = InputState.snapshot_times[code];
    // Catches a tap shorter than a pass: pressed at 1000 and released at 1004, then snapshotted
    // and asked for at 1010, it still counts as down; at 1015 it no longer does.
    return t != 0 && Distance(GetVmTick(), t) < kDownMs ? 1 : 0;
}

uint32_t TakeInputTrigger(int code) {
    if (!ValidCode(code) || IsInputBlocked()) return 0;
    const uint32_t t = InputState.snapshot_times[code];
    // Clears the live time, not the snapshot's, so asking again in the same pass can give the same
    // answer, while the next snapshot finds nothing unless a new press came. A press too old to
    // trigger is used up as well.
    InputState.press_times[code] = 0;
    return t != 0 && Distance(GetVmTick(), t) < kTriggerMs ? t : 0;
}

int TakeLastKey() {
    const int k = InputState.last_key;
    InputState.last_key = 0;
    return k;
}

void ClearLastKey() { InputState.last_key = 0; }
int IsMouseMode() { return InputModeFlag; }
void SetMouseMode(int mode) { InputModeFlag = mode; }
int GetMouseX() { return graphics::ClientToPageX(InputState.snapshot_x); }
int GetMouseY() { return graphics::ClientToPageY(InputState.snapshot_y); }
int IsCapsLockSkip() { return GetCapsMode() == 0 ? InputState.caps_snapshot : 0; }
int IsCapsLockAuto() { return GetCapsMode() == 1 ? InputState.caps_snapshot : 0; }

void PressSkipInput() {
    if (DebounceSwallows(4)) return;
    ++InputState.press_count;
    // Stands for a skip key with no key-up to follow, so the time is stamped and no held flag is
    // set.
    InputState.press_times[INPUT_SKIP] = PressStamp();
}

void SetSpaceKeyRole(int role) {
    if (role == 0) KeyMapTable[VK_SPACE] = kKeyRecord | kKeyDecide;
    else if (role == 1) KeyMapTable[VK_SPACE] = kKeyRecord | kKeyErase;
}

// The former state lets a caller inside another block put it back instead of unblocking too early.
int BlockInput() {
    const int was = InputState.blocked;
    InputState.blocked = 1;
    return was;
}

void UnblockInput() { InputState.blocked = 0; }
int IsInputBlocked() { return InputState.blocked && !InputHooks.is_system_request_active() ? 1 : 0; }

void SetMousePosition(int x, int y) {
    TInputState& s = InputState;
    // x alone is tested for the marker, and y is then ignored. GetMouseX and GetMouseY show the
    // new place after a later SnapshotInput.
    if (x == -10000) {
        s.logical_x = s.real_x;
        s.logical_y = s.real_y;
        return;
    }
    s.logical_x = graphics::PageToClientX(x);
    s.logical_y = graphics::PageToClientY(y);
}

void WarpMouse(int x, int y) {
    SetMousePosition(x, y);
    HWND window = GetMainWindow();
    if (!IsWindow(window)) return;
    POINT p{InputState.logical_x, InputState.logical_y};
    ClientToScreen(window, &p);
    SetCursorPos(p.x, p.y);
}

int IsMouseInClient() {
    // Tracking is armed through UpdatePointerPosition and dropped on leave, so a pointer that
    // rests over the window but has sent no message yet counts as outside.
    if (!InputState.leave_tracking) return 0;
    HWND window = GetMainWindow();
    POINT p{};
    if (!IsWindow(window) || !GetCursorPos(&p)) return 0;
    ScreenToClient(window, &p);
    return graphics::IsInsidePicture(p.x, p.y);
}

void ResetInputLayerForTests() {
    InputState = TInputState{};
    InputModeFlag = 1;
    KeyMapTable = kDefaultKeyMap;
    InputHooks = kDefaultHooks;
    ResetJoystickForTests();
}

}  // namespace shell
