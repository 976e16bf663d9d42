// The script's access to the front page: get_frontbuffer and
// set_frontbuffer.
#pragma once

namespace graphics {

void RegisterFrontBufferCommands();
// Re-lays the window out for a new front page; the display modes install it.
void SetReapplyDisplayModeHook(void (*hook)());

}  // namespace graphics
