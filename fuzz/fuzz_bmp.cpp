// Fuzz target: the BMP parsing core over arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <span>

#include "graphics/images/bmp_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    graphics::TPictureData picture;
    graphics::DecodeBmp(std::span<const uint8_t>(data, size), picture);
    return 0;
}
