// The message backlog's memory: one 40,000-byte buffer that the message
// text code fills and that a save carries whole (its layout belongs to the
// backlog).
#pragma once

#include <cstddef>
#include <cstdint>

namespace graphics {

constexpr size_t kBacklogBufferBytes = 40000;
extern uint8_t BacklogBuffer[kBacklogBufferBytes];
inline uint8_t* GetBacklogBuffer() { return BacklogBuffer; }

}  // namespace graphics
