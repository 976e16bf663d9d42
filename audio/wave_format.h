// The RIFF WAVE format record ("fmt " chunk) that the sound sources read and
// the 16-bit PCM record the sound buffer is created with.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace audio {

constexpr uint16_t kWaveFormatPcm = 1;
constexpr uint16_t kWaveFormatMsAdpcm = 2;

struct AdpcmCoefficient {
    int16_t coef1 = 0;
    int16_t coef2 = 0;
};

struct WaveFormat {
    uint16_t formatTag = 0;
    uint16_t channels = 0;
    uint32_t samplesPerSec = 0;
    uint32_t avgBytesPerSec = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    uint16_t extraSize = 0;
    // MS-ADPCM only.
    uint16_t samplesPerBlock = 0;
    std::vector<AdpcmCoefficient> coefficients;
};

// Reads a "fmt " chunk body field by field; nullopt when it is shorter than
// the 16 bytes every format has. MS-ADPCM fields are read only as far as the
// body holds them (ValidateWaveFormat decides whether that is enough).
std::optional<WaveFormat> ParseWaveFormat(std::span<const uint8_t> body);

// True when the record can be played: PCM of 8 or 16 bits, or MS-ADPCM of one
// or two channels whose blocks hold their headers, samples and coefficients.
bool IsPlayableWaveFormat(const WaveFormat& format);

// 16-bit PCM with the given channels and rate.
WaveFormat MakePcm16Format(uint16_t channels, uint32_t samplesPerSec);

}  // namespace audio
