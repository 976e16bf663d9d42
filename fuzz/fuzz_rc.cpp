// Fuzz target: the engine picture formats' header and run decoder. The first
// byte picks the format, the next two the width, the rest is the stream.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "graphics/images/rc_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> input(data, size);
    graphics::ParseRcHeader(input);
    if (size < 4) return 0;
    const bool rct = data[0] & 1;
    const int width = 1 + ((data[1] | (data[2] << 8)) % 700);
    const int height = 1 + (data[3] % 64);
    std::span<const uint8_t> stream = input.subspan(4);
    std::vector<uint8_t> out(static_cast<size_t>(width) * height * (rct ? 3 : 1));
    if (rct) graphics::DecodeRctData(stream, width, height, out);
    else graphics::DecodeRc8Data(stream, width, height, out);
    return 0;
}
