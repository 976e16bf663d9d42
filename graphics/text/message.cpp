// The message window's text output, one line piece per run of the opcode.
#include "graphics/text/message.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>

#include "engine/config/settings.h"
#include "engine/debug/devtools.h"
#include "engine/debug/error.h"
#include "engine/vm/run_modes.h"
#include "engine/vm/thread.h"
#include "graphics/screen/present.h"
#include "graphics/text/console.h"
#include "graphics/text/message_layout.h"
#include "graphics/text/text_render.h"
#include "platform/sjis.h"

namespace graphics {
namespace {

constexpr std::string_view kOpen = "\x81\x75";   // 「
constexpr std::string_view kClose = "\x81\x76";  // 」
constexpr std::string_view kWideSpace = "\x81\x40";
// message : ページからはみ出しました\n%s
constexpr const char* kOverflowFormat =
    "message : \x83\x79\x81\x5b\x83\x57\x82\xa9\x82\xe7\x82\xcd\x82\xdd\x8f\x6f\x82\xb5\x82\xdc\x82\xb5\x82\xbd\n%s";

TMessageLayoutHooks g_hooks;
// Set by Message and read by ShowLine. They outlast the re-runs of one opcode and are cleared when
// a new one starts.
TMessageMarkers g_markers;

// Puts the script back on this opcode, so that it runs again for the next step or line. It acts on
// the frame that is current at that moment, and each path calls it before firing its event; keep
// that order.
void Rewind(int rewind) {
    if (engine::TCallFrame* f = engine::CurrentFrame(); f && f->ip) f->ip -= rewind;
}

// The opcode's own address, the same on each re-run, which lets Message tell a re-run from a new
// opcode. 0 when there is no running code.
uintptr_t CodePosition(int rewind) {
    engine::TCallFrame* f = engine::CurrentFrame();
    return f && f->ip ? reinterpret_cast<uintptr_t>(f->ip - rewind) : 0;
}

// Hands the text still to be shown to the next run. A pending chunk must exist; Message makes sure
// of that before any call.
void SetChunk(const std::string& text) {
    TTextChunk* chunk = Console().pending;
    const size_t n = std::min(text.size(), kChunkSize - 1);
    text.copy(chunk->text, n);
    chunk->text[n] = '\0';
}

bool Contains(std::string_view text, std::string_view what) {
    return platform::FindText(text, what) != std::string_view::npos;
}

// Appends up to the text limit, never splitting a character.
void AppendLimited(std::string& to, std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const size_t len = platform::CharLength(text, i);
        if (to.size() + i + len > kMessageTextLimit) break;
        i += len;
    }
    to.append(text.substr(0, i));
}

// The string to strip must not be empty, or the loop would never end.
void StripLeading(std::string& text, std::string_view what) {
    size_t i = 0;
    while (text.compare(i, what.size(), what) == 0) i += what.size();
    text.erase(0, i);
}

// Expects the style as its context; ShowLine passes it only when no width hook is set.
int RealWidth(void* ctx, std::string_view ch) {
    const auto* style = static_cast<const TTextStyle*>(ctx);
    return LayoutCharWidth(*style, ch, TextScale());
}

// A window whose font was never set draws in the default one.
void FillUnsetFont(TTextStyle& st) {
    if (st.face[0] != '\0' || st.height != 0) return;
    const TTextStyle d = DefaultTextStyle();
    SetStyleFace(&st, d.face);
    st.height = d.height;
    st.width = d.width;
    st.pitch = d.pitch;
}

// Lays out and draws one line, then leaves the rest in the pending chunk for the next run. The
// return value is 1 in each case, since the opcode was rewound.
int ShowLine(TConsoleState& c, std::string& chunk, int rewind, bool unread_skip) {
    TTextStyle& st = c.style;
    const int scale = TextScale();
    st.cache_match = SelectTextFont(st, scale);
    const bool vertical = IsVerticalWriting();
    TLayoutParams p;
    // Room along the line: to the right edge, or down to the foot.
    p.room = vertical ? static_cast<int64_t>(st.origin_y) + st.limit_h - st.cursor_y
                      : static_cast<int64_t>(st.origin_x) + st.limit_w - st.cursor_x;
    p.kinsoku_type = engine::GetKinsokuType();
    p.style_width = st.width;
    p.space_indent = engine::GetSpaceIndent();
    p.indent_offset = engine::GetIndentOffset();
    p.bracket_tracking = g_markers.bracket_tracking ? 1 : 0;
    // At or before the indent counts as a line start, so an indented continuation line does too.
    p.at_line_start = vertical ? static_cast<int64_t>(st.cursor_y) <= static_cast<int64_t>(st.origin_y) + st.indent
                               : static_cast<int64_t>(st.cursor_x) <= static_cast<int64_t>(st.origin_x) + st.indent;
    p.width = g_hooks.width ? g_hooks.width : RealWidth;
    p.ctx = g_hooks.width ? nullptr : &st;
    const TLayoutLine laid = LayoutLine(chunk, p);
    // Kept in the style, so the lines that follow start at the same indent.
    if (laid.indent_set) st.indent = laid.indent;
    chunk.erase(0, laid.consumed);
    const std::string line = DrawnLineText(laid.line);
    // Nothing to draw, but the line still ends. Forced skip arrives here with an empty chunk; the
    // next run then finds empty pending text, frees it and returns 0.
    if (line.empty()) {
        SetChunk(chunk);
        Rewind(rewind);
        ConsoleNewLine();
        if (unread_skip) FireMessageEvent(kEventUnreadSkipped, {});
        return 1;
    }
    if (!c.backlog_suppress && !c.offset_mode) {
        AppendLimited(c.line_text, line);
        AppendLimited(c.window_text, line);
    }
    // Voice log: the speech that opens here places the voice named before it.
    if ((Contains(line, kOpen) || g_markers.opened) && c.voice_log_count < kVoiceLogSize) {
        // The count points at the next free entry, where the voice is already stored. Without a
        // voice the entry is not used up, and a later speech can take it.
        TVoiceLogEntry& e = c.voice_log[c.voice_log_count];
        e.open = 1;
        if (e.voice[0] != '\0') {
            e.top_y = st.cursor_y;
            ++c.voice_log_count;
        }
    }
    TPage* page = PageFromHandle(st.page);
    if (!page) page = GetFrontPage();
    TRect rect{st.cursor_x, st.cursor_y, 0, 0};
    const int64_t advance = g_hooks.render ? g_hooks.render(st, page, line, &rect) : RenderText(&st, page, line, &rect, 1);
    // A closing bracket that Message removed can no longer be found in the line, so the flag
    // counts only on the chunk's last line. Speech that opens and closes in one line works because
    // the entry was counted above.
    if ((Contains(line, kClose) || (g_markers.closed && chunk.empty())) && c.voice_log_count > 0) {
        TVoiceLogEntry& e = c.voice_log[c.voice_log_count - 1];
        e.open = 0;
        // From the top of the first line to the bottom of this one: top 400, cursor 460 and pitch
        // 30 give 90. A height already set is kept.
        if (e.height == 0) e.height = static_cast<int32_t>(static_cast<int64_t>(st.cursor_y) + st.pitch - e.top_y);
    }
    if (!chunk.empty()) {
        SetChunk(chunk);
        ConsoleNewLine();
    } else {
        FreePendingChunk();
        // The next text carries on after this line, so the cursor moves along the writing
        // direction only. A new line is started only while text is left.
        int32_t& along = vertical ? st.cursor_y : st.cursor_x;
        along = static_cast<int32_t>(std::clamp<int64_t>(along + advance, INT32_MIN, INT32_MAX));
        // Forgets the opcode, so a script loop that comes back to the same address is recorded
        // again as new text.
        c.text_op_memo = 0;
    }
    Rewind(rewind);
    FireMessageEvent(kEventTextDrawn,
                     {engine::MakeInt(static_cast<int32_t>(PageHandle(page))), engine::MakeInt(rect.x),
                      engine::MakeInt(rect.y), engine::MakeInt(rect.w), engine::MakeInt(rect.h),
                      engine::MakeInt(st.no_wait)});
    return 1;
}

}  // namespace

