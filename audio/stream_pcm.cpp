// PCM work of the stream engine: the voice speed-up and the conversion of
// data whose format differs from its ring's.
#include <algorithm>

#include "audio/stream.h"

namespace audio {
namespace {

constexpr size_t kSegmentMin = 256;
// The last pair is samples 510 and 511, so a search stays inside one 512-sample window; callers
// make sure that many remain.
constexpr size_t kSegmentSearchEnd = 510;
constexpr size_t kSpeedUpWindow = 512;

// The segment from `at`: up to the steepest fall through zero among the
// pairs 256..510, or 256 samples when there is none.
size_t SegmentLength(const int16_t* s, size_t at) {
    size_t best = 0;
    int32_t bestFall = -1;
    for (size_t i = kSegmentMin; i <= kSegmentSearchEnd; ++i) {
        const int32_t a = s[at + i], b = s[at + i + 1];
        if (a >= 0 && b < 0 && a - b > bestFall) {
            bestFall = a - b;
            best = i;
        }
    }
    // The cut falls just after the last non-negative sample: a best of 300 gives a length of 301,
    // and the next segment starts below zero. Cutting at crossings keeps the joins smooth.
    return bestFall < 0 ? kSegmentMin : best + 1;
}

int32_t ReadSample(const uint8_t* frame, const WaveFormat& f, int channel) {
    // 8-bit PCM is unsigned around 128, so 0 becomes -32768, 128 becomes 0 and 255 becomes 32512.
    if (f.bitsPerSample == 8) return (frame[channel] - 128) * 256;
    return static_cast<int16_t>(frame[2 * channel] | (frame[2 * channel + 1] << 8));
}

void WriteSample(uint8_t* frame, const WaveFormat& f, int channel, int32_t v) {
    v = std::clamp(v, -32768, 32767);
    if (f.bitsPerSample == 8) {
        frame[channel] = static_cast<uint8_t>((v >> 8) + 128);
    } else {
        frame[2 * channel] = static_cast<uint8_t>(v & 0xFF);
        frame[2 * channel + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
    }
}

}  // namespace

// Drops one segment and keeps the next, in turn. With 1024 samples of silence, 0 to 255 are
// dropped, 256 to 511 kept and 512 to 767 dropped; the remaining 256 are too few for a search and
// are left out.
std::vector<int16_t> SpeedUpVoice(const int16_t* samples, size_t count) {
    // A short write (the end of a voice) is left as it is.
    if (count < kSpeedUpWindow) return std::vector<int16_t>(samples, samples + count);
    std::vector<int16_t> kept;
    kept.reserve(count / 2 + kSpeedUpWindow);
    size_t cursor = 0;
    while (count - cursor >= kSpeedUpWindow) {
        cursor += SegmentLength(samples, cursor);
        if (count - cursor < kSpeedUpWindow) break;
        const size_t keep = SegmentLength(samples, cursor);
        kept.insert(kept.end(), samples + cursor, samples + cursor + keep);
        cursor += keep;
    }
    return kept;
}

void ConvertPcm(const WaveFormat& from, const WaveFormat& to, const std::vector<uint8_t>& in,
                std::vector<uint8_t>& out, uint64_t& phase) {
    out.clear();
    const size_t inBlock = std::max<size_t>(from.blockAlign, 1);
    const size_t frames = in.size() / inBlock;
    if (frames == 0 || from.samplesPerSec == 0 || to.samplesPerSec == 0 || from.channels == 0 || to.channels == 0)
        return;
    const size_t outBlock = static_cast<size_t>(to.channels) * (to.bitsPerSample / 8);
    // Source frames per output frame in 32.32 fixed point: 22050 to 44100 Hz gives 0x80000000,
    // half a frame.
    const uint64_t step = (static_cast<uint64_t>(from.samplesPerSec) << 32) / to.samplesPerSec;
    out.reserve((frames * to.samplesPerSec / from.samplesPerSec + 2) * outBlock);
    uint64_t pos = phase;
    std::vector<uint8_t> frame(outBlock);
    for (; (pos >> 32) < frames; pos += step) {
        const size_t f = static_cast<size_t>(pos >> 32);
        // The last frame has no successor in this call, so it is blended with itself.
        const size_t f1 = std::min(f + 1, frames - 1);
        const uint32_t frac = static_cast<uint32_t>(pos);
        int32_t v[2];
        for (int c = 0; c < 2; ++c) {
            // A mono source fills both values from its one channel.
            const int src = std::min<int>(c, from.channels - 1);
            const int32_t a = ReadSample(&in[f * inBlock], from, src);
            const int32_t b = ReadSample(&in[f1 * inBlock], from, src);
            v[c] = a + static_cast<int32_t>((static_cast<int64_t>(b - a) * frac) >> 32);
        }
        if (to.channels == 1) {
            WriteSample(frame.data(), to, 0, from.channels == 2 ? (v[0] + v[1]) / 2 : v[0]);
        } else {
            WriteSample(frame.data(), to, 0, v[0]);
            WriteSample(frame.data(), to, 1, v[1]);
        }
        out.insert(out.end(), frame.begin(), frame.end());
    }
    // Carries over how far the position ran past this input. Going from 44100 to 22050 Hz, three
    // frames are read at 0 and 2, the position ends at 4, and the next call starts at its frame 1.
    phase = pos - (static_cast<uint64_t>(frames) << 32);
}

}  // namespace audio
