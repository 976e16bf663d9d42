// Test encoder for the engine's own picture formats: ".rc8" and the four
// ".rct" kinds, so tests and fuzz seeds can be made from plain pixels.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace rctenc {

enum class RctKind { Plain, Difference, Scrambled, ScrambledDifference };

// The compressed data of packed 8-bit pixels (width * height bytes).
std::vector<uint8_t> CompressRc8(std::span<const uint8_t> pixels, int width, int height);
// The compressed data of packed blue-green-red pixels (width * height * 3).
std::vector<uint8_t> CompressRct(std::span<const uint8_t> pixels, int width, int height);

// A whole ".rc8" file; palette is 256 entries of blue, green, red.
std::vector<uint8_t> EncodeRc8(std::span<const uint8_t> pixels, int width, int height,
                               std::span<const uint8_t> palette);
// A whole ".rct" file of a kind. Difference kinds name baseName; scrambled
// kinds append the "TS" trailer and scramble with the picture key stream of
// key.
std::vector<uint8_t> EncodeRct(std::span<const uint8_t> pixels, int width, int height, RctKind kind,
                               const std::string& baseName = {}, const std::string& key = {});

}  // namespace rctenc
