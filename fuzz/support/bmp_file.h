// A small uncompressed BMP (8, 24 or 32 bits; 8-bit with a grey palette)
// with patterned pixels, for seeds and for pictures a target puts in its
// game folder.
#pragma once

#include <cstdint>
#include <vector>

namespace fuzzsupport {

inline std::vector<uint8_t> MakeBmp(int bits, int width, int height) {
    std::vector<uint8_t> out = {'B', 'M'};
    auto put = [&out](uint32_t v, int n) {
        for (int i = 0; i < n; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    const uint32_t stride = (static_cast<uint32_t>(width) * bits / 8 + 3) & ~3u;
    const uint32_t palette = bits == 8 ? 256 * 4 : 0;
    const uint32_t offset = 14 + 40 + palette;
    put(offset + stride * height, 4);
    put(0, 4);
    put(offset, 4);
    put(40, 4);
    put(static_cast<uint32_t>(width), 4);
    put(static_cast<uint32_t>(height), 4);
    put(1, 2);
    put(static_cast<uint32_t>(bits), 2);
    for (int i = 0; i < 6; ++i) put(i == 1 ? stride * height : 0, 4);
    for (uint32_t i = 0; i < palette / 4; ++i) put(i * 0x010101u, 4);
    for (int y = 0; y < height; ++y)
        for (uint32_t x = 0; x < stride; ++x) out.push_back(static_cast<uint8_t>(x * 40 + y * 70));
    return out;
}

}  // namespace fuzzsupport
