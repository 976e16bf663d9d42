// The mouse pointer: position (screen coordinates), warping, clipping,
// showing and hiding, and a cursor image from a file.
#pragma once

#include <string>

#include "platform/win32_types.h"

namespace platform {

bool GetCursorPos(POINT* pt);
bool SetCursorPos(int x, int y);
// Counter as in Windows: the pointer shows while it is 0 or more.
int ShowCursor(bool show);
// rect null frees the pointer.
bool ClipCursor(const RECT* rect);
// A cursor from a .cur/.ico/.bmp/.png file path (UTF-8 on disk); 0 when it
// cannot be loaded. 0 given to SetCursor means the standard arrow.
using HCURSOR = uint32_t;
HCURSOR LoadCursorFromFile(const std::string& path);
HCURSOR SetCursor(HCURSOR cursor);
// The image of a .cur/.ico file nearest width x height, scaled to it; 0
// when the file cannot be read or holds no image it reads.
HCURSOR LoadCursorFromFileSized(const std::string& path, int width, int height);
// Frees a loaded or made cursor; the standard arrow stands in when it was
// the current one.
bool DestroyCursor(HCURSOR cursor);
// A cursor of that size with every pixel transparent (a hidden pointer that
// still moves); 0 when it cannot be made.
HCURSOR CreateBlankCursor(int width, int height);
HCURSOR GetCursor();

}  // namespace platform
