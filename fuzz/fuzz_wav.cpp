// Fuzz target: arbitrary bytes as a WAV file, opened and read to its end the
// way the stream engine reads it; and, from the same bytes, a format record
// and blocks for the MS-ADPCM decoder directly.
#include <cstdint>
#include <vector>

#include "audio/source_adpcm.h"
#include "audio/source_wav.h"
#include "fuzz/support/memory_source.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    audio::SourceFiles files = fuzzsupport::MemorySourceFiles(data, size);
    audio::StreamSource source;
    source.files = &files;
    if (audio::OpenWaveSource(source, "fuzz.wav") == 0) {
        std::vector<uint8_t> pcm;
        for (int reads = 0; reads < 1000 && !audio::IsWaveDataDone(source); ++reads) {
            if (audio::ReadWaveChunks(source, 1 + reads % 2, pcm) == 0) break;
        }
    }

    // The first bytes as a "fmt " body, the rest as ADPCM blocks.
    const size_t fmtBytes = size < 50 ? size : 50;
    auto format = audio::ParseWaveFormat(std::span(data, fmtBytes));
    if (format) {
        std::vector<uint8_t> out(4 * (size - fmtBytes) + 64);
        audio::DecodeMsAdpcm(*format, std::span(data + fmtBytes, size - fmtBytes), out);
    }
    return 0;
}
