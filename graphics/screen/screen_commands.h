// The script commands of the screen: the lock, invalidation, shake, zoom and
// view commands.
#pragma once

namespace graphics {

void RegisterScreenCommands();

// Seams for the display-mode code, which arrives with its own issue:
// screen_set_size's client resize (SetClientSize, the two window moves and
// UpdateMenuRevealHeight), and the full-screen size queries. Without them
// the resize does nothing and the queries answer the size they are given.
using ScreenSizeHook = void (*)(int width, int height);
using FullScreenSizeHook = int (*)(int width, int height);
void SetScreenSizeHook(ScreenSizeHook hook);
void SetFullScreenSizeHooks(FullScreenSizeHook width, FullScreenSizeHook height);

}  // namespace graphics
