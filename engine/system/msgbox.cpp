// The five message boxes: flags, hooks and the clipboard rule per box, and
// what happens after the answer.
#include "engine/system/msgbox.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "engine/debug/debug_log.h"
#include "engine/system/mainwindow.h"
#include "platform/message.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "platform/window.h"

namespace engine {

using namespace platform;

namespace {

enum class Hook { LeaveFullScreen, PreDialog };

struct BoxKind {
    UINT flags;
    Hook hook;
    bool clipboard;
    bool endsOnCancel;
};

constexpr BoxKind kRetryCancel{MB_RETRYCANCEL | MB_ICONERROR | MB_TOPMOST, Hook::LeaveFullScreen, true, true};
constexpr BoxKind kError{MB_OK | MB_ICONERROR | MB_TOPMOST, Hook::LeaveFullScreen, true, false};
constexpr BoxKind kWarning{MB_OK | MB_ICONWARNING | MB_TOPMOST, Hook::PreDialog, true, false};
constexpr BoxKind kInfo{MB_OK | MB_TOPMOST, Hook::PreDialog, false, false};
constexpr BoxKind kYesNo{MB_YESNO | MB_ICONQUESTION, Hook::PreDialog, false, false};

// Boxes handed over from other threads and not yet shown; a worker that
// fails over and over must not bury the main thread in boxes.
std::atomic<int> g_handedOver{0};
constexpr int kMaxHandedOver = 4;

// A box shows at most 1023 bytes, cut at a whole character: a lead byte
// without its trail would end the box in "?".
constexpr size_t kBoxTextLimit = 1023;

std::string Format(const char* format, va_list args) {
    va_list again;
    va_copy(again, args);
    char text[kBoxTextLimit + 2];  // one byte over, so the cut sees a whole character
    const int n = std::vsnprintf(text, sizeof text, format ? format : "", args);
    std::string out;
    if (n >= 0 && static_cast<size_t>(n) >= sizeof text) {
        out.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(out.data(), out.size(), format ? format : "", again);
        out.resize(static_cast<size_t>(n));
    } else if (n > 0) {
        out.assign(text, static_cast<size_t>(n));
    }
    va_end(again);
    CutAtCharacter(out, kBoxTextLimit);
    return out;
}

int ShowOnMainThread(const BoxKind& kind, const std::string& text) {
    if (kind.hook == Hook::LeaveFullScreen) RunLeaveFullScreenHook();
    else RunPreDialogHook();
    HWND owner = GetMainWindow();
    if (IsWindow(owner)) SetForegroundWindow(owner);
    else owner = nullptr;
    // A development log started with the key C collects the errors that follow.
    if (kind.clipboard) AppendTextToClipboard(text.c_str());
    int answer = MessageBox(owner, text, GetMainWindowCaption(), kind.flags);
    if (kind.endsOnCancel && answer == IDCANCEL) {
        RunExitHook();
        ExitProcess(-1);
    }
    return answer;
}

// Shows the box here, or, off the main thread, hands it to the main thread
// and returns at once with no answer (-1).
int Show(const BoxKind& kind, std::string text) {
    if (IsMainThread()) return ShowOnMainThread(kind, text);
    if (g_handedOver.fetch_add(1) >= kMaxHandedOver) {
        g_handedOver.fetch_sub(1);
        std::fprintf(stderr, "%s\n", text.c_str());
        return -1;
    }
    RunOnMainThread([kind, text = std::move(text)] {
        g_handedOver.fetch_sub(1);
        ShowOnMainThread(kind, text);
    });
    return -1;
}

}  // namespace

bool CanWaitForBox() { return IsMainThread(); }

#define SORVEK_BOX(name, kind)             \
    void name(const char* format, ...) {   \
        va_list args;                      \
        va_start(args, format);            \
        std::string text = Format(format, args); \
        va_end(args);                      \
        Show(kind, std::move(text));       \
    }
SORVEK_BOX(ShowRetryCancelBox, kRetryCancel)
SORVEK_BOX(ShowErrorBox, kError)
SORVEK_BOX(ShowWarningBox, kWarning)
SORVEK_BOX(ShowInfoBox, kInfo)
#undef SORVEK_BOX

int AskYesNo(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = Format(format, args);
    va_end(args);
    return Show(kYesNo, std::move(text)) == IDYES ? 1 : 0;
}

}  // namespace engine
