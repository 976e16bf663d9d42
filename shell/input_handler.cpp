// The input layer's message handler: keys through the key map, the run-mode
// keys, buttons, wheel, pointer and focus.
#include "engine/config/settings.h"
#include "engine/system/mainwindow.h"
#include "engine/vm/run_modes.h"
#include "engine/vm/vm_clock.h"
#include "graphics/screen/present.h"
#include "platform/message.h"
#include "shell/input_state.h"

namespace shell {

using namespace engine;
using namespace platform;

namespace {

// Keys with one of these bits put the input layer in keyboard mode. Skip, erase and record are
// left out, so Shift with its default entry 0x081 (record and skip) does not end mouse mode.
constexpr uint16_t kLogicalBits = kKeyDecide | kKeyCancel | kKeyUp | kKeyDown | kKeyRight | kKeyLeft;

// The key-map bits after the key's own one, with the codes they press.
struct BitCode {
    uint16_t bit;
    int code;
};
constexpr BitCode kDownOrder[] = {
    {kKeyDecide, INPUT_DECIDE}, {kKeyCancel, INPUT_CANCEL}, {kKeySkip, INPUT_SKIP}, {kKeyUp, INPUT_UP},
    {kKeyDown, INPUT_DOWN},     {kKeyRight, INPUT_RIGHT},   {kKeyLeft, INPUT_LEFT}, {kKeyErase, INPUT_ERASE},
};

bool ShiftHeld() { return GetKeyState(VK_SHIFT) < 0; }

void SetRunModeUnlessForced(int mode) {
    if (!IsForcedSkip()) SetRunMode(mode);
}

void RunModeKeyDown(int k) {
    if (k != VK_SHIFT && k != VK_CAPITAL && k != VK_CONTROL) return;
    // ORed, not assigned: a held Ctrl repeats its key-down, and by the second one the new mode may
    // have replaced auto mode. The first answer must last until KeyUp reads it.
    InputState.auto_before_skip |= IsAutoMode();
    if (k == VK_SHIFT) {
        // The low bit of GetKeyState is the toggle. With Caps Lock on and input not blocked, Shift
        // leaves the run mode as it is; in the other cases it asks for mode 2.
        const bool caps_on = (GetKeyState(VK_CAPITAL) & 1) != 0;
        if (!(caps_on && !IsInputBlocked())) SetRunModeUnlessForced(2);
    } else if (k == VK_CAPITAL) {
        SetRunModeUnlessForced(0);
    } else {
        SetRunModeUnlessForced(GetCtrlKeyDef() != 0 ? 1 : 4);
    }
}

void KeyDown(int k) {
    InputState.last_key = k;
    // Runs before the keymap_off test below, so the run-mode keys, the last key and the switch to
    // keyboard mode still work with the key map off.
    RunModeKeyDown(k);
    const uint16_t entry = KeyMapTable[k];
    if (entry & kLogicalBits) {
        InputModeFlag = 0;
        InputHooks.clear_system_request();
    }
    if (InputState.keymap_off) return;
    if (k == VK_TAB && (entry & kKeyRecord)) {
        if (ShiftHeld()) {
            RecordPress(INPUT_BACKTAB);
            RecordPress(INPUT_RIGHT);
        } else {
            RecordPress(INPUT_TAB);
            RecordPress(INPUT_LEFT);
        }
    }
    if (entry & kKeyRecord) SetInputCodeState(k, k, kKeyRecord, true);
    for (const BitCode& b : kDownOrder) {
        if (entry & b.bit) SetInputCodeState(k, b.code, b.bit, true);
    }
}

void KeyUp(int k) {
    if (k == VK_SHIFT || k == VK_CONTROL) {
        // Leaves the mode the key-down set: for 3 when auto mode was noted before the skip,
        // otherwise for 0. The note is then dropped so that it cannot affect a later release.
        SetRunModeUnlessForced(InputState.auto_before_skip ? 3 : 0);
        InputState.auto_before_skip = 0;
    } else if (k == VK_CAPITAL) {
        InputState.auto_before_skip |= IsAutoMode();
        SetRunModeUnlessForced(0);
    }
    if (InputState.keymap_off) return;
    const uint16_t entry = KeyMapTable[k];
    if (k == VK_TAB && (entry & kKeyRecord)) {
        // Shift may have changed since Tab went down, so both pairs are released; otherwise one
        // could stay held.
        ReleaseCode(INPUT_TAB);
        ReleaseCode(INPUT_BACKTAB);
        ReleaseCode(INPUT_RIGHT);
        ReleaseCode(INPUT_LEFT);
    }
    if (entry & kKeyRecord) ReleaseCode(k);
    for (const BitCode& b : kDownOrder) {
        if (entry & b.bit) ReleaseCode(b.code);
    }
}

int ButtonCode(UINT message) {
    switch (message) {
    case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK: case WM_LBUTTONUP: return INPUT_DECIDE;
    case WM_RBUTTONDOWN: case WM_RBUTTONDBLCLK: case WM_RBUTTONUP: return INPUT_CANCEL;
    case WM_MBUTTONDOWN: case WM_MBUTTONDBLCLK: case WM_MBUTTONUP: return INPUT_SKIP;
    default: return -1;
    }
}

void ButtonDown(HWND window, UINT message, LPARAM lParam) {
    // Capture brings the button-up here even when the pointer has left the window by then.
    SetCapture(window);
    SetInputCodeState(-1, ButtonCode(message), 0, true);
    InputHooks.clear_system_request();
    // Mouse mode is set before the position update, which copies the point to the logical position
    // in that mode alone. The update follows the press, so a click outside the picture has its
    // held flag cleared again.
    InputModeFlag = 1;
    UpdatePointerPosition(window, lParam, false);
}

void ButtonUp(HWND window, UINT message, LPARAM lParam) {
    ReleaseCapture();
    ReleaseCode(ButtonCode(message));
    UpdatePointerPosition(window, lParam, false);
}

// A wheel step has no release, so just its time is stamped and no held flag is set. Readers find
// it through the press time.
void StampWheel(int delta) {
    if (delta == 0) return;
    const uint32_t now = GetVmTick();
    InputState.press_times[delta > 0 ? INPUT_WHEEL_FORWARD : INPUT_WHEEL_BACKWARD] = now == 0 ? 1 : now;
}

}  // namespace

void UpdatePointerPosition(HWND window, LPARAM lParam, bool from_move) {
    TInputState& s = InputState;
    const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    if (!graphics::IsInsidePicture(x, y)) {
        ReleaseCode(INPUT_DECIDE);
        ReleaseCode(INPUT_SKIP);
        ReleaseCode(INPUT_CANCEL);
        return;
    }
    if (InputModeFlag == 0 && (x != s.live_x || y != s.live_y)) {
        InputModeFlag = 1;
        s.leave_tracking = 1;
        TrackMouseLeave(window);
    }
    // A move sets mouse mode before it gets here, so the keyboard-mode rule
    // above would never arm the leave notice: a move over the picture does.
    if (from_move && !s.leave_tracking) {
        s.leave_tracking = 1;
        TrackMouseLeave(window);
    }
    s.live_x = x;
    s.live_y = y;
    if (InputModeFlag == 1) {
        s.logical_x = s.real_x = x;
        s.logical_y = s.real_y = y;
    }
}

int InputMessageHandler(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_KEYDOWN:
        // KeyMapTable has 256 entries, and KeyDown and KeyUp index it unchecked.
        if (wParam < 256) KeyDown(static_cast<int>(wParam));
        return 0;
    case WM_KEYUP:
        if (wParam < 256) KeyUp(static_cast<int>(wParam));
        return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        // The key-up of a key held across a focus change may go to another window, so the held
        // flags are dropped. Press times stay.
        for (uint8_t& f : InputState.flags) f = 0;
        return 0;
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
        if (InputState.keymap_off && wParam == VK_MENU) {
            SetHandlerResult(1);
            return 1;
        }
        return 0;
    case WM_MOUSEWHEEL:
        StampWheel(GET_WHEEL_DELTA_WPARAM(wParam));
        return 0;
    case WM_MOUSEMOVE:
        if (InputState.leave_tracking) TrackMouseLeave(window);
        InputModeFlag = 1;
        UpdatePointerPosition(window, lParam, true);
        return 0;
    case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN: case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN: case WM_MBUTTONDBLCLK:
        ButtonDown(window, message, lParam);
        return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
        ButtonUp(window, message, lParam);
        return 0;
    case WM_PARENTNOTIFY: {
        const UINT child = LOWORD(wParam);
        if (child == WM_LBUTTONDOWN || child == WM_RBUTTONDOWN || child == WM_MBUTTONDOWN) {
            // A click on a child window may bring no button-up here, so the code is pressed and
            // released at once. The press time remains for IsInputDown and TakeInputTrigger.
            const int code = ButtonCode(child);
            SetInputCodeState(-1, code, 0, true);
            ReleaseCode(code);
            InputModeFlag = 1;
        }
        return 0;
    }
    case WM_MOUSELEAVE:
        // IsMouseInClient answers 0 from here until UpdatePointerPosition arms the tracking again.
        InputState.leave_tracking = 0;
        return 0;
    default:
        return 0;
    }
}

}  // namespace shell
