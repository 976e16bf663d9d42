// BMP pictures by name: existence, size and page copies, through the memory
// of the last decoded BMP so that "exists, width, height, load" reads once.
#pragma once

#include "graphics/pages/page.h"

namespace graphics {

// Decodes the named file into the last-BMP memory (names compare without
// regard to case).
void ReadBmpFile(const char* name);
// 1 when the file exists; for an alpha name whose file is absent, 1 when the
// base file decodes to a 24-bit page with an alpha page.
int BmpExists(const char* name);
int GetBmpWidth(const char* name);
int GetBmpHeight(const char* name);
// A new page the caller owns (not kept): the colour page, or the alpha page
// for an alpha request; null when there is none.
TPage* LoadBmp(const char* name);
// Forgets the memory and frees its pages (the files changed, tests).
void ForgetBmpMemory();

}  // namespace graphics