void SetMessageLayoutHooks(const TMessageLayoutHooks& hooks) { g_hooks = hooks; }
const TMessageMarkers& CurrentMessageMarkers() { return g_markers; }
void InstallMessageOpcode() { SetMessageOpcode(Message); }

// Does one step per run. 1 means that something was done and the opcode was rewound to run again;
// 0 means that no text is left and the script may go on. Text that wraps over three lines
// therefore takes three drawing runs and a last one that returns 0.
int Message(int rewind) {
    TConsoleState& c = Console();
    // 1: nothing to show.
    if (!c.pending) return 0;
    if (c.pending->text[0] == '\0') {
        FreePendingChunk();
        return 0;
    }
    std::string chunk(c.pending->text);
    // 2: the chunk goes to the backlog once per opcode, not per re-run.
    const uint32_t pos = static_cast<uint32_t>(CodePosition(rewind));
    if (c.text_op_memo != pos || pos == 0) {
        if (!c.replay_mode && !c.backlog_suppress && MessageHooks().record_text) MessageHooks().record_text(chunk);
        c.text_op_memo = pos;
        g_markers = {};
    }
    // 3: a closed window opens first.
    if (!c.console_open && !c.replay_mode) {
        Rewind(rewind);
        FireMessageEvent(kEventWindowOpen, {engine::MakeInt(0), engine::MakeInt(0)});
        c.console_open = 1;
        return 1;
    }
    // 4
    if (Contains(chunk, kOpen)) c.speech_mode = 1;
    // Tested after the opening bracket, so a chunk that holds both ends with speech mode off. Both
    // tests come before step 5, which may remove the brackets.
    if (Contains(chunk, kClose)) c.speech_mode = 0;
    // 5: the speaker's name, then the speech markers.
    if (engine::GetNamePopup()) {
        const size_t at = platform::FindText(chunk, kOpen);
        // Text before the bracket is the name. The chunk is stored again from the bracket on, so
        // the next run finds it at 0 and goes past this step.
        if (at != std::string::npos && at > 0) {
            const std::string name = chunk.substr(0, at);
            SetChunk(chunk.substr(at));
            Rewind(rewind);
            FireMessageEvent(kEventSpeakerName, {engine::MakeString(name)});
            return 1;
        }
        // 「（ 「『 lose the 「 and 「「 goes; likewise for the closing ones.
        auto mark = [&](std::string_view marker, std::string_view keep, bool* flag, bool track) {
            const size_t m = platform::FindText(chunk, marker);
            if (m == std::string::npos) return;
            // Only the first match is replaced. The bracket is then gone from the text, and the
            // flag is what tells ShowLine that speech opened or closed here.
            chunk.replace(m, marker.size(), keep);
            *flag = true;
            if (track) g_markers.bracket_tracking = true;
        };
        mark("\x81\x75\x81\x69", "\x81\x69", &g_markers.opened, true);   // 「（
        mark("\x81\x75\x81\x77", "\x81\x77", &g_markers.opened, true);   // 「『
        mark("\x81\x6a\x81\x76", "\x81\x6a", &g_markers.closed, true);   // ）」
        mark("\x81\x78\x81\x76", "\x81\x78", &g_markers.closed, true);   // 』」
        mark("\x81\x75\x81\x75", "", &g_markers.opened, false);          // 「「
        mark("\x81\x76\x81\x76", "", &g_markers.closed, false);          // 」」
    }
    // Must come before the overflow test, which reads the style's height.
    FillUnsetFont(c.style);
    TTextStyle& st = c.style;
    // 6: text past the window's foot starts again at the origin after the
    // clear event; at the origin itself it is drawn, so a tiny window still
    // makes progress.
    const bool forced = engine::IsForcedSkip() != 0;
    const bool vertical = IsVerticalWriting();
    // Vertical writing overflows when the next column would pass the left edge.
    const bool over = vertical ? static_cast<int64_t>(st.cursor_x) < static_cast<int64_t>(st.origin_x) + st.height
                               : static_cast<int64_t>(st.cursor_y) > static_cast<int64_t>(st.origin_y) + st.limit_h - st.height;
    if (!CursorAtHome(st) && over) {
        if (!forced) {
            if (engine::GetHamideOut() == 1)
                engine::ReportScriptError(kOverflowFormat, chunk.c_str());
            else
                engine::LogScriptError(kOverflowFormat, chunk.c_str());
        }
        // The text is kept and the cursor goes home, so the next run passes the overflow test and
        // draws it on the cleared page.
        SetChunk(chunk);
        st.indent = 0;
        CursorToHome(&st);
        Rewind(rewind);
        if (!forced) engine::ShowScriptPosInTitle();
        FireMessageEvent(kEventClear, {});
        return 1;
    }
    // 7: forced skip draws nothing.
    bool unread_skip = false;
    if (forced) {
        // An empty chunk makes ShowLine take its path without drawing, which also fires the unread
        // event when the line was not read before.
        chunk.clear();
        unread_skip = !engine::IsLineRead();
    }
    // 8: a line that starts at the indent drops its leading spaces.
    const int64_t line_start = vertical ? static_cast<int64_t>(st.cursor_y) - st.origin_y
                                        : static_cast<int64_t>(st.cursor_x) - st.origin_x;
    if (engine::GetSpaceIndent() && st.indent != 0 && line_start == st.indent) {
        // Three passes in a fixed order, not a full trim: wide, plain, wide all go, but of plain,
        // wide, plain the last space stays.
        StripLeading(chunk, kWideSpace);
        StripLeading(chunk, " ");
        StripLeading(chunk, kWideSpace);
    }
    return ShowLine(c, chunk, rewind, unread_skip);
}

}  // namespace graphics
