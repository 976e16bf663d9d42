// Cursor and icon files (.cur, .ico) with device-independent bitmaps
// inside: the first image, as 32-bit pixels with its hot spot.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace platform {

struct CursorImage {
    int width = 0;
    int height = 0;
    int hotX = 0;
    int hotY = 0;
    // Rows top-down, 0xAARRGGBB.
    std::vector<uint32_t> argb;
};

// nullopt for anything it does not read (a PNG inside, a bad header, data
// cut short).
std::optional<CursorImage> DecodeCursorFile(std::span<const uint8_t> data);
// The image whose directory size is nearest width x height (the first of
// equals), scaled to that size.
std::optional<CursorImage> DecodeCursorFile(std::span<const uint8_t> data, int width, int height);

}  // namespace platform
