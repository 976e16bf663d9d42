// What the stream engine calls to turn a sound file into PCM: the per-stream
// source state, the chunk sizes, and how sources reach their files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <span>
#include <string>

#include "audio/wave_format.h"

namespace audio {

struct TOggDecoder;

// Bytes per chunk. The ADPCM source chunk is a quarter of the PCM one because
// four-bit codes decode to four times their size.
constexpr int32_t kPcmChunkBytes = 70560;
constexpr int32_t kAdpcmChunkBytes = 17640;
constexpr int32_t kOggChunkBytes = 70560;
// Ogg input is fed to the sync layer in pieces of at most this many bytes.
constexpr int32_t kOggPieceBytes = 4096;

// How a source reaches a named sound file. Both sources open the file again
// for every piece they read instead of keeping it open, so that an archive
// needs no handle per stream. Tests and fuzz targets substitute their own.
struct SourceFiles {
    // A stream positioned at the file's first byte that ends at its end; null
    // when it cannot be opened. Used when a file is first opened (the
    // engine's asks Retry/Cancel for a missing file).
    std::function<FILE*(const char* name)> open;
    // The file's size in bytes, -1 when it cannot be found.
    std::function<int64_t(const char* name)> size;
    // The same stream for the reads that follow, without any box: a file
    // that cannot be read then gives silence. Empty: `open` serves.
    std::function<FILE*(const char* name)> reopen;
};

// Opens a file again for the next piece of its data.
FILE* ReopenSourceFile(const SourceFiles& files, const char* name);

// The named data files of the engine (archives, mounted folders, loose files).
const SourceFiles& NamedSourceFiles();

// The source half of a stream: filled by OpenWaveSource or OpenOggSource and
// read chunk by chunk by the stream engine.
struct StreamSource {
    const SourceFiles* files = &NamedSourceFiles();
    // The file the WAV data below belongs to (the name or its loop part).
    std::string dataName;
    WaveFormat sourceFormat;   // the file's "fmt " chunk, or the Ogg output format
    WaveFormat outputFormat;   // PCM the sound buffer is created with
    bool hasOutputFormat = false;
    int64_t dataStart = 0;     // offset of the WAV data from the file's first byte
    int32_t consumed = 0;      // WAV data bytes already read
    int32_t dataSize = 0;      // WAV data bytes, whole blocks only
    int32_t sourceChunk = 0;   // bytes read from the source per chunk
    int32_t outputChunk = 0;   // bytes of PCM one chunk yields
    bool reachedEnd = false;
    TOggDecoder* ogg = nullptr;  // owned; Ogg sources only
};

// A counted loop (kCountedLoopBit) loses one play at the end of the data;
// from its last play it becomes 0 (play once). Other counts are unchanged.
constexpr int32_t kCountedLoopBit = 0x40000000;
int32_t LoseOnePlay(int32_t loopCount);

// Fills a block with silence for the source's output format: 0x80 for 8-bit
// PCM, else 0.
void FillSilence(const StreamSource& source, std::span<uint8_t> block);

// Closes the Ogg decoder, if any, and forgets the formats.
void CloseStreamSource(StreamSource& source);

}  // namespace audio
