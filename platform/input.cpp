// Keyboard and mouse input as Windows delivers it: key messages with their
// lParam bits and the Alt/F10 system-key rule, the synchronous and
// asynchronous key state, double clicks, the wheel, capture and dropped files.
#include <algorithm>
#include <cstdlib>
#include <map>

#include "platform/clock.h"
#include "platform/core.h"
#include "platform/cursor.h"
#include "platform/message.h"
#include "platform/window.h"

namespace platform {

namespace {

// The asynchronous table changes the moment input is queued and the synchronous one when
// NoteKeyTaken sees the message. In both, indexed by virtual key, bit 0x80 means held and bit 0x01
// toggled.
uint8_t g_async[256];
uint8_t g_sync[256];
// True while the latest fresh key press taken was Alt. Another fresh key or a mouse button press
// clears it; releases and auto-repeats leave it as it is.
bool g_altAlone = false;
Window* g_capture = nullptr;

// The last press that may still become a double click, with its point in the receiving window's
// client coordinates. The default button -1 matches no real button.
struct LastClick {
    Window* window = nullptr;
    int button = -1;
    uint32_t time = 0;
    POINT pt;
};
LastClick g_lastClick;

// Paths of each drop, kept under the id sent as WM_DROPFILES' wParam until DragFinish erases them.
// Ids start at 1.
std::map<WPARAM, std::vector<std::string>> g_drops;
WPARAM g_nextDrop = 1;

UINT Generic(UINT vk) {
    switch (vk) {
        case VK_LSHIFT:
        case VK_RSHIFT: return VK_SHIFT;
        case VK_LCONTROL:
        case VK_RCONTROL: return VK_CONTROL;
        case VK_LMENU:
        case VK_RMENU: return VK_MENU;
        default: return vk;
    }
}

bool Down(const uint8_t* state, UINT vk) { return (state[vk & 0xFF] & 0x80) != 0; }

// Keeps the generic key in step with its left and right keys: it stays down until both are up.
// With both Shifts held, releasing the left one clears VK_LSHIFT but VK_SHIFT remains down.
void SetDown(uint8_t* state, UINT vk, bool down) {
    UINT g = Generic(vk);
    if (g != vk) {
        state[vk] = down ? (state[vk] | 0x80) : (state[vk] & 0x7F);
        UINT l = g == VK_SHIFT ? VK_LSHIFT : g == VK_CONTROL ? VK_LCONTROL : VK_LMENU;
        // Relies on each right-hand key code being its left-hand code plus one.
        down = Down(state, l) || Down(state, l + 1);
    }
    if (down && !Down(state, g)) state[g] ^= 0x01;  // toggled on every fresh press
    state[g] = down ? (state[g] | 0x80) : (state[g] & 0x7F);
}

// Keys go to the focus window, else the active one, else the first top-level window; null when
// there is no window at all.
Window* KeyTarget() {
    if (HWND f = GetFocus()) return f;
    if (HWND a = GetActiveWindow()) return a;
    return core::FirstTopLevel();
}

WPARAM MouseKeys() {
    WPARAM k = 0;
    if (Down(g_async, VK_LBUTTON)) k |= MK_LBUTTON;
    if (Down(g_async, VK_RBUTTON)) k |= MK_RBUTTON;
    if (Down(g_async, VK_MBUTTON)) k |= MK_MBUTTON;
    if (Down(g_async, VK_SHIFT)) k |= MK_SHIFT;
    if (Down(g_async, VK_CONTROL)) k |= MK_CONTROL;
    return k;
}

// Where a mouse message at client (x, y) of w goes: the capture window when
// one is set, in its own client coordinates.
Window* Route(Window* w, int* x, int* y) {
    // The point goes through screen coordinates. With client origins at (100, 50) for w and (20,
    // 10) for the capture window, (5, 5) becomes (85, 45).
    POINT p{*x, *y};
    ClientToScreen(w, &p);
    core::SetCursorScreenPos(p.x, p.y);
    if (g_capture && IsWindow(g_capture) && g_capture != w) {
        ScreenToClient(g_capture, &p);
        *x = p.x;
        *y = p.y;
        return g_capture;
    }
    return w;
}

constexpr UINT kButtonVk[3] = {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON};
constexpr UINT kDownMsg[3] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};

}  // namespace

