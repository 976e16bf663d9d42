// Tone detection in 16-bit PCM: the amplitude of one frequency (Goertzel),
// and the loudest of a few candidate tones, for tests that listen to a mix.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace testsupport {

// Amplitude (0..32768) of `hz` in `frames` frames of channel `channel` of
// interleaved samples with `channels` channels.
inline double ToneAmplitude(const int16_t* samples, size_t frames, int channels, int channel, double hz,
                            double rate) {
    if (frames == 0) return 0;
    const double w = 2.0 * M_PI * hz / rate;
    const double coeff = 2.0 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (size_t i = 0; i < frames; ++i) {
        double s = samples[i * channels + channel] + coeff * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    return 2.0 * std::sqrt(std::max(power, 0.0)) / static_cast<double>(frames);
}

inline double ToneAmplitude(const std::vector<int16_t>& samples, int channels, double hz, double rate,
                            size_t firstFrame = 0, size_t frames = SIZE_MAX, int channel = 0) {
    size_t total = samples.size() / channels;
    if (firstFrame >= total) return 0;
    frames = std::min(frames, total - firstFrame);
    return ToneAmplitude(samples.data() + firstFrame * channels, frames, channels, channel, hz, rate);
}

// A sine of `hz` at `amplitude`, interleaved over `channels` channels.
inline std::vector<int16_t> SineFrames(double hz, double rate, size_t frames, int channels, double amplitude) {
    std::vector<int16_t> out(frames * channels);
    for (size_t i = 0; i < frames; ++i) {
        auto v = static_cast<int16_t>(std::lround(amplitude * std::sin(2.0 * M_PI * hz * i / rate)));
        for (int c = 0; c < channels; ++c) out[i * channels + c] = v;
    }
    return out;
}

}  // namespace testsupport
