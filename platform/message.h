// The message queue of the main thread, timers, keyboard state and dropped
// files. Order of retrieval follows Windows: posted messages, then input,
// then the quit request, then WM_PAINT, then WM_TIMER, the last three only
// when nothing else is pending.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/win32_types.h"

namespace platform {

// Posting is allowed from any thread and never blocks on the main thread.
bool PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Calls the window procedure at once on the main thread. From another
// thread the message is posted instead and 0 returned, so that a worker
// never waits for the user interface.
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// hwnd null matches every window and thread messages; min = max = 0
// matches every number.
bool PeekMessage(MSG* msg, HWND hwnd, UINT min, UINT max, UINT remove);
// Waits for a message; false when it is WM_QUIT.
bool GetMessage(MSG* msg, HWND hwnd, UINT min, UINT max);
// Sleeps until a message may be there, at most timeoutMs (0xFFFFFFFF: until
// input or the next timer).
void WaitMessage(uint32_t timeoutMs = 0xFFFFFFFFu);
LRESULT DispatchMessage(const MSG* msg);
// Posts WM_CHAR for a key that makes a character (ASCII layout).
bool TranslateMessage(const MSG* msg);
void PostQuitMessage(int exitCode);
// Unique numbers from 0xC000 by name.
UINT RegisterWindowMessage(std::string_view name);
DWORD GetMessageTime();

// Runs fn on the main thread the next time its messages are dispatched
// (a thread message below 0xC000, so the pump dispatches it); callable from
// any thread.
void RunOnMainThread(std::function<void()> fn);
bool IsMainThread();
// Waits up to ms of real time until something is posted (another thread's
// message or task). For waits on other threads or processes under the
// headless backend, whose clock is fake and does not wait.
void WaitForPostedMessage(uint32_t ms);

// Timers: WM_TIMER with the id in wParam; at most one pending per timer,
// rescheduled from the time it is taken. Ids of a window are the caller's;
// a timer without a window gets a fresh id.
uintptr_t SetTimer(HWND hwnd, uintptr_t id, UINT elapseMs);
bool KillTimer(HWND hwnd, uintptr_t id);

// Keyboard and mouse-button state. GetKeyState follows the messages taken
// from the queue, GetAsyncKeyState the input as it arrives. Bit 15 (negative
// value) = held, bit 0 = toggled (Caps Lock, Num Lock, Scroll Lock).
int16_t GetKeyState(int vk);
int16_t GetAsyncKeyState(int vk);
// A synthesised key press or release (KEYEVENTF_KEYUP), delivered like a
// real one.
void keybd_event(uint8_t vk, uint8_t scan, DWORD flags, uintptr_t extra);

// Mouse capture: while set, mouse messages go to that window.
HWND SetCapture(HWND hwnd);
bool ReleaseCapture();
HWND GetCapture();

// Asks for one WM_MOUSELEAVE when the pointer next leaves the client area.
bool TrackMouseLeave(HWND hwnd);

// Dropped files (WM_DROPFILES wParam).
using HDROP = WPARAM;
UINT DragQueryFileCount(HDROP drop);
// The index-th path in CP932 (empty when out of range).
std::string DragQueryFile(HDROP drop, UINT index);
void DragFinish(HDROP drop);

}  // namespace platform
