// Message text as scripts and saved backlogs bring it. One line piece from
// the front of any chunk, under any kinsoku type, room and indent, ends at a
// character start, is the chunk's own bytes, and keeps at least one
// character when the line begins at the line start; its drawn form keeps
// the length. Then the whole opcode, on a window of any size (down to none
// at all), finishes within three runs a byte: every run makes progress.
//
// Input: byte 0 the kinsoku type (bits 0-1), line start (2), space indent
// (3), bracket tracking (4), the window closed (7); bytes 1-2 the room as a
// signed 16-bit value; byte 3 the window's width in full-width characters
// (bits 0-3) and its height in lines (4-7); the rest the chunk.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "engine/files/archive.h"
#include "graphics/text/console.h"
#include "graphics/text/message.h"
#include "graphics/text/message_layout.h"
#include "platform/sjis.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

// Full width 20, half width 10, control bytes nothing (a font may give
// them no width).
int FakeWidth(void*, std::string_view ch) {
    if (ch.size() == 2) return 20;
    return static_cast<unsigned char>(ch[0]) < 0x20 ? 0 : 10;
}

int64_t SpyRender(const graphics::TTextStyle& st, graphics::TPage*, std::string_view text, graphics::TRect* out) {
    int64_t total = 0;
    for (size_t i = 0; i < text.size();) {
        const size_t len = platform::CharLength(text, i);
        total += FakeWidth(nullptr, text.substr(i, len));
        i += len;
    }
    *out = graphics::TRect{st.cursor_x, st.cursor_y, static_cast<int32_t>(total), st.height};
    return total;
}

std::vector<bool> CharStarts(std::string_view text) {
    std::vector<bool> starts(text.size() + 1, false);
    for (size_t i = 0; i < text.size(); i += platform::CharLength(text, i)) starts[i] = true;
    starts[text.size()] = true;
    return starts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    std::string chunk(reinterpret_cast<const char*>(data + 4), size - 4);
    chunk = chunk.substr(0, chunk.find('\0'));  // a chunk is a C string
    if (chunk.size() > graphics::kChunkSize - 1) chunk.resize(graphics::kChunkSize - 1);

    graphics::TLayoutParams p;
    p.kinsoku_type = data[0] & 3;
    p.at_line_start = (data[0] >> 2) & 1;
    p.space_indent = (data[0] >> 3) & 1;
    p.bracket_tracking = (data[0] >> 4) & 1;
    p.room = static_cast<int16_t>(data[1] | (data[2] << 8));
    p.style_width = 10;
    p.indent_offset = 4;
    p.width = FakeWidth;
    const graphics::TLayoutLine out = graphics::LayoutLine(chunk, p);
    const std::vector<bool> starts = CharStarts(chunk);
    Check(out.consumed <= chunk.size() && starts[out.consumed]);
    Check(out.line == chunk.substr(0, out.consumed));
    if (p.at_line_start && !chunk.empty()) Check(out.consumed > 0);
    Check(graphics::DrawnLineText(out.line).size() == out.line.size());

    // The opcode, run as the interpreter would, to the end; as a released
    // game (an archive mounted), whose overflow reports are silent.
    engine::SetReleaseMode(2);
    graphics::ResetConsoleForTests();
    graphics::TMessageHooks hooks;
    hooks.fire_event = [](uint32_t, std::span<const engine::TScriptValue>) {};
    graphics::SetMessageHooks(hooks);
    graphics::SetMessageLayoutHooks({FakeWidth, SpyRender});
    graphics::TTextStyle& st = graphics::Console().style;
    st.height = 20;
    st.width = 10;
    st.pitch = 25;
    st.origin_x = st.cursor_x = 7;
    st.origin_y = st.cursor_y = 3;
    st.limit_w = 20 * (data[3] & 15);
    st.limit_h = 25 * (data[3] >> 4);
    graphics::Console().console_open = (data[0] >> 7) ? 0 : 1;
    graphics::AppendTextChunk(chunk);
    const size_t bound = 3 * chunk.size() + 8;
    size_t runs = 0;
    while (runs < bound && graphics::Message(2)) ++runs;
    Check(runs < bound);
    Check(graphics::Console().pending == nullptr);
    Check(graphics::Console().window_text.size() <= graphics::kMessageTextLimit);
    graphics::SetMessageLayoutHooks({});
    graphics::SetMessageHooks({});
    graphics::ResetConsoleForTests();
    return 0;
}
