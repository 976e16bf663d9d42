// The backlog's walkers: backwards by the u16 size at each entry's end,
// forwards by each entry's NUL. A buffer from a damaged save gives short
// walks: a size below 3, a start before the buffer or a NUL beyond it ends
// the walk where it stands.
#include <cstring>

#include "graphics/text/backlog.h"
#include "graphics/text/backlog_buffer.h"

namespace graphics {

namespace {

constexpr int32_t kEnd = kBacklogEnd;

// The start of the entry ending at e, or -1.
int32_t PreviousEntry(const uint8_t* buf, int32_t e) {
    if (e < 3 || e > kEnd) return -1;
    const int32_t size = buf[e - 2] | (buf[e - 1] << 8);
    if (size < 3 || size > e) return -1;
    return e - size;
}

// A control entry of the given letter at pos.
bool IsControl(const uint8_t* buf, int32_t pos, char letter) {
    return pos >= 0 && pos + 1 < kEnd && buf[pos] == '\\' && buf[pos + 1] == static_cast<uint8_t>(letter);
}

}  // namespace

TBacklogEntryView ReadBacklogEntry(const uint8_t* buf, int32_t pos) {
    TBacklogEntryView v;
    if (pos < 0 || pos >= kEnd) return v;
    const void* nul = std::memchr(buf + pos, 0, static_cast<size_t>(kEnd - pos));
    if (!nul) return v;
    const int32_t at = static_cast<int32_t>(static_cast<const uint8_t*>(nul) - buf);
    if (at + 3 > kEnd) return v;
    const bool control = buf[pos] == '\\';
    v.kind = control ? 2 : 1;
    v.text = reinterpret_cast<const char*>(buf + pos + (control ? 1 : 0));
    v.length = at - pos - (control ? 1 : 0);
    v.next = at + 3;
    return v;
}

int IsBacklogBoundary(const uint8_t* buf, int32_t pos, bool window_mode) {
    if (pos < 0 || pos >= kEnd) return 1;
    if (IsControl(buf, pos, 'w')) return 1;
    if (window_mode || !IsControl(buf, pos, 'n')) return 0;
    const int32_t before = PreviousEntry(buf, pos);
    return before >= 0 && (IsControl(buf, before, 'p') || IsControl(buf, before, 'n')) ? 1 : 0;
}

int32_t FindBacklogPageStart(const uint8_t* buf, int32_t pos, bool window_mode) {
    if (pos == kBacklogLastWindow || pos == kBacklogLastPage) {
        window_mode = pos == kBacklogLastWindow;
        pos = kEnd;
    } else if (pos < 0 || pos > kEnd) {
        return pos;
    }
    // From the end the nearest start counts; elsewhere the walk must first
    // pass something shown, so the start pos stands on is not found again.
    const bool from_end = pos == kEnd;
    bool shown = false;
    for (int32_t e = pos;;) {
        const int32_t s = PreviousEntry(buf, e);
        if (s < 0) break;
        if (buf[s] != '\\' || IsControl(buf, s, 'p')) shown = true;
        if (IsBacklogBoundary(buf, s, window_mode) && (shown || from_end)) return s;
        e = s;
    }
    return pos;
}

int32_t FindBacklogNextPage(const uint8_t* buf, int32_t pos, bool window_mode) {
    if (pos == kBacklogLastWindow) pos = kEnd;
    if (pos < 0 || pos >= kEnd) return pos;
    const TBacklogEntryView here = ReadBacklogEntry(buf, pos);
    if (!here.kind || here.next >= kEnd) return pos;
    // The next start after pos...
    int32_t b = here.next;
    for (;;) {
        if (b >= kEnd) return pos;
        if (IsBacklogBoundary(buf, b, window_mode)) break;
        const TBacklogEntryView v = ReadBacklogEntry(buf, b);
        if (!v.kind) return pos;
        b = v.next;
    }
    // ...and the last of the starts that follow it before anything shown.
    for (int32_t at = ReadBacklogEntry(buf, b).next; at > 0 && at < kEnd;) {
        const TBacklogEntryView v = ReadBacklogEntry(buf, at);
        if (!v.kind) break;
        if (IsBacklogBoundary(buf, at, window_mode)) {
            b = at;
        } else if (v.kind == 1 || IsControl(buf, at, 'p')) {
            break;
        }
        at = v.next;
    }
    return b;
}

int32_t CountBacklogPages(const uint8_t* buf, bool window_mode) {
    int32_t pos = FindBacklogPageStart(buf, window_mode ? kBacklogLastWindow : kBacklogLastPage, window_mode);
    int32_t count = 1;
    // Each step lands strictly before the last, so the count ends.
    for (;;) {
        const int32_t before = FindBacklogPageStart(buf, pos, window_mode);
        if (before == pos) break;
        ++count;
        pos = before;
    }
    return count;
}

int32_t FindBacklogPagePos(const uint8_t* buf, int32_t n) {
    int32_t pos = FindBacklogPageStart(buf, kBacklogLastPage, false);
    for (int32_t i = 1; i < n; ++i) {
        const int32_t before = FindBacklogPageStart(buf, pos, false);
        if (before == pos) break;
        pos = before;
    }
    return pos;
}

void CutBacklog(uint8_t* buf) {
    const int32_t last = FindBacklogPageStart(buf, kBacklogLastWindow, true);
    const int32_t p = FindBacklogPageStart(buf, last, true);
    if (!IsControl(buf, p, 'w')) return;
    const TBacklogEntryView w = ReadBacklogEntry(buf, p);
    if (!w.kind || w.next > kEnd) return;
    const size_t keep = static_cast<size_t>(w.next);
    std::memmove(buf + kBacklogBufferBytes - keep, buf, keep);
    std::memset(buf, 0, kBacklogBufferBytes - keep);
}

}  // namespace graphics
