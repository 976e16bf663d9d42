// Fuzz target: arbitrary bytes as an Ogg Vorbis file, decoded as a stream
// with itself as its loop part and a counted loop, the way the stream engine
// asks for it, until the last play ends.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "audio/source_ogg.h"

namespace {

std::vector<uint8_t> g_file;

FILE* OpenMemory(const char*) {
    if (g_file.empty()) return nullptr;
    return fmemopen(g_file.data(), g_file.size(), "rb");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    g_file.assign(data, data + size);
    audio::SourceFiles files{OpenMemory, [](const char*) { return static_cast<int64_t>(g_file.size()); }, {}};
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
