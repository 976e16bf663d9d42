// The message-box primitive: the backend draws and answers it.
#include "platform/message_box.h"

#include <cstdio>
#include <string>

#include "platform/core.h"
#include "platform/message.h"
#include "platform/sjis.h"

namespace platform {

int DefaultBoxAnswer(UINT flags) {
    switch (flags & MB_TYPEMASK) {
        case MB_OKCANCEL:
        case MB_RETRYCANCEL:
        case MB_YESNOCANCEL: return IDCANCEL;
        case MB_YESNO: return IDNO;
        case MB_ABORTRETRYIGNORE: return IDABORT;
        default: return IDOK;
    }
}

int MessageBox(HWND owner, std::string_view text, std::string_view caption, UINT flags) {
    std::string t(text), c(caption);
    if (!IsMainThread()) {
        // Only the main thread shows UI: the box is handed over, and the
        // caller gets the answer nobody chose.
        RunOnMainThread([owner, t, c, flags] { MessageBox(owner, t, c, flags); });
        return DefaultBoxAnswer(flags);
    }
    auto fn = core::CurrentBackend().messageBox;
    if (!fn) {
        // No backend to show it: stderr is the only place left to say it.
        std::fprintf(stderr, "box [%s]: %s\n", Cp932ToUtf8(c).c_str(), Cp932ToUtf8(t).c_str());
        return DefaultBoxAnswer(flags);
    }
    return fn(owner, t, c, flags);
}

}  // namespace platform
