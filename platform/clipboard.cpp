// Clipboard text, converted between CP932 and the system's UTF-8.
#include "platform/clipboard.h"

#include "platform/core.h"
#include "platform/sjis.h"

namespace platform {

bool SetClipboardText(std::string_view cp932) {
    auto fn = core::CurrentBackend().setClipboard;
    return fn && fn(Cp932ToUtf8(cp932));
}

std::optional<std::string> GetClipboardText() {
    auto fn = core::CurrentBackend().getClipboard;
    if (!fn) return std::nullopt;
    auto utf8 = fn();
    if (!utf8) return std::nullopt;
    return Utf8ToCp932(*utf8);
}

}  // namespace platform
