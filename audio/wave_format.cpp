/*
 * Turns the raw bytes of a format chunk into a WaveFormat, judges whether such a record can be
 * played, and builds 16-bit PCM records. Reading and judging are separate steps: the parser
 * refuses only a body too short for the common fields and leaves ADPCM fields it could not read at
 * 0 or empty, and the playability check then turns those gaps into a refusal. A parsed record
 * therefore needs that check before its values are used for decoding.
 */
#include "audio/wave_format.h"

namespace audio {
namespace {

// Little-endian, at any alignment: bytes 44 AC (hex) give 44100. There is no bounds check, so the
// caller must know that at + 1 lies inside the span.
uint16_t U16(std::span<const uint8_t> b, size_t at) {
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

// Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would be
// shifted into the sign bit.
uint32_t U32(std::span<const uint8_t> b, size_t at) {
    return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
           (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

constexpr size_t kAdpcmHeaderBytesPerChannel = 7;
// Larger blocks would make the 17640-byte source chunk round down to nothing.
constexpr uint16_t kMaxAdpcmBlockAlign = 17640;

}  // namespace

std::optional<WaveFormat> ParseWaveFormat(std::span<const uint8_t> body) {
    if (body.size() < 16) return std::nullopt;
    WaveFormat f;
    f.formatTag = U16(body, 0);
    f.channels = U16(body, 2);
    f.samplesPerSec = U32(body, 4);
    f.avgBytesPerSec = U32(body, 8);
    f.blockAlign = U16(body, 12);
    f.bitsPerSample = U16(body, 14);
    if (body.size() >= 18) f.extraSize = U16(body, 16);
    if (f.formatTag != kWaveFormatMsAdpcm || body.size() < 22) return f;
    f.samplesPerBlock = U16(body, 18);
    uint16_t count = U16(body, 20);
    // Only the pairs the chunk really holds are taken; a count beyond them is
    // refused by IsPlayableWaveFormat through the size mismatch.
    size_t held = (body.size() - 22) / 4;
    size_t take = count < held ? count : held;
    f.coefficients.resize(take);
    for (size_t i = 0; i < take; ++i) {
        f.coefficients[i].coef1 = static_cast<int16_t>(U16(body, 22 + 4 * i));
        f.coefficients[i].coef2 = static_cast<int16_t>(U16(body, 24 + 4 * i));
    }
    // An incomplete table is dropped whole, because the playability check looks only for an empty
    // list. A count of 7 in a 46-byte body finds (46 - 22) / 4 = 6 pairs and ends with none.
    if (take < count) f.coefficients.clear();
    return f;
}

bool IsPlayableWaveFormat(const WaveFormat& f) {
    if (f.blockAlign == 0 || f.channels == 0) return false;
    if (f.formatTag == kWaveFormatPcm) return f.bitsPerSample == 8 || f.bitsPerSample == 16;
    if (f.formatTag != kWaveFormatMsAdpcm) return false;
    if (f.channels > 2) return false;
    if (f.blockAlign > kMaxAdpcmBlockAlign) return false;
    size_t header = kAdpcmHeaderBytesPerChannel * f.channels;
    // Must come before the subtraction below, which is unsigned and would wrap to a huge frame
    // limit.
    if (f.blockAlign < header) return false;
    // Two frames come from the header, then one nibble per channel each.
    size_t maxFrames = 2 + (f.blockAlign - header) * 2 / f.channels;
    // A stereo block of 2048 bytes has a 14-byte header and so holds at most 2 + 2034 * 2 / 2 =
    // 2036 frames. Fewer are accepted.
    if (f.samplesPerBlock < 2 || f.samplesPerBlock > maxFrames) return false;
    return !f.coefficients.empty();
}

WaveFormat MakePcm16Format(uint16_t channels, uint32_t samplesPerSec) {
    WaveFormat f;
    f.formatTag = kWaveFormatPcm;
    f.channels = channels;
    f.samplesPerSec = samplesPerSec;
    f.bitsPerSample = 16;
    f.blockAlign = static_cast<uint16_t>(2 * channels);
    f.avgBytesPerSec = 2u * channels * samplesPerSec;
    return f;
}

}  // namespace audio
