// Clipboard text. The program speaks CP932; the system clipboard holds
// UTF-8, converted here ("?" for what does not convert).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Empties the clipboard and puts the text on it; false when it cannot.
bool SetClipboardText(std::string_view cp932);
// The clipboard's text in CP932; nullopt when it holds none.
std::optional<std::string> GetClipboardText();

}  // namespace platform
