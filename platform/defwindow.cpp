// The default window procedure: what Windows does with a message that the
// program's own procedure leaves alone.
#include <algorithm>

#include "platform/core.h"
#include "platform/menu.h"
#include "platform/message.h"
#include "platform/paint.h"
#include "platform/window.h"

namespace platform {

namespace {

// Alt or F10 alone highlights the bar; Alt with a mnemonic opens that entry
// (a mnemonic no entry has does nothing).
void KeyMenu(HWND hwnd, LPARAM key) {
    HMENU menu = GetMenu(hwnd);
    const std::vector<TMenuItem>* bar = GetMenuItems(menu);
    if (!bar || bar->empty()) return;
    if (key == 0) {
        TrackMenuBar(hwnd, 0, false);
        return;
    }
    for (size_t i = 0; i < bar->size(); ++i)
        if (MenuMnemonic((*bar)[i].text) == static_cast<char>(key)) {
            if ((*bar)[i].popup) {
                TrackMenuBar(hwnd, static_cast<int>(i), true);
                return;
            }
            ChooseBarItem(hwnd, static_cast<int>(i));
            return;
        }
}

}  // namespace

LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!IsWindow(hwnd)) return 0;
    switch (message) {
        case WM_CLOSE:
            DestroyWindow(hwnd);
            return 0;
        case WM_SYSKEYDOWN:
            // Alt+F4 asks the window to close; it never quits by itself.
            if (wParam == VK_F4 && (lParam & KF_ALTDOWN_BIT) && !(lParam & KF_REPEAT_BIT))
                SendMessage(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
            // Alt with a letter or digit opens the bar entry of that mnemonic.
            else if ((lParam & KF_ALTDOWN_BIT) && !(lParam & KF_REPEAT_BIT) && GetMenu(hwnd) &&
                     ((wParam >= 'A' && wParam <= 'Z') || (wParam >= '0' && wParam <= '9')))
                SendMessage(hwnd, WM_SYSCOMMAND, SC_KEYMENU, static_cast<LPARAM>(wParam));
            return 0;
        case WM_SYSKEYUP:
            // Alt pressed and released alone, or F10, enters the menu bar.
            if ((wParam == VK_MENU && core::AltPressedAlone()) || wParam == VK_F10)
                SendMessage(hwnd, WM_SYSCOMMAND, SC_KEYMENU, 0);
            return 0;
        case WM_SYSCOMMAND:
            switch (wParam & 0xFFF0) {
                case SC_CLOSE: SendMessage(hwnd, WM_CLOSE, 0, 0); break;
                case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); break;
                case SC_MAXIMIZE: ShowWindow(hwnd, SW_SHOWMAXIMIZED); break;
                case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); break;
                case SC_KEYMENU: KeyMenu(hwnd, lParam); break;
                default: break;  // screen saver: none to start
            }
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            BeginPaint(hwnd, &ps);
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_ERASEBKGND: {
            int brush = hwnd->backgroundBrush;
            if (brush < 0) return 0;
            RECT r{0, 0, hwnd->clientWidth, hwnd->clientHeight};
            FillRect(reinterpret_cast<HDC>(wParam), &r, GetStockBrush(brush));
            return 1;
        }
        case WM_WINDOWPOSCHANGED: {
            auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
            UINT flags = pos ? pos->flags : 0;
            RECT c = core::ClientScreenRect(hwnd);
            if (!(flags & SWP_NOMOVE)) SendMessage(hwnd, WM_MOVE, 0, MAKELPARAM(c.left, c.top));
            if (!(flags & SWP_NOSIZE) && IsWindow(hwnd)) {
                WPARAM kind = hwnd->minimized ? SIZE_MINIMIZED : hwnd->maximized ? SIZE_MAXIMIZED : SIZE_RESTORED;
                LPARAM size = hwnd->minimized ? 0 : MAKELPARAM(hwnd->clientWidth, hwnd->clientHeight);
                SendMessage(hwnd, WM_SIZE, kind, size);
            }
            return 0;
        }
        case WM_NCHITTEST: {
            POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            RECT c = core::ClientScreenRect(hwnd);
            if (p.x >= c.left && p.x < c.right && p.y >= c.top && p.y < c.bottom) return HTCLIENT;
            RECT o = hwnd->outer;
            if (p.x >= o.left && p.x < o.right && p.y >= o.top && p.y < c.top) return HTCAPTION;
            return HTNOWHERE;
        }
        case WM_GETTEXTLENGTH: return static_cast<LRESULT>(hwnd->title.size());
        case WM_MOUSEACTIVATE: return 1;  // MA_ACTIVATE
        case WM_QUERYENDSESSION: return 1;
        case WM_NCACTIVATE: return 1;
        case WM_ACTIVATE:
            if (LOWORD(wParam) != WA_INACTIVE && !HIWORD(wParam)) SetFocus(hwnd);
            return 0;
        default: return 0;
    }
}

}  // namespace platform
