// Window records and the Win32-shaped calls on them: classes, creation,
// title, rectangles, show state, z-order, focus and the default window
// procedure. All of it is main-thread only. Texts are CP932 bytes; the
// backends convert at their edge.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/win32_types.h"

namespace platform {

struct WNDCLASS {
    UINT style = 0;                  // CS_*
    WNDPROC lpfnWndProc = nullptr;
    std::string className;
    std::string iconName;            // resource name, for the backends
    int backgroundBrush = -1;        // stock brush (paint.h) or -1 for none
};

// Registers a class; false when the name is taken or the procedure missing.
bool RegisterClass(const WNDCLASS& cls);

// Creates a window. Position and size are the outer rectangle in screen
// coordinates (CW_USEDEFAULT allowed); hasMenu reserves the menu band
// above the client area. Sends WM_CREATE; shows it when WS_VISIBLE is set.
// Returns null for an unknown class.
HWND CreateWindowEx(DWORD exStyle, std::string_view className, std::string_view title, DWORD style, int x, int y,
                    int width, int height, HWND parent, bool hasMenu = false);
// Sends WM_DESTROY and frees the record; the handle is dead afterwards.
bool DestroyWindow(HWND hwnd);
bool IsWindow(HWND hwnd);
HWND GetParent(HWND hwnd);

// Title text (CP932).
bool SetWindowText(HWND hwnd, std::string_view text);
std::string GetWindowText(HWND hwnd);

// Outer rectangle in screen coordinates; client rectangle from (0, 0).
bool GetWindowRect(HWND hwnd, RECT* rect);
bool GetClientRect(HWND hwnd, RECT* rect);
bool ClientToScreen(HWND hwnd, POINT* pt);
bool ScreenToClient(HWND hwnd, POINT* pt);
// Grows a client rectangle to the outer rectangle for style and menu.
bool AdjustWindowRect(RECT* rect, DWORD style, bool hasMenu);
bool AdjustWindowRectEx(RECT* rect, DWORD style, bool hasMenu, DWORD exStyle);
DWORD GetWindowStyle(HWND hwnd);
DWORD GetWindowExStyle(HWND hwnd);
bool HasMenuBand(HWND hwnd);
// The menu band comes and goes (a detached menu bar); the client area
// shrinks or grows by it and the window gets WM_SIZE.
void SetMenuBand(HWND hwnd, bool present);
// In full screen the menu is shown over the top of the client area instead
// of above it (the window does not move).
void ShowMenuOverPicture(HWND hwnd, bool shown);
bool IsMenuOverPicture(HWND hwnd);
// Height of a status strip at the bottom of the client area; the
// presentation keeps its picture above it.
void SetStatusStripHeight(HWND hwnd, int height);
int GetStatusStripHeight(HWND hwnd);
// The strip's text (CP932), drawn over the bottom of the client area as a
// status bar child window would be.
void SetStatusStripText(HWND hwnd, std::string_view text);
std::string GetStatusStripText(HWND hwnd);

// Moves, sizes and reorders with WM_WINDOWPOSCHANGING / WM_WINDOWPOSCHANGED
// (whose default handling sends WM_MOVE and WM_SIZE), like Windows.
bool SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
bool MoveWindow(HWND hwnd, int x, int y, int width, int height, bool repaint);
// Returns whether the window was visible before.
bool ShowWindow(HWND hwnd, int command);
bool IsWindowVisible(HWND hwnd);
bool IsIconic(HWND hwnd);
bool IsZoomed(HWND hwnd);
bool IsTopmost(HWND hwnd);
bool UpdateWindow(HWND hwnd);

// Activation and keyboard focus (one top-level window is active).
HWND SetFocus(HWND hwnd);
HWND GetFocus();
HWND GetActiveWindow();
HWND GetForegroundWindow();
bool SetForegroundWindow(HWND hwnd);
bool EnableWindow(HWND hwnd, bool enable);
bool IsWindowEnabled(HWND hwnd);
void DragAcceptFiles(HWND hwnd, bool accept);

// The window's icon from an .ico file (UTF-8 path on disk); false when the
// file cannot be read.
bool SetWindowIconFromFile(HWND hwnd, const std::string& path);

// Finds a top-level window by title, without regard to ASCII case.
HWND FindWindowByTitle(std::string_view title);

// The default window procedure: closing destroys the window, Alt+F4 and
// the close button give WM_CLOSE, Alt or F10 alone gives SC_KEYMENU, an
// unhandled WM_PAINT is validated, WM_WINDOWPOSCHANGED gives WM_MOVE and
// WM_SIZE, and so on.
LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Screen and frame metrics (the screen is the backend's display, or a fixed
// 1920 x 1080 desktop when headless).
int GetSystemMetrics(int index);
// Double-click interval in milliseconds.
UINT GetDoubleClickTime();

}  // namespace platform
