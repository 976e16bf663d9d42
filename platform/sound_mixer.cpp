// The mixer: every playing buffer at its gains, resampled linearly to the
// output rate, 8-bit and mono widened, summed in 32 bits and saturated to
// 16 bits. Runs in the output's callback under the mixer lock, so it never
// allocates and never calls out of this file.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/sound_internal.h"

namespace platform::sound {
namespace {

// Longer requests are mixed in blocks of this size, so the sum buffer can be fixed and the
// callback never allocates.
constexpr uint32_t kBlockFrames = 1024;
// Only touched under the mixer lock.
int32_t g_acc[kBlockFrames * 2];

// One whole source frame per output frame in 32.32 fixed point.
constexpr uint64_t kOne = uint64_t{1} << 32;

// Source frames per output frame: 22050 Hz into 44100 Hz gives half of kOne, so each source frame
// spans two output frames.
uint64_t StepOf(uint32_t rate, uint32_t outRate) { return (static_cast<uint64_t>(rate) << 32) / outRate; }

// Reads one frame as a 16-bit left and right pair, with mono copied to both sides. Building
// samples from bytes needs no alignment and fixes the order as little-endian.
template <int Bits, int Channels>
inline void Frame(const uint8_t* data, uint32_t frame, int32_t* l, int32_t* r) {
    if constexpr (Bits == 16) {
        const uint8_t* p = data + static_cast<size_t>(frame) * 2 * Channels;
        *l = static_cast<int16_t>(p[0] | (p[1] << 8));
        *r = Channels == 2 ? static_cast<int16_t>(p[2] | (p[3] << 8)) : *l;
    } else {
        // Unsigned 8-bit is centred on 128 and widened: 128 becomes 0, 255 becomes 32512 and 0
        // becomes -32768.
        const uint8_t* p = data + static_cast<size_t>(frame) * Channels;
        *l = (p[0] - 128) * 256;
        *r = Channels == 2 ? (p[1] - 128) * 256 : *l;
    }
}

// Gains in 16.16 fixed point: within a quarter step of the float product.
inline int32_t Scale(int32_t s, int32_t g) {
    // Adding 32768, half of one, rounds to nearest. A gain of 1.0 is 65536 and gives the sample
    // back unchanged. The product needs 64 bits before the shift.
    return static_cast<int32_t>((static_cast<int64_t>(s) * g + 32768) >> 16);
}
inline int32_t FixedGain(float g) { return static_cast<int32_t>(std::lround(static_cast<double>(g) * 65536.0)); }

// Adds n frames to acc. The caller picks n so that no position reaches the end of the data, and
// moves b.position itself.
template <int Bits, int Channels>
void MixRun(const Buffer& b, int32_t* acc, uint32_t n, uint64_t position, uint64_t step, int32_t gl, int32_t gr) {
    const uint8_t* data = b.data.data();
    // The fraction must be zero too: a buffer at its own rate may still stand between two frames
    // after its frequency was changed.
    if (step == kOne && static_cast<uint32_t>(position) == 0) {
        // The buffer's own rate: no interpolation.
        const uint32_t f0 = static_cast<uint32_t>(position >> 32);
        for (uint32_t i = 0; i < n; ++i) {
            int32_t l, r;
            Frame<Bits, Channels>(data, f0 + i, &l, &r);
            acc[2 * i] += Scale(l, gl);
            acc[2 * i + 1] += Scale(r, gr);
        }
        return;
    }
    for (uint32_t i = 0; i < n; ++i, position += step) {
        const uint32_t f = static_cast<uint32_t>(position >> 32);
        const uint32_t frac = static_cast<uint32_t>(position);
        int32_t l, r;
        Frame<Bits, Channels>(data, f, &l, &r);
        if (frac != 0) {
            uint32_t f1 = f + 1;
            // The last frame has no successor: a loop blends into frame 0 and a single play holds
            // the last frame, so nothing past the data is read.
            if (f1 >= b.frames) f1 = b.looping ? 0 : f;
            int32_t l1, r1;
            Frame<Bits, Channels>(data, f1, &l1, &r1);
            // Linear blend by the fraction: from 100 to 200 with half a frame gives 150. The
            // 64-bit product is needed because the fraction uses all 32 bits.
            l += static_cast<int32_t>((static_cast<int64_t>(l1 - l) * frac) >> 32);
            r += static_cast<int32_t>((static_cast<int64_t>(r1 - r) * frac) >> 32);
        }
        acc[2 * i] += Scale(l, gl);
        acc[2 * i + 1] += Scale(r, gr);
    }
}

template <int Bits, int Channels>
void MixBuffer(Buffer& b, int32_t* acc, uint32_t n, uint64_t step) {
    // Positions stay below this between calls; SetSoundBufferPosition and the wrap below keep it
    // so.
    const uint64_t end = static_cast<uint64_t>(b.frames) << 32;
    const int32_t gl = FixedGain(b.gainLeft), gr = FixedGain(b.gainRight);
    uint32_t i = 0;
    // Goes round once per run to the end of the data, so a short loop may pass several times in
    // one block.
    while (i < n) {
        // Frames until the end of the data, mixed without a check each.
        const uint64_t run = (end - b.position + step - 1) / step;
        const uint32_t m = static_cast<uint32_t>(std::min<uint64_t>(run, n - i));
        MixRun<Bits, Channels>(b, acc + 2 * i, m, b.position, step, gl, gr);
        b.position += step * m;
        i += m;
        if (b.position >= end) {
            if (!b.looping) {
                b.playing = false;
                // Rewound, so the next Play starts from the beginning.
                b.position = 0;
                return;
            }
            // Keeps the overshoot, so the loop does not drift: position 4 in a 3-frame buffer goes
            // on at 1.
            b.position %= end;
        }
    }
}

// Lands where MixBuffer would after the same number of frames, in one multiplication.
void Advance(Buffer& b, uint64_t frames, uint32_t outRate) {
    if (!b.playing) return;
    const uint32_t rate = b.frequency ? b.frequency : b.format.samplesPerSec;
    const uint64_t end = static_cast<uint64_t>(b.frames) << 32;
    // 64 bits are not enough for a step with 32 fraction bits times a large frame count.
    unsigned __int128 to = static_cast<unsigned __int128>(b.position) +
                           static_cast<unsigned __int128>(StepOf(rate, outRate)) * frames;
    if (to < end) {
        b.position = static_cast<uint64_t>(to);
    } else if (b.looping) {
        b.position = static_cast<uint64_t>(to % end);
    } else {
        b.playing = false;
        b.position = 0;
    }
}

void MixOne(Buffer& b, int32_t* acc, uint32_t n, uint32_t outRate) {
    if (!b.playing) return;
    const uint32_t rate = b.frequency ? b.frequency : b.format.samplesPerSec;
    const uint64_t step = StepOf(rate, outRate);
    // A silent buffer still moves on, so its cursor and its end come at the same time as if it
    // were heard.
    if (b.gainLeft == 0.0f && b.gainRight == 0.0f) {
        Advance(b, n, outRate);
        return;
    }
    const bool wide = b.format.bitsPerSample == 16;
    // ValidFormat admits just these four layouts, so the last branch is 8-bit mono. Choosing here
    // keeps format tests out of the per-sample loops.
    if (wide && b.format.channels == 2) MixBuffer<16, 2>(b, acc, n, step);
    else if (wide) MixBuffer<16, 1>(b, acc, n, step);
    else if (b.format.channels == 2) MixBuffer<8, 2>(b, acc, n, step);
    else MixBuffer<8, 1>(b, acc, n, step);
}

// written and position count from the opening of the input and do not wrap with the ring; only the
// index is taken modulo its capacity.
void MixMovie(MovieInput& m, int32_t* acc, uint32_t n, uint32_t outRate, std::condition_variable& room) {
    if (!m.open || m.capacityFrames == 0) return;
    const uint64_t step = StepOf(m.rate, outRate);
    const uint64_t before = m.position >> 32;
    const int32_t gain = FixedGain(m.gain);
    for (uint32_t i = 0; i < n; ++i) {
        const uint64_t f = m.position >> 32;
        // The position stays put, so playback picks up there when more arrives. The rest of the
        // block gets nothing from this input.
        if (f >= m.written) break;  // underrun: the decoder has not kept up
        const uint32_t at = static_cast<uint32_t>(f % m.capacityFrames) * m.channels;
        int32_t l = m.ring[at];
        int32_t r = m.channels == 2 ? m.ring[at + 1] : l;
        const uint32_t frac = static_cast<uint32_t>(m.position);
        // The next frame may not be written yet; then the current one is used without blending.
        if (frac != 0 && f + 1 < m.written) {
            const uint32_t at1 = static_cast<uint32_t>((f + 1) % m.capacityFrames) * m.channels;
            int32_t l1 = m.ring[at1];
            int32_t r1 = m.channels == 2 ? m.ring[at1 + 1] : l1;
            l += static_cast<int32_t>((static_cast<int64_t>(l1 - l) * frac) >> 32);
            r += static_cast<int32_t>((static_cast<int64_t>(r1 - r) * frac) >> 32);
        }
        acc[2 * i] += Scale(l, gain);
        acc[2 * i + 1] += Scale(r, gain);
        m.position += step;
    }
    // A step longer than one frame can jump past the last written frame, so the count is capped.
    m.played = std::min<uint64_t>(m.position >> 32, m.written);
    // Only a whole frame consumed makes room for a writer waiting in WriteMovieAudio.
    if ((m.position >> 32) != before) room.notify_all();
}

void AdvanceMovie(MovieInput& m, uint64_t frames, uint32_t outRate, std::condition_variable& room) {
    if (!m.open) return;
    unsigned __int128 to = static_cast<unsigned __int128>(m.position) +
                           static_cast<unsigned __int128>(StepOf(m.rate, outRate)) * frames;
    const unsigned __int128 limit = static_cast<unsigned __int128>(m.written) << 32;
    // Stops at what has been written, as an underrun does.
    m.position = static_cast<uint64_t>(std::min(to, limit));
    m.played = m.position >> 32;
    room.notify_all();
}

// Applied after all sources are summed, so loud ones may cancel first: 30000 + 10000 becomes
// 32767, not a wrapped negative number.
inline int16_t Saturate(int32_t v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }

}  // namespace

void MixLocked(int16_t* out, uint32_t frames) {
    Mixer& m = State();
    // The fallback lets the mix run with no output format set.
    const uint32_t outRate = m.output.samplesPerSec ? m.output.samplesPerSec : 44100;
    const int outChannels = m.output.channels == 1 ? 1 : 2;
    while (frames > 0) {
        const uint32_t n = std::min(frames, kBlockFrames);
        std::memset(g_acc, 0, sizeof(int32_t) * 2 * n);
        for (Buffer* b : m.live) MixOne(*b, g_acc, n, outRate);
        for (MovieInput& in : m.movies) MixMovie(in, g_acc, n, outRate, m.movieRoom);
        if (outChannels == 2) {
            for (uint32_t i = 0; i < 2 * n; ++i) out[i] = Saturate(g_acc[i]);
        } else {
            // Mono output is the mean of both sides: 30000 and 10000 give 20000.
            for (uint32_t i = 0; i < n; ++i) out[i] = Saturate((g_acc[2 * i] + g_acc[2 * i + 1]) / 2);
        }
        out += static_cast<size_t>(n) * outChannels;
        frames -= n;
    }
}

// Caller holds the lock here too. No sum buffer is used, so any number of frames goes in one step.
void AdvanceLocked(uint32_t frames) {
    Mixer& m = State();
    const uint32_t outRate = m.output.samplesPerSec ? m.output.samplesPerSec : 44100;
    for (Buffer* b : m.live) Advance(*b, frames, outRate);
    for (MovieInput& in : m.movies) AdvanceMovie(in, frames, outRate, m.movieRoom);
}

}  // namespace platform::sound
