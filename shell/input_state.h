// The input layer: one table of input flags and press times that the main
// window's keyboard, mouse-button, wheel and pointer messages fill and that
// the script machine reads through a snapshot taken once per interpreter
// pass; the key map, the click debounce, the switch that blocks input, the
// keyboard/mouse mode and the logical pointer position. Main thread only.
#pragma once

#include <array>
#include <cstdint>

#include "engine/vm/input_codes.h"
#include "platform/win32_types.h"

namespace shell {

struct TInputState {
    uint8_t flags[engine::kInputCodeCount];         // live, 1 while held
    uint32_t press_times[engine::kInputCodeCount];  // engine ms of the last press, 0 = none
    uint8_t snapshot_flags[engine::kInputCodeCount];
    uint32_t snapshot_times[engine::kInputCodeCount];
    int32_t press_count;  // every recorded press; never reset
    int last_key;         // virtual key of the last key-down, 0 = none
    int live_x, live_y;   // client position as the window last reported it
    int logical_x, logical_y;
    int snapshot_x, snapshot_y;
    int real_x, real_y;  // the pointer's last position in mouse mode
    int32_t debounce_count;
    int debounce_mask;  // 1 decide, 2 cancel, 4 skip
    uint32_t debounce_time;
    int caps_snapshot;
    int blocked;
    int leave_tracking;
    int keymap_off;
    int auto_before_skip;
    int handler_registered;
};
extern TInputState InputState;

// 1 mouse mode (the start), 0 keyboard mode.
extern int InputModeFlag;

// Key-map bits of KeyMapTable's entries.
enum : uint16_t {
    kKeyRecord = 0x001,  // recorded at the key's own code
    kKeyDecide = 0x002,
    kKeyCancel = 0x004,
    kKeyUp = 0x008,
    kKeyDown = 0x010,
    kKeyRight = 0x020,
    kKeyLeft = 0x040,
    kKeySkip = 0x080,
    kKeyErase = 0x100,
    kKeyFunction = 0x200,  // the menu handler's; nothing here
};
extern std::array<uint16_t, 256> KeyMapTable;

// The system-request layer's part: dropping the pending request when the
// player uses the keys or buttons, and whether a request is being handled
// (input counts then even while blocked). Defaults: nothing, never.
struct TInputHooks {
    void (*clear_system_request)();
    int (*is_system_request_active)();
};
extern TInputHooks InputHooks;

// Registers InputMessageHandler on the first call; clears the live and
// snapshot flags and press times; key map on; every joystick key released.
void ResetInput();
// Synthesises a Caps Lock press and release when the toggle differs from on.
void SetCapsLock(int on);
int InputMessageHandler(platform::HWND window, platform::UINT message, platform::WPARAM wParam,
                        platform::LPARAM lParam);

// A press or release of code for key (key < 0: a mouse button, no key-map
// test); decide and cancel end the run mode, decide, cancel and skip pass
// the click debounce.
void SetInputCodeState(int key, int code, uint16_t bit, bool press);
void ArmClickDebounce(int mask);

void SnapshotInput();
int IsInputDown(int code);
// The snapshot's press time when it lies within 60 ms, else 0; the live
// press time is cleared.
uint32_t TakeInputTrigger(int code);
int TakeLastKey();
void ClearLastKey();
int IsMouseMode();
void SetMouseMode(int mode);
// The snapshot position in page coordinates.
int GetMouseX();
int GetMouseY();
int IsCapsLockSkip();
int IsCapsLockAuto();
void PressSkipInput();
// 0 Space decides, 1 Space erases; other roles leave it.
void SetSpaceKeyRole(int role);
// Answers 1 when input was blocked before.
int BlockInput();
void UnblockInput();
int IsInputBlocked();
// Page coordinates; x = -10000 goes back to the pointer's last real position.
void SetMousePosition(int x, int y);
void WarpMouse(int x, int y);
int IsMouseInClient();

// For the message handler.
void RecordPress(int code);
void ReleaseCode(int code);
void UpdatePointerPosition(platform::HWND window, platform::LPARAM lParam, bool from_move);

// Everything back to the start of a run (tests): state, key map, mode and
// hooks; the handler counts as not registered.
void ResetInputLayerForTests();

}  // namespace shell
