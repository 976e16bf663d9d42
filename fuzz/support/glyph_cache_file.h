// A small valid glyph-cache file (face "Face", width x 4 = 8, height x 4 =
// 12, three glyphs) for the glyph-cache fuzz target and its seeds.
#pragma once

#include <cstdint>
#include <vector>

#include "graphics/text/glyph_cache.h"
#include "graphics/text/glyph_cache_file.h"

namespace fuzzsupport {

inline std::vector<uint8_t> TemplateGlyphCacheFile() {
    graphics::TGlyphCache cache;
    graphics::ResetGlyphCache(&cache, "Face", 8, 12);
    const uint8_t pixels[9] = {0, 51, 102, 153, 204, 255, 17, 34, 68};
    graphics::StoreGlyph(&cache, 65, 2, pixels, 2);
    graphics::StoreGlyph(&cache, 66, 3, pixels, 3);
    graphics::StoreGlyph(&cache, 40000, 1, pixels, 1);
    return graphics::SerializeGlyphCache(cache);
}

}  // namespace fuzzsupport
