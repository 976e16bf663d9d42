// backlog_replay: one entry per run into the message window, with the
// layout and the controls of live text, so fonts, breaks, events and voices
// come back as they were. The read position lives in the calling frame's
// wait counter (position + 1: a replay from 0 is not one that never began).
#include <cstring>
#include <string>
#include <string_view>

#include "engine/vm/engine_commands.h"
#include "engine/vm/run_modes.h"
#include "engine/vm/thread.h"
#include "engine/vm/vm_clock.h"
#include "graphics/text/backlog.h"
#include "graphics/text/backlog_buffer.h"
#include "graphics/text/console.h"
#include "graphics/text/message.h"
#include "platform/sjis.h"

namespace graphics {

namespace {

struct TReplayState {
    bool window_mode = false;
    int page_replayed = 0;
    int32_t start = 0;
};
TReplayState g_replay;

// The longest prefix of at most limit bytes that ends on a character.
size_t CharPrefix(std::string_view text, size_t limit) {
    size_t n = 0;
    while (n < text.size()) {
        const size_t len = platform::CharLength(text, n);
        if (n + len > limit) break;
        n += len;
    }
    return n;
}

void CopyCut(char* to, size_t capacity, std::string_view text) {
    const size_t n = CharPrefix(text, capacity - 1);
    if (n > 0) std::memcpy(to, text.data(), n);
    to[n] = '\0';
}

void Rewind(engine::TCallFrame* f, int rewind) {
    if (f->ip) f->ip -= rewind;
}

// The replayed voice names the entry its speech will commit: the last
// committed one while its speech is open, else the next.
void LogVoice(std::string_view code) {
    TConsoleState& c = Console();
    if (c.voice_log_count >= kVoiceLogSize) return;
    TVoiceLogEntry& e = c.voice_log_count > 0 && c.voice_log[c.voice_log_count - 1].open
                            ? c.voice_log[c.voice_log_count - 1]
                            : c.voice_log[c.voice_log_count];
    const std::string_view name = code.size() > 2 ? code.substr(2) : std::string_view();
    if (e.voice[0] == '\0') {
        CopyCut(e.voice, sizeof e.voice, name);
    } else if (e.voice2[0] == '\0') {
        CopyCut(e.voice2, sizeof e.voice2, name);
    } else {
        std::string joined = std::string(e.voice2) + "," + std::string(name);
        CopyCut(e.voice2, sizeof e.voice2, joined);
    }
}

int Finish(engine::TCallFrame* f) {
    TConsoleState& c = Console();
    if (c.voice_log_count > 0) {
        TVoiceLogEntry& e = c.voice_log[c.voice_log_count - 1];
        if (e.height == 0)
            e.height = static_cast<int32_t>(static_cast<int64_t>(c.style.cursor_y) + c.style.pitch - e.top_y);
    }
    f->wait_counter = 0;
    c.style.no_wait = 0;
    c.replay_mode = 0;
    return 0;
}

// Makes the text the pending chunk (the first free one).
void PendText(std::string_view text) {
    TConsoleState& c = Console();
    for (TTextChunk& chunk : c.chunks) {
        if (chunk.in_use) continue;
        CopyCut(chunk.text, sizeof chunk.text, text);
        chunk.in_use = 1;
        c.pending = &chunk;
        return;
    }
}

}  // namespace

int RunBacklogReplay(int32_t position, int rewind) {
    engine::TCallFrame* f = engine::CurrentFrame();
    if (!f) return 0;
    TConsoleState& c = Console();
    // A replayed "t" sleeps this frame as it slept the text.
    if (f->wake_time != 0 && f->wake_time != engine::kWaitForEvent) {
        engine::TScriptThread* t = engine::CurrentThread();
        const bool skipped = t && t->id == 0 && engine::ShouldSkipWait();
        if (!skipped && !engine::DeadlineReached(engine::GetVmTick(), f->wake_time)) {
            Rewind(f, rewind);
            return 1;
        }
        f->wake_time = 0;
    }
    // 1: the text in hand first, one line piece per run.
    if (c.pending && Message(rewind)) return 1;
    const uint8_t* buf = GetBacklogBuffer();
    // 2: where the replay starts.
    if (f->wait_counter == 0) {
        c.replay_mode = 1;
        g_replay = TReplayState();
        int32_t pos = position;
        if (position == kBacklogLastWindow || position == kBacklogLastPage) {
            c.replay_mode = -1;
            g_replay.window_mode = position == kBacklogLastWindow;
            pos = FindBacklogPageStart(buf, position, g_replay.window_mode);
        }
        if (pos < 0 || pos > kBacklogEnd) return Finish(f);
        g_replay.start = pos;
        f->wait_counter = static_cast<uint32_t>(pos) + 1;
    }
    // 3
    const int32_t pos = static_cast<int32_t>(f->wait_counter - 1);
    const TBacklogEntryView entry = ReadBacklogEntry(buf, pos);
    if (pos >= kBacklogEnd || !entry.kind) return Finish(f);
    const std::string_view text(entry.text, static_cast<size_t>(entry.length));
    // 4
    if (entry.kind == 1) {
        PendText(text);
        f->wait_counter = static_cast<uint32_t>(entry.next) + 1;
        Rewind(f, rewind);
        return 1;
    }
    // 5
    const bool first = pos == g_replay.start;
    const char letter = text.empty() ? '\0' : text[0];
    if (letter == 'w' && !first) return Finish(f);
    if (letter == 'n' && !g_replay.window_mode && !first && g_replay.page_replayed) return Finish(f);
    f->wait_counter = static_cast<uint32_t>(entry.next) + 1;
    Rewind(f, rewind);
    const bool skipped = letter == 'w' || letter == 'c' || (letter == 'n' && !g_replay.window_mode && first);
    if (skipped) return 1;
    // Controls run from a copy, never from inside the buffer.
    const std::string code(text);
    if (letter == 'p') {
        g_replay.page_replayed = 1;
        RunTextControl("P", 0);
    } else if (letter == 'v') {
        LogVoice(code);
        if (!c.style.no_wait) RunTextControl(code, 0);
    } else {
        RunTextControl(code, 0);
    }
    return 1;
}

}  // namespace graphics
