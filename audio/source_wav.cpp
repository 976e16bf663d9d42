/*
 * Finds the sample data in a RIFF file and later hands it out piece by piece as 16-bit or original
 * PCM. Opening walks the chunks once and leaves the formats, data position and chunk sizes in the
 * StreamSource, but keeps no file handle. Each read therefore opens the file again by its stored
 * name and seeks to the data start plus the bytes consumed. That count is in source bytes, so
 * setting it to 0 replays the data from its start.
 */
#include "audio/source_wav.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <optional>

#include "audio/source_adpcm.h"

namespace audio {
namespace {

// Closes the file on every early return; unique_ptr does not call it for a null pointer, so a
// failed open needs no check here.
struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

bool ReadExact(FILE* f, void* buffer, size_t bytes) { return std::fread(buffer, 1, bytes, f) == bytes; }

// Builds the little-endian value byte by byte, so neither alignment nor host order matters: 10 01
// 00 00 gives 0x0110, or 272.
uint32_t LoadU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// The whole "fmt " body; its size is bounded by the file, so a huge stated
// size fails the read instead of allocating it.
std::optional<WaveFormat> ReadFormatChunk(FILE* f, uint32_t size, int64_t remaining) {
    if (static_cast<int64_t>(size) > remaining) return std::nullopt;
    std::vector<uint8_t> body(size);
    if (!ReadExact(f, body.data(), size)) return std::nullopt;
    return ParseWaveFormat(body);
}

// Divides by blockAlign, so it must run only after the format check in OpenWaveSource.
void SetChunkSizes(StreamSource& source) {
    const WaveFormat& f = source.sourceFormat;
    if (f.formatTag == kWaveFormatPcm) {
        source.sourceChunk = kPcmChunkBytes - kPcmChunkBytes % f.blockAlign;
        source.outputChunk = source.sourceChunk;
        source.outputFormat = f;
        source.outputFormat.extraSize = 0;
        source.outputFormat.samplesPerBlock = 0;
        source.outputFormat.coefficients.clear();
    } else {
        source.sourceChunk = kAdpcmChunkBytes - kAdpcmChunkBytes % f.blockAlign;
        // Each 4-bit code becomes a 16-bit sample, so four times the source bytes is an upper
        // bound on the output.
        source.outputChunk = 4 * source.sourceChunk;
        source.outputFormat = MakePcm16Format(f.channels, f.samplesPerSec);
    }
    source.hasOutputFormat = true;
}

}  // namespace

int OpenWaveSource(StreamSource& source, const char* name) {
    // The match is case-sensitive; CreateStream and QueueStreamFile lower-case their names
    // beforehand.
    if (!std::strstr(name, ".wav")) return -1;
    File file(source.files->open(name));
    if (!file) return 1;
    FILE* f = file.get();
    // The handle may start in the middle of an archive, so offsets are kept relative to this
    // position.
    const int64_t base = std::ftell(f);
    const int64_t memberSize = source.files->size(name);
    if (base < 0 || memberSize < 0) return 1;

    uint8_t riff[12];
    if (!ReadExact(f, riff, sizeof riff)) return 1;
    std::optional<WaveFormat> format;
    for (;;) {
        uint8_t header[8];
        if (!ReadExact(f, header, sizeof header)) return 1;
        const uint32_t size = LoadU32(header + 4);
        const int64_t here = std::ftell(f) - base;
        const int64_t remaining = memberSize - here;
        if (std::memcmp(header, "fmt ", 4) == 0) {
            format = ReadFormatChunk(f, size, remaining);
            if (!format) return 1;
        } else if (std::memcmp(header, "data", 4) == 0) {
            // The format has to come before the data, since the block size is needed to trim the
            // data length.
            if (!format || !IsPlayableWaveFormat(*format)) return 1;
            source.dataName = name;
            source.dataStart = here;
            source.consumed = 0;
            // A truncated file ends where its bytes end instead of reading on
            // into whatever follows it in the archive.
            int64_t size64 = std::min<int64_t>({size, remaining, INT32_MAX});
            source.sourceFormat = std::move(*format);
            // Only whole blocks count: 1003 bytes with a blockAlign of 4 become 1000. The
            // alignment comes from sourceFormat because *format has just been moved from.
            source.dataSize = static_cast<int32_t>(size64 - size64 % source.sourceFormat.blockAlign);
            source.reachedEnd = false;
            SetChunkSizes(source);
            return 0;
        } else {
            // Compatibility: no pad byte is skipped after an odd-sized chunk.
            if (static_cast<int64_t>(size) > remaining) return 1;
            if (std::fseek(f, static_cast<long>(size), SEEK_CUR) != 0) return 1;
        }
    }
}

int32_t ReadWaveChunks(StreamSource& source, int chunks, std::vector<uint8_t>& pcm) {
    pcm.clear();
    const WaveFormat& format = source.sourceFormat;
    if (chunks <= 0 || source.sourceChunk <= 0) return 0;
    if (format.formatTag != kWaveFormatPcm && format.formatTag != kWaveFormatMsAdpcm) return 0;
    // The product is taken in 64 bits, and the last read shrinks to the data that is left.
    const int64_t want = std::min<int64_t>(int64_t{chunks} * source.sourceChunk, source.dataSize - source.consumed);
    if (want <= 0) return 0;
    File file(ReopenSourceFile(*source.files, source.dataName.c_str()));
    if (!file) return 0;
    const int64_t base = std::ftell(file.get());
    if (base < 0 || std::fseek(file.get(), static_cast<long>(base + source.dataStart + source.consumed), SEEK_SET) != 0)
        return 0;
    std::vector<uint8_t> raw(static_cast<size_t>(want));
    const size_t got = std::fread(raw.data(), 1, raw.size(), file.get());
    if (got == 0) return 0;
    raw.resize(got);
    // Advances by what was really read, so a short read resumes at the right byte.
    source.consumed += static_cast<int32_t>(got);
    if (format.formatTag == kWaveFormatPcm) {
        pcm = std::move(raw);
        return static_cast<int32_t>(got);
    }
    pcm.resize(4 * got);
    int32_t written = DecodeMsAdpcm(format, raw, pcm);
    if (written <= 0) {
        pcm.assign(got, 0);
    } else {
        pcm.resize(static_cast<size_t>(written));
    }
    // Counts source bytes, which for ADPCM differs from the size of pcm.
    return static_cast<int32_t>(got);
}

}  // namespace audio
