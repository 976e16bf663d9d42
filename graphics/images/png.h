// PNG pictures by name: existence, size and page copies, through the memory
// of the last header and the last decoded picture. Every failed read shows
// the "PNG error" box once per file and leaves no page.
#pragma once

#include "graphics/pages/page.h"

namespace graphics {

// Fill the last-header and last-picture memories; 0, or -1 after a failure.
int ReadPngHeader(const char* name);
int DecodePng(const char* name);
// 1 when the file exists; for an alpha name whose file is absent, 1 when the
// base file has an alpha page.
int PngExists(const char* name);
int GetPngWidth(const char* name);
int GetPngHeight(const char* name);
// A new page the caller owns (not kept): the colour page, or for an alpha
// request the alpha page; null when there is none.
TPage* LoadPng(const char* name);
// The outcome (a TPngResult) of the last header read or decode that ran.
int LastPngResult();
// Forgets both memories and frees their pages (the files changed, tests).
void ForgetPngMemories();

}  // namespace graphics
