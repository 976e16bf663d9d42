// The backlog's walkers, its replay into the message window and the
// "backlog" command family. Positions are entry starts in the buffer
// (0..40,000; 40,000 = the end); -1 and -2 stand for the end in window and
// in page mode. The walkers trust nothing in the buffer (it may come from a
// damaged save): every step stays inside it and a bad size ends the walk.
#pragma once

#include <cstdint>

namespace graphics {

constexpr int32_t kBacklogLastWindow = -1;
constexpr int32_t kBacklogLastPage = -2;

// 1 when a window (\w) or, in page mode, a page (\n after \p or \n) starts
// at pos; a position outside 0..39,999 counts as one.
int IsBacklogBoundary(const uint8_t* buf, int32_t pos, bool window_mode);
// The start of the window or page before pos (-1 / -2: before the end, in
// window / page mode, which then holds whatever window_mode says); pos
// itself when there is none.
int32_t FindBacklogPageStart(const uint8_t* buf, int32_t pos, bool window_mode);
// The start of the window or page after pos (-1: the end); pos when none.
int32_t FindBacklogNextPage(const uint8_t* buf, int32_t pos, bool window_mode);
// Windows or pages from the end to the start (an empty buffer has one).
int32_t CountBacklogPages(const uint8_t* buf, bool window_mode);
// The start of the n-th page from the end (n <= 1: the last).
int32_t FindBacklogPagePos(const uint8_t* buf, int32_t n);
// Drops the newest history back to the start of the window before the last
// one, keeping that window's \w; nothing when no \w lies there.
void CutBacklog(uint8_t* buf);

// The entry at pos: 1 text, 2 control, 0 none (outside, or no NUL inside
// the buffer); its text (after the "\" of a control) and the next entry's
// start.
struct TBacklogEntryView {
    int kind = 0;
    const char* text = nullptr;
    int32_t length = 0;
    int32_t next = 0;
};
TBacklogEntryView ReadBacklogEntry(const uint8_t* buf, int32_t pos);

// One run of backlog_replay from position (the command's argument), with
// the calling frame's wait counter as its read position. Answers 1 while
// the replay has work (the frame moved back by rewind before any event),
// 0 once it has finished.
int RunBacklogReplay(int32_t position, int rewind);

// The family's commands and the window's recording hooks.
void InstallBacklog();

}  // namespace graphics
