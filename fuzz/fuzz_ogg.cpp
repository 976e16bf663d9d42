// Fuzz target: arbitrary bytes as an Ogg Vorbis file, decoded as a stream
// with itself as its loop part and a counted loop, the way the stream engine
// asks for it, until the last play ends.
#include <cstdint>
#include <vector>

#include "audio/source_ogg.h"
#include "fuzz/support/memory_source.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    audio::SourceFiles files = fuzzsupport::MemorySourceFiles(data, size);
    audio::TOggDecoder* d = audio::OpenOggDecoder("fuzz.ogg", "fuzz.ogg", audio::kCountedLoopBit | 2, files);
    if (!d) return 0;
    std::vector<uint8_t> out;
    for (int calls = 0; calls < 400 && audio::IsOggLooping(d) == 1; ++calls) {
        audio::DecodeOgg(d, calls % 3 == 0 ? 70560 : 1000, out);
        if (calls == 5) audio::QueueOggFile(d, "fuzz.ogg", "", 0);
    }
    audio::CloseOggDecoder(d);
    return 0;
}
