/*
 * Turns MS-ADPCM blocks into interleaved 16-bit PCM. DecodeMsAdpcm loads a fresh ChannelState per
 * channel from each block's header, writes the two samples stored there, then has DecodeNibble
 * produce the rest one code at a time. Each code depends on the state left by the one before it,
 * so the codes of a block must be decoded in order; nothing carries over between blocks.
 */
#include "audio/source_adpcm.h"

#include <algorithm>
#include <climits>

namespace audio {
namespace {

// Step factors in 256ths, indexed by the raw code: 230 shrinks the delta for small codes, 768
// triples it.
constexpr int kAdaptation[16] = {230, 230, 230, 230, 307, 409, 512, 614, 768, 614, 512, 409, 307, 230, 230, 230};

// 64-bit because corrupt blocks can grow the delta without bound; it is held
// to the 32-bit range the format was made for.
struct ChannelState {
    int64_t coef1 = 0;
    int64_t coef2 = 0;
    int64_t delta = 0;
    int64_t sample1 = 0;  // the most recent sample
    int64_t sample2 = 0;
};

int16_t ReadS16(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }

void WriteS16(uint8_t* p, int64_t v) {
    p[0] = static_cast<uint8_t>(v & 0xFF);
    p[1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}

// With coef1 256, coef2 0, sample1 100 and delta 16, code 9 means -7: the sample is 100 - 112 =
// -12 and the delta becomes 16 x 614 >> 8 = 38. The sample uses the old delta, so the delta is
// updated after it.
int DecodeNibble(ChannelState& s, int code) {
    int64_t prediction = (s.sample1 * s.coef1 + s.sample2 * s.coef2) >> 8;
    int64_t signedCode = code >= 8 ? code - 16 : code;
    int64_t sample = std::clamp<int64_t>(prediction + signedCode * s.delta, -32768, 32767);
    s.delta = std::clamp<int64_t>((s.delta * kAdaptation[code]) >> 8, 16, INT32_MAX);
    s.sample2 = s.sample1;
    s.sample1 = sample;
    return static_cast<int>(sample);
}

}  // namespace

int32_t DecodeMsAdpcm(const WaveFormat& format, std::span<const uint8_t> input, std::span<uint8_t> output) {
    if (format.formatTag != kWaveFormatMsAdpcm || !IsPlayableWaveFormat(format)) return 0;
    const size_t channels = format.channels;
    const size_t headerBytes = 7 * channels;
    const size_t blockAlign = format.blockAlign;
    const size_t framesPerBlock = format.samplesPerBlock;
    const size_t frameBytes = 2 * channels;
    size_t in = 0;
    size_t out = 0;
    while (in + headerBytes <= input.size()) {
        if (out + framesPerBlock * frameBytes > output.size()) break;
        const uint8_t* block = input.data() + in;
        const size_t blockBytes = std::min(blockAlign, input.size() - in);
        ChannelState state[2];
        for (size_t c = 0; c < channels; ++c) {
            size_t index = block[c];
            // One bad index voids the whole call, including blocks already written to the output.
            if (index >= format.coefficients.size()) return 0;
            state[c].coef1 = format.coefficients[index].coef1;
            state[c].coef2 = format.coefficients[index].coef2;
            state[c].delta = ReadS16(block + channels + 2 * c);
            state[c].sample1 = ReadS16(block + 3 * channels + 2 * c);
            state[c].sample2 = ReadS16(block + 5 * channels + 2 * c);
        }
        uint8_t* dst = output.data() + out;
        for (size_t c = 0; c < channels; ++c) {
            // sample2 is the older of the two, so it is frame 0 and sample1 is frame 1.
            WriteS16(dst + 2 * c, state[c].sample2);
            WriteS16(dst + frameBytes + 2 * c, state[c].sample1);
        }
        // Codes follow the header, one nibble per channel and frame, high
        // nibble first; a short last block yields only the frames it holds.
        size_t codesHeld = (blockBytes - headerBytes) * 2;
        // A stereo block cut to 20 bytes has 6 after its 14-byte header: 12 codes, 6 per channel,
        // so 8 frames.
        size_t frames = std::min(framesPerBlock, 2 + codesHeld / channels);
        const uint8_t* codes = block + headerBytes;
        size_t nibble = 0;
        for (size_t f = 2; f < frames; ++f) {
            for (size_t c = 0; c < channels; ++c, ++nibble) {
                uint8_t byte = codes[nibble >> 1];
                int code = (nibble & 1) ? (byte & 0x0F) : (byte >> 4);
                WriteS16(dst + f * frameBytes + 2 * c, DecodeNibble(state[c], code));
            }
        }
        out += frames * frameBytes;
        in += blockAlign;
    }
    return static_cast<int32_t>(out);
}

}  // namespace audio
