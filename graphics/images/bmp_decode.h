// The BMP parsing core: a whole file's bytes to a decoded picture.
#pragma once

#include <cstdint>
#include <span>

#include "graphics/images/picture_data.h"

namespace graphics {

// Decodes an uncompressed 8-, 24- or 32-bit BMP. A 32-bit picture gets an
// alpha plane (255 - A) unless every A byte is 0. False (and no picture) for
// a bad signature, an unsupported kind, or fields that do not fit the data.
bool DecodeBmp(std::span<const uint8_t> file, TPictureData& out);

}  // namespace graphics
