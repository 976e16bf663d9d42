// Internal to platform/: the window record, the shared state of the core
// and the backend seam. Nothing outside platform/ includes this.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/cursor_file.h"
#include "platform/display.h"
#include "platform/file_dialog.h"
#include "platform/joystick.h"
#include "platform/paint.h"
#include "platform/win32_types.h"

namespace platform {

struct Window {
    std::string className;
    UINT classStyle = 0;
    WNDPROC proc = nullptr;
    int backgroundBrush = -1;
    DWORD style = 0;
    DWORD exStyle = 0;
    std::string title;  // CP932
    Window* parent = nullptr;
    RECT outer;         // screen coordinates, as last placed in normal state
    int clientWidth = 0;
    int clientHeight = 0;
    bool hasMenu = false;
    bool menuOverPicture = false;
    uint32_t menu = 0;  // the attached menu (menu.h), 0 none
    int statusStrip = 0;
    std::string statusText;  // CP932
    bool visible = false;
    bool minimized = false;
    bool maximized = false;
    bool topmost = false;
    bool enabled = true;
    bool acceptFiles = false;
    bool trackLeave = false;
    RECT normalOuter;   // placement to come back to from minimised / maximised
    bool updatePending = false;
    bool updateErase = false;
    RECT update;
    Surface surface;
    void* backendData = nullptr;
};

struct DeviceContext {
    Window* window = nullptr;
    RECT clip;  // in client coordinates
};

// The seam to the machine. A backend fills this table at Init; the core
// calls through it. Null entries mean "nothing to do".
struct Backend {
    const char* name = "";
    void (*pollEvents)() = nullptr;
    void (*waitEvents)(uint32_t timeoutMs) = nullptr;
    void (*wake)() = nullptr;  // any thread
    void (*windowCreated)(Window*) = nullptr;
    void (*windowDestroyed)(Window*) = nullptr;
    void (*windowChanged)(Window*) = nullptr;  // title, rectangle, show state, z-order
    void (*present)(Window*, const RECT& painted) = nullptr;
    bool (*setClipboard)(const std::string& utf8) = nullptr;
    std::optional<std::string> (*getClipboard)() = nullptr;
    int (*messageBox)(HWND owner, const std::string& textCp932, const std::string& captionCp932, UINT flags) = nullptr;
    TSaveFileResult (*saveFileDialog)(HWND owner, const TSaveFileRequest& request) = nullptr;
    // The nested loop of a modal dialog (dialog.h), until EndDialog or until
    // the dialog is gone.
    void (*runDialog)(HWND dialog) = nullptr;
    void (*screenSize)(int* width, int* height) = nullptr;
    void (*warpCursor)(int screenX, int screenY) = nullptr;
    void (*cursorVisible)(bool visible) = nullptr;
    void (*clipCursor)(const RECT* rect) = nullptr;
    void (*captureMouse)(bool on) = nullptr;
    uint32_t (*loadCursor)(const std::string& path) = nullptr;
    uint32_t (*makeCursor)(const CursorImage& image) = nullptr;
    void (*setCursor)(uint32_t cursor) = nullptr;
    void (*destroyCursor)(uint32_t cursor) = nullptr;
    std::optional<Surface> (*readBack)(Window*) = nullptr;
    void (*setIcon)(Window*, const uint32_t* argb, int width, int height) = nullptr;
    // Display modes (display.cpp): the machine's list, showing the window
    // as a display of w x h (0 x 0: the desktop again), the work area.
    std::vector<DEVMODE> (*listDisplayModes)() = nullptr;
    void (*showDisplay)(int w, int h) = nullptr;
    RECT (*workArea)() = nullptr;
    // Joystick 0 or 1; false when it is not attached.
    bool (*readJoystick)(UINT id, JOYINFO* info) = nullptr;
};

namespace core {

Backend& CurrentBackend();
void SetBackend(const Backend& backend);

// Windows.
const std::vector<std::unique_ptr<Window>>& Windows();
Window* FirstTopLevel();
void ForgetAllWindows();
void ResizeSurface(Window* w, int width, int height);
// The client rectangle in screen coordinates (ignores minimised state).
RECT ClientScreenRect(const Window* w);
// A change the user made (backend or injected): new outer rectangle, min/max
// state. Sends WM_WINDOWPOSCHANGED (and so WM_MOVE / WM_SIZE).
void NoteUserPlacement(Window* w, const RECT& outer, bool minimized, bool maximized);
// Activation changes the user made.
void NoteActivation(Window* w, bool active);
void SetCaptionMetrics(int caption, int frame, int menu);

// Input arriving from the machine or from tests, queued behind what is there.
void QueueInput(const MSG& msg);
// A piece of work that runs when the queue reaches it (sent messages of a
// user action such as a resize).
void QueueInputAction(std::function<void()> action);
// Key input: builds WM_KEYDOWN / WM_SYSKEYDOWN / ... with Windows' lParam
// and updates the asynchronous key state. vk may be a left/right variant.
void QueueKey(UINT vk, bool down, uint8_t scan = 0, bool extended = false);
// Mouse input in client coordinates of w (the capture window takes it when
// set). button 0 left, 1 right, 2 middle.
void QueueMouseMove(Window* w, int x, int y);
void QueueMouseButton(Window* w, int button, bool down, int x, int y);
void QueueWheel(Window* w, int delta, int x, int y);
void QueueMouseLeave(Window* w);
void QueueDrop(Window* w, std::vector<std::string> cp932Paths, int x, int y);
// Drops the window's queued messages and timers (it is being destroyed).
void ForgetWindowMessages(Window* w);
// Alt went down and came up with no other key between (for SC_KEYMENU).
bool AltPressedAlone();
// Puts a toggle key (Caps Lock, Num Lock) in the state the machine reports.
void SetKeyToggled(UINT vk, bool on);
void ResetInputState();
// One turn of a modal loop (a message box): posted messages, then paint,
// then due timers are dispatched; input stays queued for after the box.
// False when the quit message is pending (the box should end).
bool ModalLoopTurn();
void ResetQueue();
// The earliest timer due time, if any timer runs.
std::optional<uint32_t> NextTimerDue();
void SetCursorScreenPos(int x, int y);
bool CursorPos(POINT* pt);
// The message was taken from the queue: the synchronous key state follows.
void NoteKeyTaken(const MSG& m);
// The calling thread is the main thread from now on.
void MarkMainThread();
void ResetCursorState();
void ResetPaintState();
// Window DCs (paint.cpp): the surface and clip a DC draws into; false for
// any other DC. A freed window DC drops its text state (gdi_text.cpp).
bool WindowDcTarget(HDC hdc, Surface** surface, RECT* clip);
void ForgetTextDc(HDC hdc);
void ResetDisplayState();
// The headless machine's modes: those a test set, else a few common ones.
std::vector<DEVMODE> HeadlessDisplayModes();
// Menus (menu.cpp): every live menu freed; the modal menu loop's state.
void ForgetAllMenus();
// The first queued input message (actions stay queued), for the menu loop.
bool TakeInputMessage(MSG* out);
// Called once per turn of the menu loop (the headless backend's scripted
// choices).
void SetMenuLoopTurnHook(std::function<void()> hook);

// Movie areas (movie_area.cpp) with a frame to show on a window, and the
// frames drawn into a copy of its surface (stretched, nearest pixel).
struct MovieAreaView {
    uint32_t id = 0;
    RECT rect;  // client coordinates
    int width = 0, height = 0;
    const std::vector<uint8_t>* bgr = nullptr;  // width * 3 a row, top-down
    uint64_t serial = 0;  // changes with every new frame or move
};
std::vector<MovieAreaView> MovieAreasOf(const Window* w);
void CompositeMovieAreas(const Window* w, Surface& s);
void ForgetAllMovieAreas();

}  // namespace core
}  // namespace platform
