// Helpers of the pixel tests: pages with patterned contents, byte images of
// whole pages (padding included) and a printer for rectangles.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "graphics/pages/page.h"

namespace graphics {
inline void PrintTo(const TRect& r, std::ostream* os) { *os << "{" << r.x << ", " << r.y << ", " << r.w << ", " << r.h << "}"; }
}  // namespace graphics

namespace pixeltest {

// Every byte of the page, padding included.
inline std::vector<uint8_t> Bytes(const graphics::TPage* p) {
    return std::vector<uint8_t>(p->bits, p->bits + static_cast<size_t>(p->stride) * p->height);
}

// Fills every byte (padding too) from a small LCG so that neighbours differ.
inline void Scramble(graphics::TPage* p, uint32_t seed) {
    size_t n = static_cast<size_t>(p->stride) * p->height;
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        p->bits[i] = static_cast<uint8_t>(seed >> 16);
    }
}

// Byte offset of pixel (x, y) channel ch.
inline size_t At(const graphics::TPage* p, int x, int y, int ch = 0) {
    return static_cast<size_t>(y) * p->stride + static_cast<size_t>(x) * p->BytesPerPixel() + ch;
}

inline bool Inside(const graphics::TRect& r, int x, int y) { return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h; }

// Offsets of the bytes of the page outside the rect (padding included).
inline std::vector<size_t> OutsideBytes(const graphics::TPage* p, const graphics::TRect& r) {
    std::vector<size_t> out;
    int bpp = p->BytesPerPixel();
    for (int y = 0; y < p->height; ++y)
        for (int b = 0; b < p->stride; ++b) {
            int x = b / bpp;
            if (x >= p->width || !Inside(r, x, y)) out.push_back(static_cast<size_t>(y) * p->stride + b);
        }
    return out;
}

}  // namespace pixeltest
