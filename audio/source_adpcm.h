// MS-ADPCM (WAVE format tag 2) block decoding to 16-bit PCM.
#pragma once

#include <cstdint>
#include <span>

#include "audio/wave_format.h"

namespace audio {

// Decodes the whole blocks of `input` (format from the file's "fmt " chunk)
// into interleaved 16-bit little-endian PCM in `output`. Returns the bytes
// written: frames x 2 x channels. A block whose header no longer fits ends the
// call, and so does an output buffer that cannot take another block. Returns 0
// for a bad block (a predictor index the format has no coefficients for) or
// a format that is not playable MS-ADPCM; the caller then writes silence.
int32_t DecodeMsAdpcm(const WaveFormat& format, std::span<const uint8_t> input, std::span<uint8_t> output);

}  // namespace audio
