#include "graphics/text/backlog_buffer.h"

#include <cstring>

namespace graphics {

uint8_t BacklogBuffer[kBacklogBufferBytes] = {};

namespace {

constexpr std::string_view kWideBackslash = "\x81\x5f";  // ＼

// Moves the buffer n bytes towards its start and writes prefix, body, NUL
// and the u16 size into the freed end. No allocation: the move is in place.
void Append(uint8_t* buf, std::string_view prefix, std::string_view body) {
    body = body.substr(0, body.find('\0'));
    const size_t n = prefix.size() + body.size() + 3;
    if (n > kBacklogBufferBytes) return;
    std::memmove(buf, buf + n, kBacklogBufferBytes - n);
    uint8_t* at = buf + kBacklogBufferBytes - n;
    if (!prefix.empty()) std::memcpy(at, prefix.data(), prefix.size());
    if (!body.empty()) std::memcpy(at + prefix.size(), body.data(), body.size());
    at[n - 3] = 0;
    at[n - 2] = static_cast<uint8_t>(n & 0xFF);
    at[n - 1] = static_cast<uint8_t>(n >> 8);
}

}  // namespace

void AppendBacklogText(uint8_t* buf, std::string_view text) {
    if (!text.empty() && text[0] == '\\') {
        Append(buf, kWideBackslash, text.substr(1));
    } else {
        Append(buf, {}, text);
    }
}

void AppendBacklogControl(uint8_t* buf, std::string_view control) { Append(buf, "\\", control); }

void RecordBacklogText(std::string_view text) { AppendBacklogText(BacklogBuffer, text); }
void RecordBacklogControl(std::string_view control) { AppendBacklogControl(BacklogBuffer, control); }

}  // namespace graphics
