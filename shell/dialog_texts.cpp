/*
 * Turns dialog text into what can be opened or shown. OpenLink leaves full screen, then passes on
 * only what LinkTarget accepts; SupportText rebuilds a text character by character with its line
 * marks replaced. Nothing is kept between calls.
 */
#include "shell/dialog_texts.h"

#include "engine/system/mainwindow.h"
#include "platform/sjis.h"
#include "shell/menu_shell.h"

namespace shell {

namespace {

bool StartsNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && platform::EqualNoCase(text.substr(0, prefix.size()), prefix);
}

}  // namespace

std::optional<std::string> LinkTarget(std::string_view text) {
    std::string address(text);
    if (StartsNoCase(address, "www.")) address = "http://" + address;
    for (unsigned char c : address)
        if (c <= 0x20 || c >= 0x7F) return std::nullopt;
    // A bare scheme is refused: "mailto:" alone has nothing after it.
    for (std::string_view scheme : {"http://", "https://", "mailto:"})
        if (StartsNoCase(address, scheme) && address.size() > scheme.size()) return address;
    return std::nullopt;
}

void OpenLink(std::string_view text) {
    engine::RunLeaveFullScreenHook();
    if (auto target = LinkTarget(text)) MenuServices.shell_open(target->c_str());
}

std::string SupportText(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        // Stepping by whole characters keeps a trail byte 0x81 followed by 0xA5 from being taken
        // for the mark.
        size_t n = platform::CharLength(text, i);
        if (n == 2 && static_cast<unsigned char>(text[i]) == 0x81 && static_cast<unsigned char>(text[i + 1]) == 0xA5)
            out.push_back('\n');
        else
            out.append(text.substr(i, n));
        i += n;
    }
    return out;
}

}  // namespace shell
