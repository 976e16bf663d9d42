// The engine's own picture formats by name: ".rc8" and ".rct" pages, the
// remembered last header for the size queries, the difference base name of
// the last ".rct" picture, and the picture key that scrambled pictures need.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "graphics/pages/page.h"

namespace graphics {

// Reads the header into the remembered one unless the name (compared
// exactly) is the remembered one. A file that is no engine picture leaves
// nothing remembered, so a corrected file is read again.
void ReadRcHeader(const char* name);
// From the header; 0 when the file is not an engine picture.
int GetRcWidth(const char* name);
int GetRcHeight(const char* name);
// A new 8-bit page (not kept) with the file's palette, or null.
TPage* LoadRc8(const char* name);
// A new 24-bit page (not kept), or null. A scrambled picture that does not
// descramble to its trailer (wrong or no key) gives a black page.
TPage* LoadRct(const char* name);

// Stores a header (at most 788 bytes are kept) as the remembered one.
void RememberRcImage(const char* name, std::span<const uint8_t> header);
void SetDifferenceBaseName(const std::string& name);
const std::string& GetDifferenceBaseName();
// Hands a non-empty key string to the picture descrambler; null or empty
// changes nothing.
void SetImageKey(const char* key);

}  // namespace graphics
