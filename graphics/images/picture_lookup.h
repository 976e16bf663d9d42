// Picture lookup: script picture names (no folder, no extension) to files,
// and loading through the decoded-image cache.
#pragma once

#include <string>

#include "graphics/pages/page.h"

namespace graphics {

// Finds the file of a picture name: the cached picture of that name, else
// the first of ".png", ".bmp", ".jpg", ".rct", ".rc8" that exists (alpha
// names included). 0 and the file name, or -1 and the bare name.
int ResolveImageFile(const char* picture, std::string& file);
// Forgets the remembered last query (the files changed).
void ForgetImageFileQuery();

// 1 when the picture is 24-bit, else 0 (PNG, BMP and JPEG pictures are
// loaded and cached to find out).
int IsImage24Bit(const char* file);
// A new page the caller owns (not kept), or null when the file gives none.
TPage* LoadImage(const char* file);
// A page for reading only: on a hit the cached page itself, pinned until
// ReleaseSharedImage; else a new page. Null when the file gives none.
TPage* LoadImageShared(const char* file);
// Applies the base picture of the last loaded difference picture: its pure
// red pixels take the base's pixels. False when the base forms a cycle with
// the pictures being loaded (the page is then not to be used).
bool ApplyDifferenceImage(TPage* page);
// Ends a shared use: unpins a cached page, frees an uncached one.
void ReleaseSharedImage(TPage* page);

}  // namespace graphics
