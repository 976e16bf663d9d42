// The message backlog's memory: one 40,000-byte buffer of entries that the
// message text code fills and that a save carries whole. Each entry ends in
// its own little-endian u16 size, so the newest entry ends at the buffer's
// end and the walk goes backwards from there:
//   text:    the text, NUL, u16 (length + 3)
//   control: "\", the control, NUL, u16 (length + 4)
// Zero bytes before the oldest entry mark the start of the recorded part.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace graphics {

constexpr size_t kBacklogBufferBytes = 40000;
constexpr int32_t kBacklogEnd = static_cast<int32_t>(kBacklogBufferBytes);
extern uint8_t BacklogBuffer[kBacklogBufferBytes];
inline uint8_t* GetBacklogBuffer() { return BacklogBuffer; }

// Appends one entry to buf, moving the older bytes towards the start (the
// oldest are lost). The text stops at its first NUL; a text beginning with
// "\" is kept with a full-width "＼" there, so it never reads as a control.
// An entry that would not fit in the buffer is not recorded.
void AppendBacklogText(uint8_t* buf, std::string_view text);
void AppendBacklogControl(uint8_t* buf, std::string_view control);

// The recording hooks of the message window, onto BacklogBuffer.
void RecordBacklogText(std::string_view text);
void RecordBacklogControl(std::string_view control);

}  // namespace graphics
