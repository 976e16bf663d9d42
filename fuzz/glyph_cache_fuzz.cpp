// Fuzz target: glyph-cache files. The first byte picks the form: even, the
// rest is the whole file (short and damaged headers); odd, the rest patches
// a valid file (u32 offset, u8 length, bytes; repeated), so damage deep in
// the 327,960-byte header is reached with small inputs. Whatever is loaded
// fetches every glyph within its table (as a horizontal and as a vertical
// glyph) and reads back the same after a write.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/support/glyph_cache_file.h"
#include "graphics/text/glyph_cache.h"
#include "graphics/text/glyph_cache_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::vector<uint8_t> file;
    if ((data[0] & 1) == 0) {
        file.assign(data + 1, data + size);
    } else {
        static const std::vector<uint8_t> base = fuzzsupport::TemplateGlyphCacheFile();
        file = base;
        size_t at = 1;
        while (at + 5 <= size) {
            uint32_t offset;
            std::memcpy(&offset, data + at, 4);
            size_t length = data[at + 4];
            at += 5;
            length = std::min(length, size - at);
            for (size_t k = 0; k < length; ++k) file[(offset + k) % file.size()] = data[at + k];
            at += length;
        }
    }
    graphics::TGlyphCache cache;
    graphics::ParseGlyphCache(file, "Face", 8, 12, &cache);
    if (cache.header->used < 4 || cache.header->used > cache.block.size()) std::abort();
    uint8_t out[255 * 3];
    for (uint32_t i = 0; i < graphics::kGlyphCount; ++i) {
        int advance = graphics::CachedGlyphAdvance(cache, i);
        if (advance && graphics::FetchGlyph(cache, i, out, advance) != 3) std::abort();
        // The same entry read as a vertical glyph (advance rows of h bytes).
        if (advance && graphics::FetchGlyphVertical(cache, i, out, 3) != advance) std::abort();
    }
    // Written and read again, the same glyphs come back.
    auto again = graphics::SerializeGlyphCache(cache);
    graphics::TGlyphCache second;
    graphics::ParseGlyphCache(again, "Face", 8, 12, &second);
    if (second.header->used != cache.header->used) std::abort();
    if (std::memcmp(second.header->advance, cache.header->advance, graphics::kGlyphCount) != 0) std::abort();
    return 0;
}
