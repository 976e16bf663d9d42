// The glyph cache: finished 1x glyphs of one face and size, indexed by the
// character's glyph index (its byte, or first byte + 256 x second byte), so
// text already drawn once needs no font work. One cache is selected at a
// time; the renderer reads and fills it while its style matches.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace graphics {

constexpr int kGlyphFaceSize = 260;
constexpr int kGlyphCount = 65536;
constexpr uint32_t kGlyphBlockStep = 0x80000;
constexpr size_t kGlyphCacheHeaderSize = 327960;

struct TGlyphCacheHeader {
    char face[kGlyphFaceSize] = {};  // CP932, NUL-terminated; empty = none selected
    int32_t width4 = 0;              // the face's character width at four times the size
    int32_t height4 = 0;
    uint8_t advance[kGlyphCount] = {};   // 1x pixels, 0 = no glyph
    uint32_t offset[kGlyphCount] = {};   // into the glyph data, 0 = no glyph
    uint32_t capacity = 0;
    uint32_t used = 0;
    uint32_t reserved = 0;
};

struct TGlyphCache {
    std::unique_ptr<TGlyphCacheHeader> header = std::make_unique<TGlyphCacheHeader>();
    std::vector<uint8_t> block;  // capacity bytes
    int modified = 0;
    int shipped = 0;  // loaded from a named data file: never written back
};

// The glyph index of the character at text[pos] of length len (1 or 2).
inline uint32_t GlyphIndexAt(std::string_view text, size_t pos, size_t len) {
    const uint32_t b0 = static_cast<uint8_t>(text[pos]);
    return len == 2 ? b0 + 256 * static_cast<uint32_t>(static_cast<uint8_t>(text[pos + 1])) : b0;
}

// An empty cache of a face and sizes: all tables 0, a 0x80000-byte block,
// used 4.
void ResetGlyphCache(TGlyphCache* cache, std::string_view face, int32_t width4, int32_t height4);
// The same for the header alone (the block is left as it is).
void ResetGlyphHeader(TGlyphCache* cache, std::string_view face, int32_t width4, int32_t height4);
// The row height of a cache's glyphs (height x 4 / 4).
inline int GlyphCacheRowHeight(const TGlyphCache& cache) { return cache.header->height4 / 4; }
// The advance of a stored glyph, 0 when the cache has none for the index.
int CachedGlyphAdvance(const TGlyphCache& cache, uint32_t index);
// Appends a horizontal glyph of h rows of advance bytes from src (rows
// stride apart). An advance of 0 or above 255 is not stored (the table holds
// a byte); the block grows by 0x80000 until the glyph fits. 1 when stored.
int StoreGlyph(TGlyphCache* cache, uint32_t index, int advance, const uint8_t* src, ptrdiff_t stride);
// Copies h rows of the glyph's advance bytes to dst; returns h (0 when the
// cache has no such glyph).
int FetchGlyph(const TGlyphCache& cache, uint32_t index, uint8_t* dst, ptrdiff_t stride);

// The same for a vertical glyph: advance rows of h bytes (its columns
// along the line), from src rows stride apart.
int StoreGlyphVertical(TGlyphCache* cache, uint32_t index, int advance, const uint8_t* src, ptrdiff_t stride);
// Copies the advance rows of h bytes of a vertical glyph to dst; returns
// the advance (0 when the cache has no such glyph).
int FetchGlyphVertical(const TGlyphCache& cache, uint32_t index, uint8_t* dst, ptrdiff_t stride);

// The selected cache (face empty when none is selected).
TGlyphCache& SelectedGlyphCache();
// True while a cache of exactly this face (byte comparison), width x 4 and
// height x 4 is selected.
bool GlyphCacheMatches(std::string_view face, int64_t width4, int64_t height4);

}  // namespace graphics