namespace core {

void QueueKey(UINT vk, bool down, uint8_t scan, bool extended) {
    vk &= 0xFF;
    UINT g = Generic(vk);
    // Read before SetDown overwrites it, since a key already down makes this press an auto-repeat.
    // Ctrl and Alt are read afterwards, so pressing Ctrl with Alt held already counts as Ctrl held
    // and gives a plain WM_KEYDOWN.
    bool wasDown = Down(g_async, vk);
    SetDown(g_async, vk, down);
    bool ctrl = Down(g_async, VK_CONTROL);
    bool alt = Down(g_async, VK_MENU);
    // Windows: Alt itself, F10, and any key while Alt is held are system
    // keys, unless Ctrl is held too.
    bool sys = (g == VK_MENU || g == VK_F10 || alt) && !ctrl;
    UINT message = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
    LPARAM lp = 1 | (static_cast<LPARAM>(scan) << 16);
    if (extended || vk == VK_RCONTROL || vk == VK_RMENU) lp |= KF_EXTENDED_BIT;
    if (sys && alt) lp |= KF_ALTDOWN_BIT;
    // The repeat bit tells the key's previous state, so a release carries it too. NoteKeyTaken
    // relies on it to flip the toggle once per press, however long the key is held.
    if (!down || wasDown) lp |= KF_REPEAT_BIT;
    if (!down) lp |= KF_UP_BIT;
    Window* target = KeyTarget();
    if (!target) {
        // Nobody will take the message, so the synchronous state follows at
        // once: a toggle flipped before the window exists (Caps Lock set off
        // at start-up) must read the same in both tables.
        NoteKeyTaken(MSG{nullptr, message, g, lp, 0, {}});
        return;
    }
    // The message carries the generic code in wParam; which side was pressed survives in the
    // asynchronous table and, for Ctrl and Alt, in the extended bit.
    QueueInput(MSG{target, message, g, lp, 0, {}});
}

void QueueMouseMove(Window* w, int x, int y) {
    if (!IsWindow(w)) return;
    Window* t = Route(w, &x, &y);
    QueueInput(MSG{t, WM_MOUSEMOVE, MouseKeys(), MAKELPARAM(x, y), 0, {}});
}

void QueueMouseButton(Window* w, int button, bool down, int x, int y) {
    if (!IsWindow(w) || button < 0 || button > 2) return;
    Window* t = Route(w, &x, &y);
    // The table is updated before MouseKeys is read, so a press reports its own button as held and
    // a release does not.
    SetDown(g_async, kButtonVk[button], down);
    // Each button's messages are consecutive: down, up at +1, double click at +2.
    UINT message = kDownMsg[button] + (down ? 0 : 1);
    if (down) {
        uint32_t now = timeGetTime();
        int half = GetSystemMetrics(SM_CXDOUBLECLK) / 2;
        // A double click needs the same window and button, a window class that asks for it, and a
        // second press strictly inside the time limit. If SM_CXDOUBLECLK were 4, half would be 2
        // and a press up to 2 pixels away on either axis would count.
        bool dbl = (t->classStyle & CS_DBLCLKS) && g_lastClick.window == t && g_lastClick.button == button &&
                   TimeDiff(g_lastClick.time, now) >= 0 &&
                   static_cast<uint32_t>(TimeDiff(g_lastClick.time, now)) < GetDoubleClickTime() &&
                   std::abs(x - g_lastClick.pt.x) <= half && std::abs(y - g_lastClick.pt.y) <= half;
        if (dbl) {
            message = kDownMsg[button] + 2;
            g_lastClick = LastClick{};  // a third click starts afresh
        } else {
            g_lastClick = LastClick{t, button, now, POINT{x, y}};
        }
    }
    QueueInput(MSG{t, message, MouseKeys(), MAKELPARAM(x, y), 0, {}});
}

void QueueWheel(Window* w, int delta, int x, int y) {
    if (!IsWindow(w)) return;
    POINT p{x, y};
    ClientToScreen(w, &p);
    core::SetCursorScreenPos(p.x, p.y);
    // The wheel follows the keyboard focus rather than the pointer or the capture; w is used when
    // nothing has the focus.
    Window* t = GetFocus() ? GetFocus() : w;
    // The wheel's lParam is in screen coordinates, unlike the other mouse messages.
    QueueInput(MSG{t, WM_MOUSEWHEEL, MAKEWPARAM(static_cast<int>(MouseKeys()), delta), MAKELPARAM(p.x, p.y), 0, {}});
}

void QueueMouseLeave(Window* w) {
    if (!IsWindow(w) || !w->trackLeave) return;
    // Tracking is good for one message: the window must call TrackMouseLeave again to hear of the
    // next leave.
    w->trackLeave = false;
    QueueInput(MSG{w, WM_MOUSELEAVE, 0, 0, 0, {}});
}

void QueueDrop(Window* w, std::vector<std::string> cp932Paths, int x, int y) {
    if (!IsWindow(w) || !w->acceptFiles || cp932Paths.empty()) return;
    WPARAM id = g_nextDrop++;
    g_drops[id] = std::move(cp932Paths);
    QueueInput(MSG{w, WM_DROPFILES, id, MAKELPARAM(x, y), 0, {}});
}

// Brings the synchronous table up to date with one message, so GetKeyState answers as of the
// message being handled even when later input is already queued.
void NoteKeyTaken(const MSG& m) {
    switch (m.message) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN: {
            UINT vk = static_cast<UINT>(m.wParam) & 0xFF;
            if (!(m.lParam & KF_REPEAT_BIT)) {
                g_sync[vk] ^= 0x01;
                g_altAlone = vk == VK_MENU;
            }
            g_sync[vk] |= 0x80;
            break;
        }
        case WM_KEYUP:
        // Clears the held bit and keeps the toggle bit, so Caps Lock stays on after its key is
        // released.
        case WM_SYSKEYUP: g_sync[static_cast<UINT>(m.wParam) & 0xFF] &= 0x7F; break;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: g_sync[VK_LBUTTON] |= 0x80; g_altAlone = false; break;
        case WM_RBUTTONDOWN:
        case WM_RBUTTONDBLCLK: g_sync[VK_RBUTTON] |= 0x80; g_altAlone = false; break;
        case WM_MBUTTONDOWN:
        case WM_MBUTTONDBLCLK: g_sync[VK_MBUTTON] |= 0x80; g_altAlone = false; break;
        case WM_LBUTTONUP: g_sync[VK_LBUTTON] &= 0x7F; break;
        case WM_RBUTTONUP: g_sync[VK_RBUTTON] &= 0x7F; break;
        case WM_MBUTTONUP: g_sync[VK_MBUTTON] &= 0x7F; break;
        default: break;
    }
}

