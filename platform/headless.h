// Test API of the headless backend: a fake clock, input injected through the
// real queue, scripted answers for message boxes and read-back of what the
// last EndPaint left on a window's surface. Everything here is main-thread
// only unless said otherwise, and only meaningful after Init(Headless).
#pragma once

#include <cstdint>
#include <functional>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/joystick.h"
#include "platform/file_dialog.h"
#include "platform/paint.h"
#include "platform/win32_types.h"

namespace platform::headless {

// Clears windows, classes, queue, timers, key state, clipboard, boxes and
// exit handlers, and sets the fake clock back to its start.
void Reset();

// Fake clock. It starts at kClockStart, 30 s before the 32-bit wrap, so
// every test that runs for a while crosses the wrap. Sleep on the thread
// that started the backend advances it; Sleep on any other thread waits
// until that thread's clock reaches the sleeper's deadline (or SetTime
// resets it). The clock thread's Sleep stops at each sleeper's wake time
// until that thread sleeps again. AdvanceTime moves it from any thread.
constexpr uint32_t kClockStart = 0xFFFF8AD0u;
void SetTime(uint32_t ms);
void AdvanceTime(uint32_t ms);
uint32_t Now();
// Threads other than the clock's own waiting in Sleep now, so a test can let
// a worker reach its sleep before it moves the time.
int SleepingThreads();
// A thread that slept on the clock and will not sleep again (it ends) says
// so, or the clock's next move waits for it. Any thread; a no-op elsewhere.
void LeaveClock();

// Keys, as Windows sends them: Alt held, Alt itself and F10 give
// WM_SYSKEYDOWN / WM_SYSKEYUP (not while Ctrl is held); a second down
// without an up is a repeat (bit 30).
void KeyDown(UINT vk);
void KeyUp(UINT vk);
// Down then up.
void KeyPress(UINT vk);
// Down of each modifier, press of vk, ups in reverse: Chord({VK_MENU}, VK_F4).
void Chord(std::vector<UINT> modifiers, UINT vk);
// A toggle key (Caps Lock, Num Lock) in the state a keyboard reports at start.
void SetKeyToggled(UINT vk, bool on);
// Mouse in client coordinates of the window (the main window when null).
void MouseMove(int x, int y, HWND hwnd = nullptr);
// button: 0 left, 1 right, 2 middle. A second down within the double-click
// time and distance on a CS_DBLCLKS window is a WM_xBUTTONDBLCLK.
void MouseButton(int button, bool down, int x, int y, HWND hwnd = nullptr);
void Click(int button, int x, int y, HWND hwnd = nullptr);
// delta in WHEEL_DELTA units (120 per notch), positive away from the user.
void Wheel(int delta, int x, int y, HWND hwnd = nullptr);
void MouseLeave(HWND hwnd = nullptr);
// Focus / activation of the window (WM_ACTIVATE, WM_SETFOCUS / WM_KILLFOCUS).
void Focus(bool gained, HWND hwnd = nullptr);
// The user minimises, maximises or restores the window, or drags its size.
void Minimize(HWND hwnd = nullptr);
void Maximize(HWND hwnd = nullptr);
void Restore(HWND hwnd = nullptr);
void Resize(int clientWidth, int clientHeight, HWND hwnd = nullptr);
// The close button (WM_SYSCOMMAND SC_CLOSE).
void CloseButton(HWND hwnd = nullptr);
// Files dropped on the window; paths in UTF-8 as on disk.
void DropFiles(std::vector<std::string> utf8Paths, int x = 0, int y = 0, HWND hwnd = nullptr);
// Any message, queued as input.
void RawMessage(UINT message, WPARAM wParam, LPARAM lParam, HWND hwnd = nullptr);

// Message boxes. Each expectation is met by the next box in order; text and
// caption must match exactly (CP932) unless left empty, flags unless -1.
struct ExpectedBox {
    std::string text;
    std::string caption;
    int64_t flags = -1;
    int answer = IDOK;
};
void ExpectBox(ExpectedBox box);
// Save dialogs: each expectation answers the next dialog; one nobody
// expected is cancelled and goes to the unexpected-box handler.
struct ExpectedSaveDialog {
    TSaveFileOutcome outcome = TSaveFileOutcome::kChosen;
    std::string path;  // CP932 host path for kChosen
};
void ExpectSaveDialog(ExpectedSaveDialog answer);
struct ShownSaveDialog {
    TSaveFileRequest request;
    TSaveFileResult result;
    bool expected;
};
const std::vector<ShownSaveDialog>& ShownSaveDialogs();
struct ShownBox {
    HWND owner;
    std::string text;
    std::string caption;
    UINT flags;
    int answer;
    bool expected;
};
// Every box shown since Reset, in order.
const std::vector<ShownBox>& ShownBoxes();
// Expectations not yet met.
size_t PendingBoxExpectations();
// Called for a box nobody expected (or that does not match); the box then
// answers DefaultBoxAnswer so no retry loop spins. Tests install a handler
// that fails the test.
void SetUnexpectedBoxHandler(std::function<void(const ShownBox&)> handler);
// Called while a box is open, once per turn of its nested loop, for tests
// that check what keeps running behind a box.
void SetBoxLoopHook(std::function<void()> hook);

// The client surface as the last EndPaint left it (nullopt when no paint
// ended yet on that window).
std::optional<Surface> PresentedFrame(HWND hwnd = nullptr);
int PresentCount(HWND hwnd = nullptr);

// The clipboard as UTF-8 (what another program would see).
std::optional<std::string> ClipboardUtf8();
void SetClipboardUtf8(std::optional<std::string> text);

// Sound: the test output mixes whatever the fake clock's moves cover, at the
// rate it was opened with (the mix goes to the file SORVEK_HEADLESS_AUDIO
// names, and to the capture while it is on).
// Mixes `frames` output frames now (channels interleaved).
std::vector<int16_t> MixFrames(uint32_t frames);
// The same into the caller's memory, exactly as the SDL callback mixes.
void MixInto(int16_t* out, uint32_t frames);
void CaptureAudio(bool on);

// Cursors loaded or made and not destroyed: the image size of one, and how
// many there are.
std::optional<std::pair<int, int>> CursorSize(uint32_t cursor);
size_t LiveCursorCount();
std::vector<int16_t> TakeCapturedAudio();
// The next `count` calls of a kind fail; -1 every call, 0 none.
enum class SoundFault { Open, Create, Lock, Unlock, Cursor };
void FailSoundCalls(SoundFault kind, int count);
// The SDL2 output instead of the test output (SDL_AUDIODRIVER picks its
// driver), for tests of the real device.
void UseSdlSoundOutput(bool on);

// Menus. ChooseMenu queues a click on the bar entry that leads to the item
// and, turn by turn of the real menu loop, the clicks down to it: the item is
// chosen when it is enabled, else the menu closes. False when the window's
// menu has no item with the id (nothing is queued).
bool ChooseMenu(UINT id, HWND hwnd = nullptr);
// Called once per turn of the menu loop (a test's own scripted user).
void SetMenuLoopHook(std::function<void()> hook);
struct MenuItemState {
    UINT id = 0;
    std::string label;  // CP932, as stored (shortcut and "&" included)
    bool present = false;
    bool greyed = false;
    bool checked = false;
};
// The first item with the id in the window's menu (present false when none;
// a detached menu is read when hwnd has none and `detached` is given).
MenuItemState MenuState(UINT id, HWND hwnd = nullptr, uint32_t detached = 0);

// Screen size reported by GetSystemMetrics (default 1920 x 1080).
void SetScreenSize(int width, int height);

// Joystick 0 or 1 as joyGetPos reads it; nullopt (the start) = not attached.
void SetJoystick(UINT id, std::optional<JOYINFO> state);
// How many times joyGetPos asked for joystick id since Reset.
int JoystickReads(UINT id);

}  // namespace platform::headless
