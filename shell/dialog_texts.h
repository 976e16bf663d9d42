// Texts of the shell dialogs that do not depend on the dialogs themselves:
// the address a link label opens, and the support text's line breaks.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace shell {

// The address a link label's text opens: "www." gets "http://" in front;
// then only "http://", "https://" and "mailto:" addresses (ASCII, any case,
// no control bytes, no blanks) are opened; anything else is nothing.
std::optional<std::string> LinkTarget(std::string_view text);
// RunLeaveFullScreenHook, then the address with the desktop's handler; a
// text that is no address does nothing (as an address that cannot open).
void OpenLink(std::string_view text);

// SUPPORTSTR as shown: every Shift-JIS black down-pointing triangle
// (0x81 0xA5, a whole character) becomes a line break.
std::string SupportText(std::string_view text);

}  // namespace shell
