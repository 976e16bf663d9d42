#include "graphics/text/backlog_buffer.h"

namespace graphics {

uint8_t BacklogBuffer[kBacklogBufferBytes] = {};

}  // namespace graphics
