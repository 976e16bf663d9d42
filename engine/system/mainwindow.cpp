// The main window's handle, its procedure with the handler chain, the
// message pump and the clipboard helpers.
#include "engine/system/mainwindow.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/clipboard.h"
#include "platform/message.h"
#include "platform/process.h"
#include "platform/sjis.h"
#include "platform/window.h"

namespace engine {

using namespace platform;

namespace {

HWND g_mainWindow = nullptr;
char g_caption[260];
TMessageHandler g_handlers[kMessageHandlerSlots];
int g_handlerResult = 0;
bool g_appendFlag = false;
TWindowHook g_preDialogHook = nullptr;
TWindowHook g_leaveFullScreenHook = nullptr;
TWindowHook g_exitHook = nullptr;
// The slot each walk of the chain is visiting, innermost last (a handler
// may send a message and so start a nested walk).
std::vector<int*> g_walks;

constexpr size_t kClipboardBuffer = 4096;

// The longest prefix of text of at most limit bytes that ends on a whole
// character, so a cut never leaves half of a double-byte character.
std::string_view CutToChars(std::string_view text, size_t limit) {
    size_t pos = 0;
    while (pos < text.size()) {
        size_t len = CharLength(text, pos);
        if (pos + len > limit) break;
        pos += len;
    }
    return text.substr(0, pos);
}

}  // namespace

void SetMainWindow(HWND window) { g_mainWindow = window; }
HWND GetMainWindow() { return g_mainWindow; }

const char* GetMainWindowCaption() {
    std::string title = IsWindow(g_mainWindow) ? GetWindowText(g_mainWindow) : std::string();
    std::string_view cut = CutToChars(title, sizeof g_caption - 1);
    std::memcpy(g_caption, cut.data(), cut.size());
    g_caption[cut.size()] = 0;
    return g_caption;
}

LRESULT MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    int saved = g_handlerResult;
    g_handlerResult = 0;
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        g_handlerResult = saved;
        return 1;
    }
    int handled = 0;
    int slot = 0;
    g_walks.push_back(&slot);
    for (; slot < kMessageHandlerSlots && g_handlers[slot]; ++slot)
        handled |= g_handlers[slot](window, message, wParam, lParam);
    g_walks.pop_back();
    int result = g_handlerResult;
    g_handlerResult = saved;
    if (handled) return result;
    return DefWindowProc(window, message, wParam, lParam);
}

int SetHandlerResult(int value) {
    g_handlerResult = value;
    return value;
}

int AddMessageHandler(TMessageHandler handler) {
    if (!handler) return 1;
    for (int i = 0; i < kMessageHandlerSlots; ++i) {
        if (g_handlers[i] == handler) return 1;
        if (!g_handlers[i]) {
            g_handlers[i] = handler;
            return 0;
        }
    }
    return 1;
}

int RemoveMessageHandler(TMessageHandler handler) {
    if (!handler) return 1;
    for (int i = 0; i < kMessageHandlerSlots && g_handlers[i]; ++i) {
        if (g_handlers[i] != handler) continue;
        for (int j = i; j + 1 < kMessageHandlerSlots; ++j) g_handlers[j] = g_handlers[j + 1];
        g_handlers[kMessageHandlerSlots - 1] = nullptr;
        // Mend: a walk at or past the removed slot steps back one, so the
        // handler that moved up into the visited slot is still called.
        for (int* visiting : g_walks)
            if (i <= *visiting) --*visiting;
        return 0;
    }
    return 1;
}

int PumpMessages() {
    int count = 0;
    std::vector<HWND> painted;
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) ExitProcess(static_cast<int>(static_cast<intptr_t>(msg.wParam)));
        if (msg.message == WM_PAINT) {
            // A window that is not validated by its paint would be offered
            // WM_PAINT forever; it gets its next chance on the next pump.
            bool again = false;
            for (HWND h : painted) again = again || h == msg.hwnd;
            if (again) break;
            painted.push_back(msg.hwnd);
        }
        TranslateMessage(&msg);
        if (msg.message < kFirstRegisteredMessage) DispatchMessage(&msg);
        ++count;
    }
    return count;
}

int CopyTextToClipboard(const char* text) {
    if (!text) text = "";
    if (!SetClipboardText(text)) return -1;
    g_appendFlag = true;
    return 0;
}

int AppendTextToClipboard(const char* text) {
    if (!text) text = "";
    std::string_view add(text);
    std::string result;
    if (g_appendFlag) {
        std::string current = GetClipboardText().value_or(std::string());
        std::string_view have = CutToChars(current, kClipboardBuffer - 1);
        if (have.size() + add.size() < kClipboardBuffer) result = std::string(have) + std::string(add);
        else result = std::string(CutToChars(add, kClipboardBuffer - 1));
    } else {
        result = std::string(add);
    }
    g_appendFlag = false;
    return SetClipboardText(result) ? 0 : -1;
}

void SetPreDialogHook(TWindowHook hook) { g_preDialogHook = hook; }
void RunPreDialogHook() {
    if (g_preDialogHook) g_preDialogHook();
}
void SetLeaveFullScreenHook(TWindowHook hook) { g_leaveFullScreenHook = hook; }
void RunLeaveFullScreenHook() {
    if (g_leaveFullScreenHook) g_leaveFullScreenHook();
}
void SetExitHook(TWindowHook hook) { g_exitHook = hook; }
void RunExitHook() {
    if (g_exitHook) g_exitHook();
}

void ResetMainWindowForTests() {
    g_mainWindow = nullptr;
    for (auto& h : g_handlers) h = nullptr;
    g_handlerResult = 0;
    g_appendFlag = false;
    g_preDialogHook = g_leaveFullScreenHook = g_exitHook = nullptr;
    g_walks.clear();
}

}  // namespace engine
