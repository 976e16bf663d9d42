// Glyph-cache files: "fc_<face>_<width x 4>x<height x 4>.fcd" (or "fca_"
// with FONTCACHESMART), a 327,960-byte header and the glyph data, little
// endian. Looked up among the game's data files, then under "savedata" below
// the save root; written only there, and never over a shipped one.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "graphics/text/glyph_cache.h"

namespace graphics {

// The largest glyph data a file may bring.
constexpr uint32_t kMaxGlyphData = 64u << 20;

// The file name for a face and the sizes x 4 (CP932).
std::string GlyphCacheFileName(std::string_view face, int32_t width4, int32_t height4);
// False for a face that cannot name a file ("/", "\\" or ".." in it, or not
// converting to UTF-8): such a cache lives in memory only.
bool FaceCanNameFile(std::string_view face);

// The header and the used glyph data, field by field.
std::vector<uint8_t> SerializeGlyphCache(const TGlyphCache& cache);
// A cache from a file's bytes for the selection (face, sizes x 4). Anything
// that does not fit the selection or the bytes gives an empty cache of the
// selection; entries that point outside the data are dropped.
void ParseGlyphCache(std::span<const uint8_t> bytes, std::string_view face, int32_t width4, int32_t height4,
                     TGlyphCache* cache);

// font_cache_select: selects the cache of the face at width x 4 and
// height x 4 (width and height as the script gives them).
void SelectGlyphCache(std::string_view face, int32_t height, int32_t width);
// Writes the selected cache when it changed (unless LOADSAVEDISABLE, and
// never when a named data file of its name exists), then frees it.
void CloseGlyphCache();
// 1 when a file for the face and sizes exists (a named data file or under
// "savedata"); an empty face counts as existing.
int GlyphCacheFileExists(std::string_view face, int32_t height, int32_t width);
// Writes a cache to "savedata\" + name under the save root, creating the
// folder. False (logged) on failure; the old file then stays.
bool WriteGlyphCacheFile(const TGlyphCache& cache);

// Counts every attempt to open or write a cache file (tests).
int GlyphCacheFileCalls();

}  // namespace graphics
