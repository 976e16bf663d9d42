/*
 * Moves glyph caches between memory and disk, and keeps one of them selected. Selecting closes the
 * old cache first, which may write it out, then reads the file for the new face and sizes and
 * parses it. A missing or unfit file is no error: the selection starts empty. SerializeGlyphCache
 * and ParseInto mirror each other through the same byte positions, so a change to one needs the
 * same change in the other. WriteGlyphCacheFile also takes a cache that was never selected, as the
 * start-up builder does.
 */
#include "graphics/text/glyph_cache_file.h"

#include <cstdio>
#include <cstring>

#include "engine/config/settings.h"
#include "engine/debug/debug_log.h"
#include "engine/debug/save_path.h"
#include "engine/files/atomic_file.h"
#include "engine/files/ffopen.h"
#include "platform/sjis.h"

namespace graphics {

namespace {

// The fields lie end to end: two 4-byte sizes at 260 and 264, then one advance byte per glyph (268
// + 65536 = 65804), then 4-byte offsets (65804 + 262144 = 327948). Three more words end the header
// at 327960.
constexpr size_t kAdvanceAt = 268, kOffsetAt = 65804, kCapacityAt = 327948, kUsedAt = 327952, kReservedAt = 327956;

// Goes up once per read, write or existence check, even when a check tries both places.
int g_fileCalls = 0;

// Written byte by byte so the file is little endian on every host: 327960 (0x50118) becomes 18 01
// 05 00.
void PutU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t GetU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

std::string SaveDataName(const std::string& name) { return "savedata\\" + name; }

// Reads at most limit bytes of a stream.
std::vector<uint8_t> ReadStream(FILE* f, size_t limit) {
    std::vector<uint8_t> out;
    uint8_t buffer[65536];
    while (out.size() < limit) {
        size_t want = std::min(sizeof buffer, limit - out.size());
        size_t n = std::fread(buffer, 1, want, f);
        out.insert(out.end(), buffer, buffer + n);
        // A short read is the end of the file or an error. Either way the bytes so far are kept,
        // and ParseInto's length checks decide whether they are enough.
        if (n < want) break;
    }
    return out;
}

// The bytes of a cache file: the named data file when there is one (shipped
// = 1), else the one under "savedata"; empty when neither opens.
std::vector<uint8_t> ReadCacheFile(const std::string& name, int* shipped) {
    *shipped = 0;
    ++g_fileCalls;
    const size_t limit = kGlyphCacheHeaderSize + kMaxGlyphData;
    // A named file that is present but does not open falls through to the one under "savedata".
    if (engine::IsNamedFilePresent(name.c_str())) {
        if (FILE* f = engine::Ffopen(name.c_str(), "rb")) {
            *shipped = 1;
            auto bytes = ReadStream(f, limit);
            std::fclose(f);
            return bytes;
        }
    }
    auto path = engine::SavePathOnDisk(SaveDataName(name));
    if (!path) return {};
    FILE* f = std::fopen(path->c_str(), "rb");
    if (!f) return {};
    auto bytes = ReadStream(f, limit);
    std::fclose(f);
    return bytes;
}

// A view into the header, so it lasts only until the cache is reset.
std::string_view FaceOf(const TGlyphCache& cache) { return std::string_view(cache.header->face); }

}  // namespace

// Width comes first: width 12 and height 24 arrive as 48 and 96 and give "_048x096.fcd". The
// prefix follows the smart setting, so caches made under the two settings never share a file.
std::string GlyphCacheFileName(std::string_view face, int32_t width4, int32_t height4) {
    char sizes[32];
    std::snprintf(sizes, sizeof sizes, "_%03dx%03d.fcd", width4, height4);
    return std::string(engine::GetFontCacheSmart() ? "fca_" : "fc_") + std::string(face) + sizes;
}

bool FaceCanNameFile(std::string_view face) {
    if (platform::FindChar(face, '/') != std::string_view::npos) return false;
    if (platform::FindChar(face, '\\') != std::string_view::npos) return false;
    if (platform::FindText(face, "..") != std::string_view::npos) return false;
    return platform::Cp932ToUtf8Strict(face).has_value();
}

std::vector<uint8_t> SerializeGlyphCache(const TGlyphCache& cache) {
    const TGlyphCacheHeader& h = *cache.header;
    // Held to the block's real size so the copy below cannot read past it.
    const uint32_t used = std::min<uint32_t>(h.used, static_cast<uint32_t>(cache.block.size()));
    std::vector<uint8_t> out(kGlyphCacheHeaderSize + used, 0);
    std::memcpy(out.data(), h.face, kGlyphFaceSize);
    out[kGlyphFaceSize - 1] = 0;
    PutU32(&out[260], static_cast<uint32_t>(h.width4));
    PutU32(&out[264], static_cast<uint32_t>(h.height4));
    std::memcpy(&out[kAdvanceAt], h.advance, kGlyphCount);
    for (int i = 0; i < kGlyphCount; ++i) PutU32(&out[kOffsetAt + 4 * static_cast<size_t>(i)], h.offset[i]);
    // ParseInto does not read the capacity back; it works out its own from the used size.
    PutU32(&out[kCapacityAt], h.capacity);
    PutU32(&out[kUsedAt], used);
    PutU32(&out[kReservedAt], 0);
    if (used) std::memcpy(&out[kGlyphCacheHeaderSize], cache.block.data(), used);
    return out;
}

static bool ParseInto(std::span<const uint8_t> bytes, std::string_view face, int32_t width4, int32_t height4,
                      TGlyphCache* cache);

void ParseGlyphCache(std::span<const uint8_t> bytes, std::string_view face, int32_t width4, int32_t height4,
                     TGlyphCache* cache) {
    // Checked first, so a good file costs no block of its own to clear.
    if (!ParseInto(bytes, face, width4, height4, cache)) ResetGlyphCache(cache, face, width4, height4);
}

// Every check that can fail comes before the first write to the cache, so false leaves it
// untouched for the caller to reset.
static bool ParseInto(std::span<const uint8_t> bytes, std::string_view face, int32_t width4, int32_t height4,
                      TGlyphCache* cache) {
    if (bytes.size() < kGlyphCacheHeaderSize) return false;
    // The face is cut at byte 259 when the file has no NUL in it.
    const char* f = reinterpret_cast<const char*>(bytes.data());
    std::string_view fileFace(f, strnlen(f, kGlyphFaceSize - 1));
    if (fileFace != face.substr(0, std::min<size_t>(face.size(), kGlyphFaceSize - 1))) return false;
    if (static_cast<int32_t>(GetU32(&bytes[260])) != width4 || static_cast<int32_t>(GetU32(&bytes[264])) != height4)
        return false;
    const uint32_t used = GetU32(&bytes[kUsedAt]);
    // The subtraction cannot wrap because the header's length was checked above. Offsets below 4
    // mean no glyph, so fewer than 4 used bytes cannot hold one.
    if (used < 4 || used > kMaxGlyphData || used > bytes.size() - kGlyphCacheHeaderSize) return false;
    ResetGlyphHeader(cache, face, width4, height4);
    TGlyphCacheHeader& h = *cache->header;
    const uint64_t rows = height4 > 0 ? static_cast<uint64_t>(height4 / 4) : 0;
    for (int i = 0; i < kGlyphCount; ++i) {
        const uint8_t advance = bytes[kAdvanceAt + i];
        const uint32_t offset = GetU32(&bytes[kOffsetAt + 4 * static_cast<size_t>(i)]);
        // A glyph takes advance x rows bytes. With height4 96 there are 24 rows, so an advance of
        // 12 needs 288 bytes, and at offset 4 the data must reach 292. The sum is 64-bit and
        // cannot wrap. A bad entry is skipped alone, and the rest of the file still counts.
        if (advance == 0 || offset < 4 || offset + advance * rows > used) continue;
        h.advance[i] = advance;
        h.offset[i] = offset;
    }
    h.used = used;
    h.capacity = used + kGlyphBlockStep;
    // One copy of the data; only the room to grow is zeroed.
    cache->block.clear();
    // The old block is let go before the new one is reserved, so the two need not be held
    // together.
    cache->block.shrink_to_fit();
    cache->block.reserve(h.capacity);
    cache->block.insert(cache->block.end(), bytes.begin() + kGlyphCacheHeaderSize,
                        bytes.begin() + kGlyphCacheHeaderSize + used);
    cache->block.resize(h.capacity, 0);
    return true;
}

void SelectGlyphCache(std::string_view face, int32_t height, int32_t width) {
    TGlyphCache& cache = SelectedGlyphCache();
    // Sizes no style can have select nothing.
    if (height < 1 || height > 512 || width < 1 || width > 512) {
        CloseGlyphCache();
        return;
    }
    // From here on the width goes first, the reverse of this function's own parameters.
    const int32_t w4 = 4 * width, h4 = 4 * height;
    // Cut to what the header can hold, so that a long face still matches itself. Being a copy, it
    // also stays valid if the argument views the cache that is closed below.
    std::string name(face.substr(0, std::min<size_t>(face.size(), kGlyphFaceSize - 1)));
    // Selecting the same cache again keeps its unsaved glyphs and touches no file.
    if (GlyphCacheMatches(name, w4, h4)) return;
    CloseGlyphCache();
    if (name.empty()) return;
    if (!FaceCanNameFile(name)) {
        ResetGlyphCache(&cache, name, w4, h4);
        return;
    }
    int shipped = 0;
    auto bytes = ReadCacheFile(GlyphCacheFileName(name, w4, h4), &shipped);
    ParseGlyphCache(bytes, name, w4, h4, &cache);
    // Tells where the bytes came from, not whether they were accepted: a shipped file that fails
    // to parse still gives 1.
    cache.shipped = shipped;
}

// Does not look for a shipped file of the same name. CloseGlyphCache and the start-up builder
// check that before they call it.
bool WriteGlyphCacheFile(const TGlyphCache& cache) {
    const std::string name = GlyphCacheFileName(FaceOf(cache), cache.header->width4, cache.header->height4);
    ++g_fileCalls;
    auto folder = engine::SavePathOnDisk("savedata");
    auto path = engine::SavePathOnDisk(SaveDataName(name));
    std::string error;
    // Runs left to right: the folder must exist before the path that gets written is resolved.
    if (!folder || !engine::CreateFolderPath(*folder) || !(path = engine::SavePathOnDisk(SaveDataName(name)))) {
        error = "the savedata folder cannot be made";
    } else if (engine::WriteFileAtomically(*path, SerializeGlyphCache(cache), &error)) {
        return true;
    }
    engine::WriteDebugLog("glyph cache " + name + " not written: " + error);
    return false;
}

void CloseGlyphCache() {
    TGlyphCache& cache = SelectedGlyphCache();
    // An empty face means nothing is selected, so a second close does nothing.
    if (!cache.header->face[0]) return;
    if (!engine::GetLoadSaveDisable() && cache.modified && FaceCanNameFile(FaceOf(cache))) {
        const std::string name = GlyphCacheFileName(FaceOf(cache), cache.header->width4, cache.header->height4);
        // A cache shipped with the game is never shadowed by a changed copy.
        if (!engine::IsNamedFilePresent(name.c_str())) WriteGlyphCacheFile(cache);
    }
    ResetGlyphCache(&cache, "", 0, 0);
    // Comes after the reset, which may give the cache a block of its own.
    cache.block.clear();
    cache.block.shrink_to_fit();
}

int GlyphCacheFileExists(std::string_view face, int32_t height, int32_t width) {
    if (face.empty()) return 1;
    // Gives 0 although such a face can never have a file, so a caller that means to write one must
    // ask FaceCanNameFile as well.
    if (!FaceCanNameFile(face)) return 0;
    const std::string name = GlyphCacheFileName(face, 4 * width, 4 * height);
    ++g_fileCalls;
    if (engine::IsNamedFilePresent(name.c_str())) return 1;
    auto path = engine::SavePathOnDisk(SaveDataName(name));
    if (!path) return 0;
    FILE* f = std::fopen(path->c_str(), "rb");
    if (!f) return 0;
    std::fclose(f);
    return 1;
}

int GlyphCacheFileCalls() { return g_fileCalls; }

}  // namespace graphics
