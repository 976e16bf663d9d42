// The start-up build of the glyph caches named by FC_NAME, FC_HEIGHT,
// FC_WIDTH, FC_PROPORTIONAL (and the same keys ending in 2), from a built-in
// list of characters, for caches that have no file yet. Nothing while
// LOADSAVEDISABLE is 1.
#pragma once

#include <cstdint>
#include <vector>

#include "graphics/text/glyph_cache.h"

namespace graphics {

// The built-in list: the symbols and kana, then JIS level 1 in code order
// (CP932 codes, lead byte high).
const std::vector<uint16_t>& BuiltinGlyphList();

void BuildGlyphCache();
void BuildSecondGlyphCache();
// One builder by its key suffix ("" or "2"); 1 when a file was written.
int BuildGlyphCacheFromKeys(const char* suffix);

}  // namespace graphics
