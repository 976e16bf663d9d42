/*
 * Keeps finished glyphs in one growing byte block, with a header that maps a glyph index to an
 * advance and an offset into that block. A reset names the face and sizes; after that each store
 * appends at the used mark and each fetch checks the entry and copies its rows out. Storing an
 * index again appends a new copy and repoints the entry, leaving the old bytes in place. An empty
 * face means that no cache is selected, and then stores and lookups are refused.
 */
#include "graphics/text/glyph_cache.h"

#include <cstring>

namespace graphics {

namespace {

// The bytes a glyph takes, or 0 when it cannot be stored.
uint64_t GlyphBytes(int advance, int rows) {
    // The upper limit is what the one-byte advance table can hold.
    if (advance <= 0 || advance > 255 || rows <= 0) return 0;
    return static_cast<uint64_t>(advance) * static_cast<uint64_t>(rows);
}

}  // namespace

// Brings the block back to one step, all zero, which matches the capacity the header reset writes.
// A grown block is cleared before the resize so that no old glyph bytes survive.
void ResetGlyphCache(TGlyphCache* cache, std::string_view face, int32_t width4, int32_t height4) {
    ResetGlyphHeader(cache, face, width4, height4);
    if (cache->block.size() != kGlyphBlockStep) {
        cache->block.clear();
        cache->block.resize(kGlyphBlockStep, 0);
    } else {
        std::memset(cache->block.data(), 0, kGlyphBlockStep);
    }
}

// The face must not be a view of this header's own face, which is zeroed before the copy. Names
// are cut to 259 bytes so that a NUL remains. Capacity is set to one step whatever the block's
// size, so the caller must bring the block into line.
void ResetGlyphHeader(TGlyphCache* cache, std::string_view face, int32_t width4, int32_t height4) {
    if (!cache->header) cache->header = std::make_unique<TGlyphCacheHeader>();
    TGlyphCacheHeader& h = *cache->header;
    std::memset(h.face, 0, sizeof h.face);
    std::memcpy(h.face, face.data(), face.size() < kGlyphFaceSize - 1 ? face.size() : kGlyphFaceSize - 1);
    h.width4 = width4;
    h.height4 = height4;
    std::memset(h.advance, 0, sizeof h.advance);
    std::memset(h.offset, 0, sizeof h.offset);
    h.capacity = kGlyphBlockStep;
    // Glyph data starts at 4 because an offset of 0 marks a missing glyph.
    h.used = 4;
    h.reserved = 0;
    cache->modified = 0;
    cache->shipped = 0;
}

int CachedGlyphAdvance(const TGlyphCache& cache, uint32_t index) {
    if (index >= kGlyphCount || !cache.header->face[0]) return 0;
    if (cache.header->offset[index] == 0) return 0;
    return cache.header->advance[index];
}

namespace {

// Appends lines rows of length bytes (h x advance or advance x h) as the
// glyph of index.
int StoreBlock(TGlyphCache* cache, uint32_t index, int advance, int lines, int length, const uint8_t* src,
               ptrdiff_t stride) {
    TGlyphCacheHeader& h = *cache->header;
    const uint64_t bytes = GlyphBytes(advance, GlyphCacheRowHeight(*cache));
    // All refusals come before the first change, so a return of 0 leaves the cache as it was.
    if (index >= kGlyphCount || !h.face[0] || bytes == 0 || !src) return 0;
    // The Part's margin: grow when used + advance x 4 x h + 16 reaches the
    // capacity, and keep growing until the glyph itself fits.
    uint64_t capacity = cache->block.size();
    while (h.used + bytes * 4 + 16 >= capacity) capacity += kGlyphBlockStep;
    // A 24 by 24 glyph takes 576 bytes, so the first step of 524288 is outgrown once used reaches
    // 521968, which is 524288 - 2304 - 16. Offsets and capacity are 32-bit fields, hence the
    // limit.
    if (capacity > UINT32_MAX) return 0;
    // Growing can move the block, so dst is taken only afterwards, and src must not point into the
    // block.
    if (capacity != cache->block.size()) cache->block.resize(capacity, 0);
    h.capacity = static_cast<uint32_t>(capacity);
    h.advance[index] = static_cast<uint8_t>(advance);
    h.offset[index] = h.used;
    uint8_t* dst = cache->block.data() + h.used;
    for (int r = 0; r < lines; ++r) std::memcpy(dst + static_cast<size_t>(r) * length, src + r * stride, length);
    h.used += static_cast<uint32_t>(bytes);
    cache->modified = 1;
    return 1;
}

// Copies a stored glyph of lines rows of length bytes out; false when the
// entry points outside the data.
bool FetchBlock(const TGlyphCache& cache, uint32_t index, int lines, int length, uint8_t* dst, ptrdiff_t stride) {
    const uint64_t start = cache.header->offset[index];
    const uint64_t bytes = static_cast<uint64_t>(lines) * length;
    // Checked in 64 bits so the sum cannot wrap, and against both the used mark and the real block
    // size, since the header and the block are separate data.
    if (start + bytes > cache.header->used || start + bytes > cache.block.size()) return false;
    const uint8_t* src = cache.block.data() + start;
    for (int r = 0; r < lines; ++r) std::memcpy(dst + r * stride, src + static_cast<size_t>(r) * length, length);
    return true;
}

}  // namespace

int StoreGlyph(TGlyphCache* cache, uint32_t index, int advance, const uint8_t* src, ptrdiff_t stride) {
    return StoreBlock(cache, index, advance, GlyphCacheRowHeight(*cache), advance, src, stride);
}

// Takes as many bytes as the horizontal form but in the other layout: advance 12 and height 24
// make 12 rows of 24 bytes instead of 24 rows of 12. The cache does not record the layout, so a
// glyph must be fetched the way it was stored.
int StoreGlyphVertical(TGlyphCache* cache, uint32_t index, int advance, const uint8_t* src, ptrdiff_t stride) {
    return StoreBlock(cache, index, advance, advance, GlyphCacheRowHeight(*cache), src, stride);
}

// The caller's dst needs room for every row at the given stride. An entry that fails the bounds
// check also gives 0, with nothing copied.
int FetchGlyph(const TGlyphCache& cache, uint32_t index, uint8_t* dst, ptrdiff_t stride) {
    const int advance = CachedGlyphAdvance(cache, index);
    const int rows = GlyphCacheRowHeight(cache);
    if (advance == 0 || rows <= 0) return 0;
    return FetchBlock(cache, index, rows, advance, dst, stride) ? rows : 0;
}

int FetchGlyphVertical(const TGlyphCache& cache, uint32_t index, uint8_t* dst, ptrdiff_t stride) {
    const int advance = CachedGlyphAdvance(cache, index);
    const int h = GlyphCacheRowHeight(cache);
    if (advance == 0 || h <= 0) return 0;
    return FetchBlock(cache, index, advance, h, dst, stride) ? advance : 0;
}

TGlyphCache& SelectedGlyphCache() {
    static TGlyphCache cache;
    return cache;
}

// The sizes are compared in 64 bits, so a large scaled size cannot wrap into a false match. A face
// name over 259 bytes never matches, because the header holds it cut.
bool GlyphCacheMatches(std::string_view face, int64_t width4, int64_t height4) {
    const TGlyphCacheHeader& h = *SelectedGlyphCache().header;
    if (!h.face[0]) return false;
    return std::string_view(h.face) == face && h.width4 == width4 && h.height4 == height4;
}

}  // namespace graphics
