// Fuzz target: a member read in text mode gives exactly what the Windows C
// library gives (CR LF as LF, a Ctrl-Z ends the text), whatever the bytes and
// wherever the stream's buffer edges fall; and game paths made of the same
// bytes resolve without harm.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/files/member_stream.h"
#include "fuzz/support/fuzz_folder.h"
#include "platform/pathmap.h"

namespace {

std::string Model(const uint8_t* data, size_t size) {
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0x1A) break;
        if (data[i] == '\r' && i + 1 < size && data[i + 1] == '\n') continue;
        out.push_back(static_cast<char>(data[i]));
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& folder = fuzzsupport::ScratchFolder();
    const std::string path = folder + "/member.bin";
    // A byte of padding on each side: the range must not read them.
    std::string file = "\r" + std::string(reinterpret_cast<const char*>(data), size) + "\n";
    fuzzsupport::WriteScratchFile(path, reinterpret_cast<const uint8_t*>(file.data()), file.size());
    const std::string expected = Model(data, size);
    for (size_t chunk : {size_t(1), size_t(3), size_t(4096)}) {
        FILE* f = engine::OpenRangeStream(open(path.c_str(), O_RDONLY | O_CLOEXEC), 1, size, true);
        if (!f) std::abort();
        setvbuf(f, nullptr, _IOFBF, chunk);
        std::string got;
        int c;
        while ((c = std::fgetc(f)) != EOF) got.push_back(static_cast<char>(c));
        std::fclose(f);
        if (got != expected) std::abort();
    }
    std::string_view game_path(reinterpret_cast<const char*>(data), size < 256 ? size : 256);
    platform::ResolvePath(game_path, folder);
    platform::MapPathForCreate(game_path, folder);
    platform::IsPlainFileName(game_path);
    return 0;
}
