// Test API of the SDL2 backend: real SDL events pushed into SDL's own queue
// (so they take the same translation as the desktop's), a hook into the
// message-box loop, and what SDL was told about a window.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/win32_types.h"

namespace platform::sdltest {

// A key press or release of the virtual key, as SDL would report it.
bool PushKey(UINT vk, bool down);
// A mouse button (0 left, 1 right, 2 middle) or a move, in client coordinates.
bool PushMouseButton(HWND hwnd, int button, bool down, int x, int y);
bool PushMouseMove(HWND hwnd, int x, int y);
// A wheel turn over the window (notches, positive away from the user).
bool PushWheel(HWND hwnd, int notches);
// Files dropped on the window (UTF-8 paths), as one begin, a file each and
// the completion.
bool PushDrop(HWND hwnd, const std::vector<std::string>& utf8_paths);
// A click of the window's close button: the window's close event and the
// SDL_QUIT that SDL sends after it for the last window.
bool PushCloseButton(HWND hwnd);
// An SDL_QUIT alone, as a signal or the session sends it.
bool PushQuit();
// Called once per turn of an open box's loop with the turn number.
void SetBoxLoopHook(std::function<void(int turn)> hook);
bool BoxOpen();
// The title SDL shows (UTF-8), and the native window id (X11) for tools
// such as xdotool; 0 when there is none.
std::string NativeTitle(HWND hwnd);
uint64_t NativeWindowId(HWND hwnd);
// Resizes the native window behind the program's back, as a user dragging
// its frame would; and the native window's size.
void ResizeNative(HWND hwnd, int width, int height);
bool NativeSize(HWND hwnd, int* width, int* height);
// A virtual joystick of SDL's (2 axes, 4 buttons, SDL's signed axis values):
// its device index, or -1 when none can be attached.
int AttachVirtualJoystick();
bool SetVirtualJoystick(int device, int x, int y, unsigned buttons);
bool DetachVirtualJoystick(int device);
// The SDL video driver in use ("dummy", "x11", ...).
std::string VideoDriver();

}  // namespace platform::sdltest