bool AltPressedAlone() { return g_altAlone; }

// Sets the toggle in both tables without queueing a message; the held bits are kept.
void SetKeyToggled(UINT vk, bool on) {
    vk &= 0xFF;
    g_async[vk] = static_cast<uint8_t>((g_async[vk] & 0x80) | (on ? 1 : 0));
    g_sync[vk] = static_cast<uint8_t>((g_sync[vk] & 0x80) | (on ? 1 : 0));
}

void ResetInputState() {
    std::fill(std::begin(g_async), std::end(g_async), 0);
    std::fill(std::begin(g_sync), std::end(g_sync), 0);
    g_altAlone = false;
    g_capture = nullptr;
    g_lastClick = LastClick{};
    g_drops.clear();
    g_nextDrop = 1;
}

}  // namespace core

// Held makes the result negative and toggled sets bit 0: a state of 0x81 gives 0x8001.
int16_t GetKeyState(int vk) {
    uint8_t s = g_sync[vk & 0xFF];
    return static_cast<int16_t>(((s & 0x80) ? 0x8000 : 0) | (s & 0x01));
}

// Reports the held bit alone, including presses whose messages are still queued.
int16_t GetAsyncKeyState(int vk) {
    uint8_t s = g_async[vk & 0xFF];
    return static_cast<int16_t>((s & 0x80) ? 0x8000 : 0);
}

void keybd_event(uint8_t vk, uint8_t scan, DWORD flags, uintptr_t) {
    core::QueueKey(vk, !(flags & KEYEVENTF_KEYUP), scan, (flags & KEYEVENTF_EXTENDEDKEY) != 0);
}

// A null or dead window releases the capture. The previous value is returned unchecked, whereas
// GetCapture answers null for a window that has been destroyed.
HWND SetCapture(HWND hwnd) {
    Window* old = g_capture;
    g_capture = IsWindow(hwnd) ? hwnd : nullptr;
    if (auto fn = core::CurrentBackend().captureMouse) fn(g_capture != nullptr);
    return old;
}

bool ReleaseCapture() {
    g_capture = nullptr;
    if (auto fn = core::CurrentBackend().captureMouse) fn(false);
    return true;
}

HWND GetCapture() { return IsWindow(g_capture) ? g_capture : nullptr; }

bool TrackMouseLeave(HWND hwnd) {
    if (!IsWindow(hwnd)) return false;
    hwnd->trackLeave = true;
    return true;
}

UINT DragQueryFileCount(HDROP drop) {
    auto it = g_drops.find(drop);
    return it == g_drops.end() ? 0 : static_cast<UINT>(it->second.size());
}

std::string DragQueryFile(HDROP drop, UINT index) {
    auto it = g_drops.find(drop);
    if (it == g_drops.end() || index >= it->second.size()) return {};
    return it->second[index];
}

// Frees the paths, so they must be read first; afterwards the handle counts 0 files and yields
// empty names. An unknown handle is ignored.
void DragFinish(HDROP drop) { g_drops.erase(drop); }

}  // namespace platform
