/*
 * Holds the message window's single state object and the operations on it: gathering script text
 * into chunks, moving the cursor and dispatching text opcodes. TextOpcodeHook first lets a
 * sleeping call frame wait, then sends literal text to AppendTextChunk, control operands to
 * BuildTextControl and the message opcode to the function given to SetMessageOpcode. At most one
 * chunk is pending at a time, and PendingText reads it.
 */
#include "graphics/text/console.h"

#include <cstring>

#include "engine/config/settings.h"
#include "engine/debug/debug_log.h"
#include "engine/debug/devtools.h"
#include "engine/vm/engine_commands.h"
#include "engine/vm/run_modes.h"
#include "engine/vm/thread.h"
#include "engine/vm/vm_clock.h"
#include "graphics/text/text_render.h"
#include "platform/sjis.h"

namespace graphics {

namespace {

TMessageHooks g_hooks;
int (*g_message)(int rewind) = nullptr;

// The longest prefix of text of at most limit bytes that ends on a
// character boundary.
size_t CutLength(std::string_view text, size_t limit) {
    size_t n = 0;
    while (n < text.size()) {
        size_t len = platform::CharLength(text, n);
        // A character is taken whole or not at all: with a limit of 1023 and 1022 bytes taken, a
        // two-byte character would end at 1024, so the cut falls before it.
        if (n + len > limit) break;
        n += len;
    }
    return n;
}

}  // namespace

TConsoleState& Console() {
    static TConsoleState state;
    return state;
}

// The fresh state has a null pending pointer, so the copy holds no pointer into the temporary. The
// hooks and the message function live outside the state and stay set.
void ResetConsoleForTests() { Console() = TConsoleState(); }

void SetMessageHooks(const TMessageHooks& hooks) { g_hooks = hooks; }
const TMessageHooks& MessageHooks() { return g_hooks; }

// The view points into the chunk itself, so it holds only until the next append or free.
std::string_view PendingText() {
    TTextChunk* c = Console().pending;
    return c ? std::string_view(c->text) : std::string_view();
}

void FreePendingChunk() {
    TConsoleState& s = Console();
    if (s.pending) {
        s.pending->in_use = 0;
        s.pending->text[0] = 0;
    }
    s.pending = nullptr;
}

void AppendTextChunk(std::string_view text) {
    TConsoleState& s = Console();
    TTextChunk* next = nullptr;
    // The joined text is built in a second chunk, so the search passes over the pending one. When
    // none is free the new text is dropped and the pending text stays as it was.
    for (auto& c : s.chunks)
        if (!c.in_use && &c != s.pending) {
            next = &c;
            break;
        }
    if (!next) return;
    std::string joined(PendingText());
    joined.append(text);
    const size_t n = CutLength(joined, kChunkSize - 1);
    if (n < joined.size())
        engine::WriteDebugLog("message text over 1023 bytes cut: " + joined.substr(n));
    std::memcpy(next->text, joined.data(), n);
    next->text[n] = 0;
    next->in_use = 1;
    FreePendingChunk();
    s.pending = next;
    engine::AppendErrorPosText(text);
}

void ConsoleNewLine() {
    TTextStyle& st = Console().style;
    if (IsVerticalWriting()) {
        // The sums are done in 64 bits and then narrowed, so extreme script values do not overflow
        // a signed int. With pitch 30, origin y 20 and indent 10, a cursor at (400, 50) moves to
        // (370, 30).
        st.cursor_x = static_cast<int32_t>(static_cast<int64_t>(st.cursor_x) - st.pitch);
        st.cursor_y = static_cast<int32_t>(static_cast<int64_t>(st.origin_y) + st.indent);
        return;
    }
    st.cursor_x = static_cast<int32_t>(static_cast<int64_t>(st.origin_x) + st.indent);
    st.cursor_y = static_cast<int32_t>(static_cast<int64_t>(st.cursor_y) + st.pitch);
}

namespace {

int32_t HomeX(const TTextStyle& s) {
    return IsVerticalWriting() ? static_cast<int32_t>(static_cast<int64_t>(s.origin_x) + s.limit_w) : s.origin_x;
}

}  // namespace

void CursorToHome(TTextStyle* s) {
    s->cursor_x = HomeX(*s);
    s->cursor_y = s->origin_y;
}

bool CursorAtHome(const TTextStyle& s) { return s.cursor_x == HomeX(s) && s.cursor_y == s.origin_y; }

void SetMessageOpcode(int (*message)(int rewind)) { g_message = message; }

int TextOpcodeHook(uint16_t opcode, std::span<const uint8_t> operand) {
    // A "t" control's sleep: the frame's next text opcode waits it out.
    if (engine::TCallFrame* f = engine::CurrentFrame()) {
        const uint32_t wake = f->wake_time;
        // 0 means that no sleep is set, and 0xFFFFFFFF is not treated as a deadline here.
        if (wake != 0 && wake != 0xFFFFFFFFu) {
            engine::TScriptThread* t = engine::CurrentThread();
            // Only the thread with id 0 can cut its sleep short by skipping; other threads wait
            // until the tick reaches the deadline.
            const bool skipped = t && t->id == 0 && engine::ShouldSkipWait();
            if (!skipped && !engine::DeadlineReached(engine::GetVmTick(), wake)) {
                // Run the same instruction again: back over the opcode and its operand.
                const size_t size = opcode == 0x841 ? 2 : 4 + operand.size();
                if (f->ip) f->ip -= size;
                return 1;
            }
            // The sleep is over or skipped; clearing it lets the frame's later text opcodes
            // through.
            f->wake_time = 0;
        }
    }
    switch (opcode) {
        case 0x840: {
            std::string_view text(reinterpret_cast<const char*>(operand.data()), operand.size());
            AppendTextChunk(text.substr(0, text.find('\0')));
            return 0;
        }
        case 0x842:
            BuildTextControl(operand);
            return 0;
        case 0x841:
            return g_message ? g_message(2) : 0;
        default:
            return 0;
    }
}

void ResetTextLayer() {
    TConsoleState& s = Console();
    // Must come before the chunks are overwritten, so that pending does not go on pointing at an
    // emptied chunk.
    FreePendingChunk();
    for (auto& c : s.chunks) c = TTextChunk();
    FreeTextPages(false);
    s.skip_top_newline = 0;
    s.console_open = 0;
    s.backlog_suppress = 0;
    // A return to the title during a replay would leave script controls
    // ignored and nothing recorded.
    s.replay_mode = 0;
    s.next_voice_mute = engine::GetVoiceSkipDef();
}

int IsConsoleOpen() { return Console().console_open; }
int GetTextSpeedOverride() { return Console().style.speed; }

}  // namespace graphics
