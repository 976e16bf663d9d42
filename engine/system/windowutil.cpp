/*
 * Switches the input method, centres windows and runs the single modeless start-up dialog.
 * StartupDialog is the state shared by the show and close functions and both window procedures,
 * and each of them clears it before destroying the window it names. ShowStartupDialog picks a
 * dialog template or a plain window, and either one centres itself from its creation message.
 * Opening and closing both pump messages, so the change takes effect before the caller goes on.
 */
#include "engine/system/windowutil.h"

#include <algorithm>
#include <string>

#include "engine/system/mainwindow.h"
#include "platform/dialog.h"
#include "platform/textinput.h"
#include "platform/window.h"

namespace engine {

using namespace platform;

namespace {

constexpr char kStartupDialogClass[] = "SORVEK_STARTUP_DIALOG";
// Null while no dialog is open. Whoever destroys the window clears this first, so no stale handle
// is left to be destroyed again.
HWND StartupDialog = nullptr;

// The start-up dialog on a template: the same steps as StartupDialogProc,
// with the dialog procedure's handled flag.
intptr_t StartupTemplateProc(HWND window, UINT message, WPARAM, LPARAM) {
    switch (message) {
        // Answering 1 to WM_INITDIALOG leaves the choice of the first focused control to the
        // system.
        case WM_INITDIALOG: CenterWindowOnScreen(window); return 1;
        case WM_COMMAND:
            if (window == StartupDialog) StartupDialog = nullptr;
            DestroyWindow(window);
            return 1;
        default: return 0;
    }
}

}  // namespace

// Answering 1 without SetHandlerResult makes MainWindowProc return 0 and skip the default window
// procedure.
int ImeNotifyHandler(HWND, UINT message, WPARAM wParam, LPARAM) {
    // IMN_CLOSESTATUSWINDOW (1) and IMN_OPENSTATUSWINDOW (2): no status window.
    return (message == WM_IME_NOTIFY && (wParam == 1 || wParam == 2)) ? 1 : 0;
}

void DisableIme() {
    SetTextInputEnabled(false);
    // A second call adds nothing, since AddMessageHandler refuses a handler already in the chain;
    // one EnableIme therefore undoes any number of calls.
    AddMessageHandler(ImeNotifyHandler);
}

void EnableIme() {
    RemoveMessageHandler(ImeNotifyHandler);
    SetTextInputEnabled(true);
}

void CenterWindow(HWND window, HWND over) {
    RECT self, target;
    if (!GetWindowRect(window, &self)) return;
    int screenW = GetSystemMetrics(SM_CXSCREEN), screenH = GetSystemMetrics(SM_CYSCREEN);
    if (!over || !GetWindowRect(over, &target)) target = RECT{0, 0, screenW, screenH};
    int w = self.right - self.left, h = self.bottom - self.top;
    // Half the difference in size is added to the target's corner: a 320-wide window over a target
    // from 100 to 900 gets x = 100 + (800 - 320) / 2 = 340.
    int x = target.left + ((target.right - target.left) - w) / 2;
    int y = target.top + ((target.bottom - target.top) - h) / 2;
    // Keep it on the screen; a window larger than the screen sits at 0.
    x = std::max(0, std::min(x, screenW - w));
    y = std::max(0, std::min(y, screenH - h));
    // The flags make the call ignore the zero size and the null insert-after handle, and the
    // window is moved without being activated.
    SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CenterWindowOnScreen(HWND window) {
    RECT self;
    if (!GetWindowRect(window, &self)) return;
    int w = self.right - self.left, h = self.bottom - self.top;
    int x = (GetSystemMetrics(SM_CXSCREEN) - w) / 2;
    int y = (GetSystemMetrics(SM_CYSCREEN) - h) / 2;
    SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT StartupDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
    case WM_INITDIALOG:
        CenterWindowOnScreen(window);
        return 0;
    case WM_COMMAND:
        // Any button ends it.
        if (window == StartupDialog) StartupDialog = nullptr;
        DestroyWindow(window);
        return 1;
    default:
        return DefWindowProc(window, message, wParam, lParam);
    }
}

int ShowStartupDialog(HWND owner, const char* templateName) {
    if (StartupDialog) {
        HWND old = StartupDialog;
        StartupDialog = nullptr;
        DestroyWindow(old);
        // Lets the messages of the old window's removal run before the new dialog is created.
        PumpMessages();
    }
    // A dialog template of the name draws its texts (in a small window of
    // its own before the main window exists); any other name is a plain
    // window titled with it.
    if (templateName && HasDialogTemplate(templateName)) {
        StartupDialog = CreateDialogParam(templateName, owner, StartupTemplateProc, 0);
        if (!StartupDialog) return -1;
        ShowWindow(StartupDialog, SW_SHOW);
        // The pump can already deliver a button press that closes the dialog, so 0 means it was
        // created, not that it is still open.
        PumpMessages();
        return 0;
    }
    static bool registered = false;
    if (!registered) {
        WNDCLASS cls;
        cls.className = kStartupDialogClass;
        cls.lpfnWndProc = StartupDialogProc;
        // A failed registration leaves the flag false, so the next call tries again.
        registered = RegisterClass(cls);
    }
    std::string title = templateName ? templateName : "";
    // Created at the origin; StartupDialogProc centres it on WM_CREATE, before this call returns
    // and StartupDialog is set.
    StartupDialog = CreateWindowEx(0, kStartupDialogClass, title, WS_POPUP | WS_CAPTION, 0, 0, 320, 80, owner);
    if (!StartupDialog) return -1;
    ShowWindow(StartupDialog, SW_SHOW);
    PumpMessages();
    return 0;
}

int CloseStartupDialog() {
    if (!StartupDialog) return 1;
    HWND dialog = StartupDialog;
    StartupDialog = nullptr;
    DestroyWindow(dialog);
    PumpMessages();
    return 0;
}

HWND GetStartupDialog() { return StartupDialog; }

}  // namespace engine
