// JPEG pictures by name: size from the remembered header and 24-bit pages.
#pragma once

#include "graphics/pages/page.h"

namespace graphics {

// Reads the header into the remembered one unless the name (compared
// exactly) is the remembered one.
void ReadJpegHeader(const char* name);
int GetJpegWidth(const char* name);
int GetJpegHeight(const char* name);
// A new 24-bit page the caller owns (not kept), or null when the file does
// not decode.
TPage* LoadJpeg(const char* name);
// Forgets the remembered header (the files changed, tests).
void ForgetJpegHeader();

}  // namespace graphics
