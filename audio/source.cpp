/*
 * Supplies the helpers shared by the stream sources: file access through replaceable callbacks,
 * loop counting, silence and closing. A source opens its file with open, then fetches later pieces
 * through ReopenSourceFile, which falls back to open when no reopen is set.
 */
#include "audio/source.h"

#include <algorithm>

#include "audio/source_ogg.h"
#include "engine/files/ffopen.h"

namespace audio {

const SourceFiles& NamedSourceFiles() {
    static const SourceFiles files{
        [](const char* name) { return engine::Ffopen(name, "rb"); },
        [](const char* name) { return engine::GetNamedFileSize(name); },
        [](const char* name) { return engine::OpenNamedFile(name, "rb"); },
    };
    return files;
}

FILE* ReopenSourceFile(const SourceFiles& files, const char* name) {
    return files.reopen ? files.reopen(name) : files.open(name);
}

// 0x40000003 becomes 0x40000002, and 0x40000001 becomes 0, without the counted bit.
int32_t LoseOnePlay(int32_t loopCount) {
    if (!(loopCount & kCountedLoopBit)) return loopCount;
    int32_t left = loopCount & (kCountedLoopBit - 1);
    return left <= 1 ? 0 : (kCountedLoopBit | (left - 1));
}

void FillSilence(const StreamSource& source, std::span<uint8_t> block) {
    uint8_t value = (source.hasOutputFormat && source.outputFormat.bitsPerSample == 8) ? 0x80 : 0;
    std::fill(block.begin(), block.end(), value);
}

void CloseStreamSource(StreamSource& source) {
    if (source.ogg) CloseOggDecoder(source.ogg);
    // Nulled so that a second close does not free the decoder again.
    source.ogg = nullptr;
    source.hasOutputFormat = false;
    source.outputFormat = WaveFormat{};
    source.sourceFormat = WaveFormat{};
}

}  // namespace audio
