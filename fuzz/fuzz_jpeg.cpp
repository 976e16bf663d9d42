// Fuzz target: the JPEG glue over arbitrary bytes, decoding into memory.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "graphics/images/jpeg_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::vector<uint8_t> bytes(data, data + size);
    FILE* file = fmemopen(bytes.data(), bytes.size(), "rb");
    if (!file) return 0;
    std::vector<uint8_t> target;
    graphics::TJpegHeader header;
    graphics::DecodeJpegFrom(file, header, [&target](int width, int height, int& stride) -> uint8_t* {
        // Keeps the fuzzer's memory small; larger pictures stop here.
        if (static_cast<int64_t>(width) * height > (int64_t{1} << 22)) return nullptr;
        stride = 3 * width;
        target.assign(static_cast<size_t>(stride) * height, 0);
        return target.data();
    });
    std::fclose(file);
    return 0;
}
