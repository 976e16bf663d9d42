// Fuzz target: the PNG glue (header and whole decode) over arbitrary bytes,
// read through a memory stream as from a named file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "graphics/images/png_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::vector<uint8_t> bytes(data, data + size);
    for (int pass = 0; pass < 2; ++pass) {
        FILE* file = fmemopen(bytes.data(), bytes.size(), "rb");
        if (!file) return 0;
        try {
            if (pass == 0) {
                graphics::ReadPngHeaderFrom(file);
            } else {
                graphics::TPictureData picture;
                graphics::DecodePngFrom(file, picture);
            }
        } catch (graphics::TPngResult) {
        }
        std::fclose(file);
    }
    return 0;
}
