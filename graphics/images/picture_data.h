// A decoded picture before it becomes pages: the colour pixels at page stride
// and, when the picture has transparency, its inverted alpha (0 opaque, 255
// transparent) at 8-bit page stride. The format readers decode into this and
// then make pages from it, so the parsing cores can be tested and fuzzed
// without the page list.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "graphics/pages/page.h"

namespace graphics {

// Largest side and pixel-memory size a picture may have (those of a page);
// larger headers are refused before any memory is taken for them.
inline constexpr int kMaxPictureSide = kMaxPageSide;
inline constexpr int64_t kMaxPictureBytes = kMaxPageBytes;

// Row strides of the two page formats (rounded up to a multiple of 4).
constexpr int64_t Stride8(int64_t width) { return (width + 3) & ~int64_t{3}; }
constexpr int64_t Stride24(int64_t width) { return (3 * width + 3) & ~int64_t{3}; }

// True when a picture of this size fits the limits in both formats.
bool PictureSizeAllowed(int64_t width, int64_t height);

struct TPictureData {
    int width = 0;
    int height = 0;
    bool is8bit = false;
    int stride = 0;                       // Stride8 or Stride24 of width
    std::vector<uint8_t> pixels;          // height rows, stride bytes apart
    std::array<uint8_t, 1024> palette{};  // 8-bit pictures: blue, green, red, 0
    bool hasAlpha = false;
    int alphaStride = 0;                  // Stride8 of width
    std::vector<uint8_t> alpha;           // height rows of inverted alpha

    uint8_t* Row(int y) { return pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(stride); }
    const uint8_t* Row(int y) const { return pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(stride); }
    uint8_t* AlphaRow(int y) { return alpha.data() + static_cast<size_t>(y) * static_cast<size_t>(alphaStride); }
};

// Sets the size and format and allocates zeroed pixels (and alpha when asked).
// False when the size is outside the limits.
bool AllocatePicture(TPictureData& picture, int width, int height, bool is8bit, bool withAlpha);

// Reads the rest of a stream into bytes, at most limit bytes; false on a read
// error or when the stream holds more than the limit.
bool ReadRestOfStream(FILE* file, std::vector<uint8_t>& bytes, size_t limit);

// Little-endian field readers over a byte span; the caller has checked that
// the field lies inside it.
inline uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t ReadU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace graphics
