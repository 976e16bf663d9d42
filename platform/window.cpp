// Window records: classes, creation and destruction, title, rectangles, show
// state, z-order and focus.
#include "platform/window.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "platform/core.h"
#include "platform/cursor_file.h"
#include "platform/display.h"
#include "platform/message.h"
#include "platform/paint.h"
#include "platform/sjis.h"

namespace platform {

namespace {

// The transparent comparator std::less<> lets CreateWindowEx look a class up by string_view
// without building a std::string first.
std::map<std::string, WNDCLASS, std::less<>> g_classes;
// Owns the window records in creation order. An HWND is the raw pointer to a record, so records
// sit behind unique_ptr and keep their address when the vector grows or shifts.
std::vector<std::unique_ptr<Window>> g_windows;
// Non-owning, like g_focus below. DestroyWindow and ForgetAllWindows must reset both pointers, or
// they would point at freed records.
Window* g_active = nullptr;
Window* g_focus = nullptr;

// Frame metrics of the pretend non-client area (a classic theme).
int g_captionHeight = 23;
int g_frame = 3;
// Used for windows with WS_THICKFRAME. SetCaptionMetrics keeps it one pixel wider than g_frame, as
// the starting values 4 and 3 already are.
int g_sizingFrame = 4;
int g_menuHeight = 19;

// Border width on one side. WS_THICKFRAME is tested first, so a sizable window with a caption gets
// the sizing frame, not the plain one.
int FrameFor(DWORD style) {
    if (style & WS_THICKFRAME) return g_sizingFrame;
    if (style & (WS_CAPTION | WS_BORDER)) return g_frame;
    return 0;
}

// Turns a handle into a record, or null when it is dead or null. It compares addresses and never
// dereferences hwnd, so a stale handle can be passed in. SendMessage can run code that destroys
// the window, which is why callers ask again before they touch the record after a message.
Window* Live(HWND hwnd) {
    for (auto& w : g_windows)
        if (w.get() == hwnd) return w.get();
    return nullptr;
}

// Tells the backend that a record differs from what it last saw. The callback is optional, so
// without one this does nothing.
void Changed(Window* w) {
    if (auto fn = core::CurrentBackend().windowChanged) fn(w);
}

// Client size from the outer rectangle, the style and the menu band.
void ClientFromOuter(Window* w) {
    RECT frame{0, 0, 0, 0};
    // Growing an empty rectangle leaves just the border sizes. With the starting metrics, a
    // captioned, non-sizable window with a menu gives left -3, top -45, right 3, bottom 3, so a
    // 200 x 100 outer rectangle leaves a client area of 194 x 52.
    AdjustWindowRectEx(&frame, w->style, w->hasMenu, w->exStyle);
    int cw = std::max(0, w->outer.Width() - frame.Width());
    int ch = std::max(0, w->outer.Height() - frame.Height());
    // A plain move keeps the client size and so leaves the surface alone.
    if (cw != w->clientWidth || ch != w->clientHeight) core::ResizeSurface(w, cw, ch);
}

// Packs the client size for the lParam of WM_SIZE, width in the low word and height in the high
// word. A minimised window reports 0 x 0 although its record still holds the earlier size.
LPARAM ClientSizeParam(const Window* w) {
    if (w->minimized) return 0;
    return MAKELPARAM(w->clientWidth, w->clientHeight);
}

}  // namespace

namespace core {

const std::vector<std::unique_ptr<Window>>& Windows() { return g_windows; }

Window* FirstTopLevel() {
    for (auto& w : g_windows)
        if (!w->parent) return w.get();
    return nullptr;
}

void ForgetAllWindows() {
    // The backend hears of each window while its record still exists; the records are freed
    // afterwards. No WM_DESTROY is sent on this path, unlike in DestroyWindow.
    for (auto& w : g_windows)
        if (auto fn = CurrentBackend().windowDestroyed) fn(w.get());
    g_windows.clear();
    g_classes.clear();
    g_active = g_focus = nullptr;
}

// Derives the client area's place on the screen from the outer rectangle. The frame's left and top
// are negative, so subtracting them moves inwards: a captioned, non-sizable window at (32, 32)
// without a menu has its client origin at (35, 58) with the starting metrics.
RECT ClientScreenRect(const Window* w) {
    RECT frame{0, 0, 0, 0};
    AdjustWindowRectEx(&frame, w->style, w->hasMenu, w->exStyle);
    RECT r;
    r.left = w->outer.left - frame.left;
    r.top = w->outer.top - frame.top;
    r.right = r.left + w->clientWidth;
    r.bottom = r.top + w->clientHeight;
    return r;
}

// Replaces the metrics for later calculations. The client size of an existing window is not
// recomputed here; that waits for its next pass through ClientFromOuter.
void SetCaptionMetrics(int caption, int frame, int menu) {
    g_captionHeight = caption;
    g_frame = frame;
    g_sizingFrame = frame + 1;
    g_menuHeight = menu;
}

// Brings a record in line with a placement made outside SetWindowPos, and also serves ShowWindow
// for changes of state. The order is: let the window adjust the wish, store the result, inform the
// backend if it differs, then send WM_WINDOWPOSCHANGED.
void NoteUserPlacement(Window* w, const RECT& wanted, bool minimized, bool maximized) {
    if (!Live(w)) return;
    RECT outer = wanted;
    bool corrected = false;
    // The window is consulted just for normal-to-normal changes. Entering or leaving the minimised
    // or maximised state takes the rectangle as given.
    if (!minimized && !maximized && !w->minimized && !w->maximized) {
        // A move or a drag of the frame: the window may limit or veto the
        // size first, as Windows lets it (minimum tracking size, forced
        // sizes); the backend then follows what the window decided.
        if (outer.Width() != w->outer.Width() || outer.Height() != w->outer.Height()) {
            // Starts zeroed, so fields that stay zero set no limit: the minimum has no effect on a
            // positive size and a maximum of 0 is skipped below.
            MINMAXINFO mmi{};
            SendMessage(w, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
            if (!Live(w)) return;
            // The maximum is applied after the minimum and so wins if the two conflict. The
            // top-left corner stays put: a wish 100 wide with a minimum of 320 becomes left to
            // left + 320.
            int cx = std::max(outer.Width(), static_cast<int>(mmi.ptMinTrackSize.x));
            int cy = std::max(outer.Height(), static_cast<int>(mmi.ptMinTrackSize.y));
            if (mmi.ptMaxTrackSize.x > 0) cx = std::min(cx, static_cast<int>(mmi.ptMaxTrackSize.x));
            if (mmi.ptMaxTrackSize.y > 0) cy = std::min(cy, static_cast<int>(mmi.ptMaxTrackSize.y));
            outer.right = outer.left + cx;
            outer.bottom = outer.top + cy;
        }
        WINDOWPOS changing{w, nullptr, outer.left, outer.top, outer.Width(), outer.Height(), SWP_NOZORDER};
        SendMessage(w, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&changing));
        if (!Live(w)) return;
        // The handler may have edited the position or set SWP_NOMOVE, which brings back the old
        // corner. This step fixes the corner and the next one the size, measured from that corner.
        if (!(changing.flags & SWP_NOMOVE)) outer = RECT{changing.x, changing.y, changing.x + outer.Width(), changing.y + outer.Height()};
        else outer = RECT{w->outer.left, w->outer.top, w->outer.left + outer.Width(), w->outer.top + outer.Height()};
        if (!(changing.flags & SWP_NOSIZE))
            outer = RECT{outer.left, outer.top, outer.left + std::max(0, changing.cx), outer.top + std::max(0, changing.cy)};
        else
            outer = RECT{outer.left, outer.top, outer.left + w->outer.Width(), outer.top + w->outer.Height()};
        // The backend needs telling only if the window chose something other than the rectangle
        // that was passed in.
        corrected = !(outer == wanted);
    }
    bool moved = outer.left != w->outer.left || outer.top != w->outer.top;
    // A change of state counts as a size change even when the rectangle is the same, so the window
    // is told and repainted.
    bool sized = outer.Width() != w->outer.Width() || outer.Height() != w->outer.Height() ||
                 minimized != w->minimized || maximized != w->maximized;
    // Must run before w->outer and the flags are overwritten. It saves the rectangle on leaving
    // the normal state; going from maximised to minimised keeps the one saved earlier.
    if (!w->minimized && !w->maximized && (minimized || maximized)) w->normalOuter = w->outer;
    w->minimized = minimized;
    w->maximized = maximized;
    w->outer = outer;
    // A minimised window keeps its last client size and surface, so coming back at the same size
    // needs no resize.
    if (!minimized) ClientFromOuter(w);
    if (!minimized && !maximized) w->normalOuter = outer;
    if (corrected) Changed(w);
    WINDOWPOS pos{w, nullptr, outer.left, outer.top, outer.Width(), outer.Height(), 0};
    if (!moved) pos.flags |= SWP_NOMOVE;
    if (!sized) pos.flags |= SWP_NOSIZE;
    SendMessage(w, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
    if (sized && !minimized) InvalidateRect(w, nullptr, false);
}

// Moves the active state to or from a window and sends the messages that go with it. It is reached
// from ShowWindow and SetForegroundWindow as well as from outside.
void NoteActivation(Window* w, bool active) {
    if (!Live(w)) return;
    if (active) {
        // Stops repeated notices from sending the messages again. A window that is active but
        // lacks the focus still goes through, and so gets the focus back.
        if (g_active == w && g_focus == w) return;
        Window* old = g_active;
        // Set before the messages, so a handler that calls GetActiveWindow already sees the new
        // window.
        g_active = w;
        SendMessage(w, WM_ACTIVATEAPP, 1, 0);
        SendMessage(w, WM_NCACTIVATE, 1, 0);
        SendMessage(w, WM_ACTIVATE, MAKEWPARAM(static_cast<int>(WA_ACTIVE), w->minimized ? 1 : 0),
                    reinterpret_cast<LPARAM>(old));
        if (!w->minimized) SetFocus(w);
    } else {
        // A late notice for a window that has already lost its active state to another must not
        // clear the newer one.
        if (g_active != w) return;
        SendMessage(w, WM_NCACTIVATE, 0, 0);
        SendMessage(w, WM_ACTIVATE, MAKEWPARAM(static_cast<int>(WA_INACTIVE), w->minimized ? 1 : 0), 0);
        SendMessage(w, WM_ACTIVATEAPP, 0, 0);
        g_active = nullptr;
        if (g_focus) {
            Window* f = g_focus;
            // Cleared before WM_KILLFOCUS is sent, so GetFocus returns null inside the handler.
            // The zero wParam says that no window takes the focus over.
            g_focus = nullptr;
            SendMessage(f, WM_KILLFOCUS, 0, 0);
        }
    }
}

}  // namespace core

bool RegisterClass(const WNDCLASS& cls) {
    if (!cls.lpfnWndProc || cls.className.empty()) return false;
    // emplace leaves an existing entry untouched and reports false, so a second registration
    // cannot replace the first.
    return g_classes.emplace(cls.className, cls).second;
}

HWND CreateWindowEx(DWORD exStyle, std::string_view className, std::string_view title, DWORD style, int x, int y,
                    int width, int height, HWND parent, bool hasMenu) {
    auto it = g_classes.find(className);
    if (it == g_classes.end()) return nullptr;
    if (parent && !Live(parent)) return nullptr;
    auto owned = std::make_unique<Window>();
    Window* w = owned.get();
    // The class values are copied into the record, so the window does not depend on the g_classes
    // entry afterwards.
    w->className = it->second.className;
    w->classStyle = it->second.style;
    w->proc = it->second.lpfnWndProc;
    w->backgroundBrush = it->second.backgroundBrush;
    // Visibility and topmost live in their own fields, and GetWindowStyle and GetWindowExStyle
    // merge the bits back in. The window starts hidden whatever the caller asked for.
    w->style = style & ~WS_VISIBLE;
    w->exStyle = exStyle & ~WS_EX_TOPMOST;
    w->topmost = (exStyle & WS_EX_TOPMOST) != 0;
    w->acceptFiles = (exStyle & WS_EX_ACCEPTFILES) != 0;
    w->title = std::string(title);
    w->parent = parent;
    // Child windows never get a menu band; SetMenuBand refuses them too.
    w->hasMenu = hasMenu && !parent;
    // A default x makes y default as well, whatever y holds. For a top-level window the resulting
    // (0, 0) then becomes (32, 32), and so does an explicit (0, 0).
    if (x == CW_USEDEFAULT) x = 0, y = 0;
    if (width == CW_USEDEFAULT) width = 0, height = 0;
    if (!parent && x == 0 && y == 0) {
        // A default position that a real desktop would also give: a little
        // in from the top-left corner.
        x = 32;
        y = 32;
    }
    w->outer = RECT{x, y, x + std::max(0, width), y + std::max(0, height)};
    w->normalOuter = w->outer;
    // The record must be in the list before the backend or the window procedure sees the handle,
    // because the calls they may make look it up with Live.
    g_windows.push_back(std::move(owned));
    ClientFromOuter(w);
    if (auto fn = core::CurrentBackend().windowCreated) fn(w);
    // A result of -1 from WM_CREATE refuses the creation. The record is then torn down the normal
    // way, so the window also receives WM_DESTROY.
    if (SendMessage(w, WM_CREATE, 0, 0) == -1) {
        DestroyWindow(w);
        return nullptr;
    }
    // Showing comes after WM_CREATE and goes through ShowWindow, which sends WM_SHOWWINDOW and
    // activates a top-level window.
    if (style & WS_VISIBLE) ShowWindow(w, SW_SHOW);
    return w;
}

bool DestroyWindow(HWND hwnd) {
    Window* w = Live(hwnd);
    if (!w) return false;
    // Children first, as Windows does.
    for (bool again = true; again;) {
        // Destroying a child erases it, and its own children, from g_windows, which invalidates
        // the running iterator. The scan therefore starts afresh after each child and ends with a
        // pass that finds none.
        again = false;
        for (auto& c : g_windows)
            if (c->parent == w) {
                DestroyWindow(c.get());
                again = true;
                break;
            }
    }
    // Active state, focus and capture are dropped before WM_DESTROY, so the handler no longer sees
    // this window as their holder. No WM_KILLFOCUS is sent here.
    if (g_active == w) g_active = nullptr;
    if (g_focus == w) g_focus = nullptr;
    if (GetCapture() == w) ReleaseCapture();
    // The record is still live during this message, so the handler can read the title, rectangles
    // and the rest.
    SendMessage(w, WM_DESTROY, 0, 0);
    core::ForgetWindowMessages(w);
    if (auto fn = core::CurrentBackend().windowDestroyed) fn(w);
    // Searched for only now, since a WM_DESTROY handler may create or destroy windows and shift
    // the positions in the vector.
    auto it = std::find_if(g_windows.begin(), g_windows.end(), [&](auto& p) { return p.get() == w; });
    if (it != g_windows.end()) g_windows.erase(it);
    return true;
}

bool IsWindow(HWND hwnd) { return hwnd && Live(hwnd); }

HWND GetParent(HWND hwnd) {
    Window* w = Live(hwnd);
    return w ? w->parent : nullptr;
}

bool SetWindowText(HWND hwnd, std::string_view text) {
    Window* w = Live(hwnd);
    if (!w) return false;
    // The title is stored directly; no WM_SETTEXT goes to the window procedure.
    w->title = std::string(text);
    Changed(w);
    return true;
}

std::string GetWindowText(HWND hwnd) {
    Window* w = Live(hwnd);
    return w ? w->title : std::string();
}

bool GetWindowRect(HWND hwnd, RECT* rect) {
    Window* w = Live(hwnd);
    if (!w || !rect) return false;
    *rect = w->outer;
    return true;
}

bool GetClientRect(HWND hwnd, RECT* rect) {
    Window* w = Live(hwnd);
    if (!w || !rect) return false;
    // A minimised window has no client area, as in Windows.
    *rect = w->minimized ? RECT{} : RECT{0, 0, w->clientWidth, w->clientHeight};
    return true;
}

bool ClientToScreen(HWND hwnd, POINT* pt) {
    Window* w = Live(hwnd);
    if (!w || !pt) return false;
    RECT c = core::ClientScreenRect(w);
    // With a client origin of (35, 58), the client point (10, 10) becomes (45, 68). ScreenToClient
    // is the exact reverse.
    pt->x += c.left;
    pt->y += c.top;
    return true;
}

bool ScreenToClient(HWND hwnd, POINT* pt) {
    Window* w = Live(hwnd);
    if (!w || !pt) return false;
    RECT c = core::ClientScreenRect(w);
    pt->x -= c.left;
    pt->y -= c.top;
    return true;
}

// Grows the rectangle outwards in place. The extended style is accepted but has no influence on
// the result.
bool AdjustWindowRectEx(RECT* rect, DWORD style, bool hasMenu, DWORD) {
    if (!rect) return false;
    // Child windows have no frame here, so their client and outer rectangles have the same size.
    if (style & WS_CHILD) return true;
    int frame = FrameFor(style);
    rect->left -= frame;
    rect->right += frame;
    rect->top -= frame;
    rect->bottom += frame;
    // WS_CAPTION is made of two bits, one of them WS_BORDER. Comparing with the whole mask keeps a
    // window with just a border from getting a caption's height.
    if ((style & WS_CAPTION) == WS_CAPTION) rect->top -= g_captionHeight;
    if (hasMenu) rect->top -= g_menuHeight;
    return true;
}

bool AdjustWindowRect(RECT* rect, DWORD style, bool hasMenu) { return AdjustWindowRectEx(rect, style, hasMenu, 0); }

DWORD GetWindowStyle(HWND hwnd) {
    Window* w = Live(hwnd);
    if (!w) return 0;
    DWORD s = w->style;
    if (w->visible) s |= WS_VISIBLE;
    if (w->minimized) s |= WS_MINIMIZE;
    if (w->maximized) s |= WS_MAXIMIZE;
    return s;
}

DWORD GetWindowExStyle(HWND hwnd) {
    Window* w = Live(hwnd);
    if (!w) return 0;
    return w->exStyle | (w->topmost ? WS_EX_TOPMOST : 0) | (w->acceptFiles ? WS_EX_ACCEPTFILES : 0);
}

bool HasMenuBand(HWND hwnd) {
    Window* w = Live(hwnd);
    return w && w->hasMenu;
}

void ShowMenuOverPicture(HWND hwnd, bool shown) {
    Window* w = Live(hwnd);
    if (!w || w->menuOverPicture == shown) return;
    w->menuOverPicture = shown;
    if (auto fn = core::CurrentBackend().windowChanged) fn(w);
}

bool IsMenuOverPicture(HWND hwnd) {
    Window* w = Live(hwnd);
    return w && w->menuOverPicture;
}

void SetMenuBand(HWND hwnd, bool present) {
    Window* w = Live(hwnd);
    if (!w || w->parent || w->hasMenu == present) return;
    // Windows keeps the outer rectangle and gives the client area the
    // difference (SetMenu / DrawMenuBar).
    w->hasMenu = present;
    // With a band of 19 pixels, a client height of 100 becomes 81 when the menu appears and
    // returns to 100 when it goes.
    ClientFromOuter(w);
    Changed(w);
    // Sent directly because the outer rectangle has not changed, so nothing here goes through
    // SetWindowPos and its messages.
    SendMessage(w, WM_SIZE, SIZE_RESTORED, ClientSizeParam(w));
    InvalidateRect(w, nullptr, false);
}

void SetStatusStripHeight(HWND hwnd, int height) {
    Window* w = Live(hwnd);
    if (!w) return;
    // Negative heights count as none. The client size stays as it is and no WM_SIZE is sent; the
    // strip is left to the backend and the presentation.
    w->statusStrip = std::max(0, height);
    Changed(w);
}

void SetStatusStripText(HWND hwnd, std::string_view text) {
    Window* w = Live(hwnd);
    if (!w) return;
    w->statusText = std::string(text);
    Changed(w);
}

std::string GetStatusStripText(HWND hwnd) {
    Window* w = Live(hwnd);
    return w ? w->statusText : std::string();
}

int GetStatusStripHeight(HWND hwnd) {
    Window* w = Live(hwnd);
    return w ? w->statusStrip : 0;
}

bool SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    Window* w = Live(hwnd);
    if (!w) return false;
    WINDOWPOS pos{w, insertAfter, x, y, cx, cy, flags};
    // Puts the current values in place of ignored arguments, so the WM_WINDOWPOSCHANGING handler
    // sees real numbers.
    if (flags & SWP_NOMOVE) pos.x = w->outer.left, pos.y = w->outer.top;
    if (flags & SWP_NOSIZE) pos.cx = w->outer.Width(), pos.cy = w->outer.Height();
    SendMessage(w, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
    // The handler may have edited pos as well as destroyed the window. From here on the code reads
    // pos and pos.flags, not the original arguments.
    if (!Live(w)) return false;
    bool changed = false;
    if (!(pos.flags & SWP_NOZORDER)) {
        // Of the insert-after values, these two are the ones acted on; another handle leaves the
        // record's order alone.
        if (pos.hwndInsertAfter == HWND_TOPMOST && !w->topmost) w->topmost = changed = true;
        if (pos.hwndInsertAfter == HWND_NOTOPMOST && w->topmost) w->topmost = false, changed = true;
    }
    RECT outer = w->outer;
    if (!(pos.flags & SWP_NOMOVE)) outer = RECT{pos.x, pos.y, pos.x + outer.Width(), pos.y + outer.Height()};
    if (!(pos.flags & SWP_NOSIZE))
        outer = RECT{outer.left, outer.top, outer.left + std::max(0, pos.cx), outer.top + std::max(0, pos.cy)};
    // Remembered before ClientFromOuter runs, so the end of the function can tell whether the
    // client area needs repainting.
    int oldW = w->clientWidth, oldH = w->clientHeight;
    if (!(outer == w->outer)) changed = true;
    if (w->minimized || w->maximized) {
        // Moving a minimised or maximised window changes where it comes back to.
        w->normalOuter = outer;
    } else {
        w->outer = outer;
        w->normalOuter = outer;
        ClientFromOuter(w);
    }
    // Shows the window without WM_SHOWWINDOW and without activating it, unlike ShowWindow.
    if (pos.flags & SWP_SHOWWINDOW && !w->visible) w->visible = changed = true;
    if (pos.flags & SWP_HIDEWINDOW && w->visible) w->visible = false, changed = true;
    if (changed) Changed(w);
    SendMessage(w, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
    // Live comes first in the condition because WM_WINDOWPOSCHANGED may have destroyed the window,
    // and the later terms read the record.
    if (Live(w) && !(pos.flags & SWP_NOREDRAW) && (oldW != w->clientWidth || oldH != w->clientHeight))
        InvalidateRect(w, nullptr, false);
    return true;
}

bool MoveWindow(HWND hwnd, int x, int y, int width, int height, bool repaint) {
    return SetWindowPos(hwnd, nullptr, x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0u : SWP_NOREDRAW));
}

// Works out the target state from the command, then applies it in steps: visibility, placement,
// activation. The window may vanish during the messages of the first two, hence the checks between
// them.
bool ShowWindow(HWND hwnd, int command) {
    Window* w = Live(hwnd);
    if (!w) return false;
    bool wasVisible = w->visible;
    // Starts from the current state, so a command that leaves a flag alone keeps it. SW_SHOW on a
    // minimised window, for instance, leaves it minimised.
    bool minimized = w->minimized, maximized = w->maximized, visible = true;
    bool activate = true;
    switch (command) {
        case SW_HIDE: visible = false; activate = false; break;
        case SW_SHOWMINIMIZED:
        case SW_MINIMIZE:
        case SW_SHOWMINNOACTIVE: minimized = true; activate = command == SW_SHOWMINIMIZED; break;
        case SW_SHOWMAXIMIZED: minimized = false; maximized = true; break;
        case SW_RESTORE:
        case SW_SHOWNORMAL:
        case SW_SHOWDEFAULT:
            // A window minimised from the maximised state has both flags set. The first SW_RESTORE
            // brings it back maximised, and a second one makes it normal.
            if (minimized && maximized && command == SW_RESTORE) minimized = false;
            else minimized = maximized = false;
            break;
        case SW_SHOWNOACTIVATE:
        case SW_SHOWNA: activate = false; break;
        default: break;  // SW_SHOW
    }
    if (visible != w->visible) {
        w->visible = visible;
        SendMessage(w, WM_SHOWWINDOW, visible ? 1 : 0, 0);
        if (!Live(w)) return wasVisible;
        Changed(w);
        if (visible) InvalidateRect(w, nullptr, true);
    }
    if (minimized != w->minimized || maximized != w->maximized) {
        RECT outer = w->normalOuter;
        if (maximized && !minimized) {
            int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
            int f = FrameFor(w->style);
            // The borders hang off the screen on each side. On a 1920 x 1080 screen with a sizing
            // frame of 4, this gives (-4, -4) to (1924, 1084).
            outer = RECT{-f, -f, sw + f, sh + f};
        }
        // Minimising passes the present rectangle, so w->outer stays unchanged meanwhile. The
        // state differs here, so the window is not asked for limits and NoteUserPlacement does not
        // inform the backend; the Changed call below does.
        core::NoteUserPlacement(w, minimized ? w->outer : outer, minimized, maximized);
        if (!Live(w)) return wasVisible;
        Changed(w);
    }
    // Also runs when nothing else changed, so SW_SHOW on a visible top-level window brings the
    // active state to it.
    if (visible && activate && !w->parent && !w->minimized) core::NoteActivation(w, true);
    if (command == SW_MINIMIZE && w->minimized && g_active == w) core::NoteActivation(w, false);
    return wasVisible;
}

bool IsWindowVisible(HWND hwnd) {
    Window* w = Live(hwnd);
    return w && w->visible;
}
bool IsIconic(HWND hwnd) {
    Window* w = Live(hwnd);
    return w && w->minimized;
}
bool IsZoomed(HWND hwnd) {
    Window* w = Live(hwnd);
    // Both flags can be set at once, and a minimised window then counts as iconic, not zoomed.
    return w && w->maximized && !w->minimized;
}
bool IsTopmost(HWND hwnd) {
    Window* w = Live(hwnd);
    return w && w->topmost;
}

bool UpdateWindow(HWND hwnd) {
    Window* w = Live(hwnd);
    if (!w) return false;
    // Paints at once by sending WM_PAINT directly, and only if an update is pending on a window
    // that can be seen.
    if (w->updatePending && w->visible && !w->minimized) SendMessage(w, WM_PAINT, 0, 0);
    return true;
}

HWND SetFocus(HWND hwnd) {
    Window* old = g_focus;
    Window* w = hwnd ? Live(hwnd) : nullptr;
    // A dead handle leaves the focus where it is, whereas null deliberately takes it away from the
    // current holder.
    if (hwnd && !w) return nullptr;
    if (w == old) return old;
    g_focus = w;
    if (old) SendMessage(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(w), 0);
    // The WM_KILLFOCUS handler may move the focus again or destroy w, and DestroyWindow clears
    // g_focus. In either case this test fails and no outdated WM_SETFOCUS goes out.
    if (w && g_focus == w) SendMessage(w, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    return old;
}

HWND GetFocus() { return g_focus; }
HWND GetActiveWindow() { return g_active; }
// Foreground and active window are the same pointer here.
HWND GetForegroundWindow() { return g_active; }

bool SetForegroundWindow(HWND hwnd) {
    Window* w = Live(hwnd);
    if (!w) return false;
    while (w->parent) w = w->parent;
    // A child handle stands for its top-level ancestor, since activation belongs to top-level
    // windows.
    core::NoteActivation(w, true);
    return true;
}

bool EnableWindow(HWND hwnd, bool enable) {
    Window* w = Live(hwnd);
    if (!w) return false;
    // The return value is the earlier disabled state, not success: true means the window was
    // disabled before the call. WM_ENABLE goes out only on a real change.
    bool wasDisabled = !w->enabled;
    if (w->enabled != enable) {
        w->enabled = enable;
        SendMessage(w, WM_ENABLE, enable ? 1 : 0, 0);
    }
    return wasDisabled;
}

bool IsWindowEnabled(HWND hwnd) {
    Window* w = Live(hwnd);
    return w && w->enabled;
}

void DragAcceptFiles(HWND hwnd, bool accept) {
    if (Window* w = Live(hwnd)) w->acceptFiles = accept;
}

bool SetWindowIconFromFile(HWND hwnd, const std::string& path) {
    Window* w = Live(hwnd);
    if (!w) return false;
    std::vector<uint8_t> bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t buf[4096];
        size_t n;
        // Reading stops once the buffer holds 4 MiB (1 << 22 bytes), which bounds the memory a
        // huge file can take.
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && bytes.size() < (1u << 22))
            bytes.insert(bytes.end(), buf, buf + n);
        std::fclose(f);
    }
    // A file that could not be opened leaves bytes empty, so the decoder's result decides both
    // cases.
    auto img = DecodeCursorFile(bytes);
    if (!img) return false;
    // Without a backend hook the call still returns true, because the result speaks of the
    // decoding.
    if (auto fn = core::CurrentBackend().setIcon) fn(w, img->argb.data(), img->width, img->height);
    return true;
}

HWND FindWindowByTitle(std::string_view title) {
    for (auto& w : g_windows)
        if (!w->parent && EqualNoCase(w->title, title)) return w.get();
    return nullptr;
}

int GetSystemMetrics(int index) {
    // The size used without a backend. The backend's display overrides it, and a changed display
    // mode overrides both, so ShowWindow maximises to the changed mode's size.
    int sw = 1920, sh = 1080;
    if (auto fn = core::CurrentBackend().screenSize) fn(&sw, &sh);
    // A changed display mode is the screen's size while it is in place.
    if (auto changed = ChangedDisplaySize()) sw = changed->first, sh = changed->second;
    switch (index) {
        case SM_CXSCREEN:
        case SM_CXVIRTUALSCREEN: return sw;
        case SM_CYSCREEN:
        case SM_CYVIRTUALSCREEN: return sh;
        case SM_XVIRTUALSCREEN:
        case SM_YVIRTUALSCREEN: return 0;
        case SM_CYCAPTION: return g_captionHeight;
        case SM_CXFRAME:
        case SM_CYFRAME: return g_sizingFrame;
        case SM_CYMENU: return g_menuHeight;
        case SM_CXDOUBLECLK:
        case SM_CYDOUBLECLK: return 4;
        // An index not listed here gives 0, so a caller cannot tell it from a real zero such as
        // SM_XVIRTUALSCREEN.
        default: return 0;
    }
}

UINT GetDoubleClickTime() { return 500; }

}  // namespace platform
