// Mixing speed of the sound device as a multiple of real time ("realtime":
// seconds of output per second): 46 playing buffers of mixed rates and
// formats plus a movie input, beside SDL_MixAudioFormat summing 46 ready
// 44.1 kHz stereo buffers, which does no resampling, widening or panning.
// The goal is within twice SDL's time and over 100x real time.
#include <SDL.h>  // the yardstick only; the program reaches SDL through platform/
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/headless.h"
#include "platform/platform.h"
#include "platform/sound.h"

namespace {

constexpr uint32_t kRate = 44100;
constexpr uint32_t kSeconds = 10;
constexpr uint32_t kBlock = 1024;  // frames per callback, as the SDL output asks

void MixerBench(benchmark::State& state) {
    platform::Init(platform::BackendKind::Headless);
    platform::SoundFormat out = platform::MakeSoundFormat(2, kRate, 16);
    platform::OpenSoundOutput(&out, 1);
    const uint32_t rates[] = {44100, 22050, 11025, 48000, 32000};
    for (int i = 0; i < 46; ++i) {
        uint16_t channels = 1 + i % 2, bits = i % 3 ? 16 : 8;
        platform::SoundFormat f = platform::MakeSoundFormat(channels, rates[i % 5], bits);
        uint32_t b = platform::CreateSoundBuffer(f, f.blockAlign * rates[i % 5] * 2);
        platform::SoundLock lock;
        platform::LockSoundBuffer(b, 0, f.blockAlign * rates[i % 5] * 2, &lock);
        for (uint32_t k = 0; k < lock.bytes1; ++k) lock.part1[k] = static_cast<uint8_t>(k * 31 + i);
        platform::UnlockSoundBuffer(b, lock);
        platform::SetSoundBufferVolume(b, -(i * 50));
        platform::SetSoundBufferPan(b, (i - 23) * 200);
        platform::PlaySoundBuffer(b, true);
    }
    const uint32_t input = platform::OpenMovieAudio(48000, 2);
    std::vector<int16_t> movie(2 * 4800, 500);
    std::vector<int16_t> block(2 * kBlock);
    uint64_t written = 0;
    for (auto _ : state) {
        for (uint32_t done = 0; done < kRate * kSeconds; done += kBlock) {
            // The movie decoder keeps a little ahead of the mix (never so far
            // that it waits for room: this thread is also the mixer).
            while (written < platform::MovieAudioFramesPlayed(input) + 4800) {
                platform::WriteMovieAudio(input, movie.data(), 1200);
                written += 1200;
            }
            platform::headless::MixInto(block.data(), kBlock);
        }
        benchmark::DoNotOptimize(block.data());
    }
    state.counters["realtime"] =
        benchmark::Counter(static_cast<double>(kSeconds) * state.iterations(), benchmark::Counter::kIsRate);
    platform::Shutdown();
}
BENCHMARK(MixerBench)->Unit(benchmark::kMillisecond);

void SdlMixAudioFormatBench(benchmark::State& state) {
    std::vector<std::vector<int16_t>> buffers(46, std::vector<int16_t>(2 * kRate));
    for (size_t i = 0; i < buffers.size(); ++i)
        for (size_t k = 0; k < buffers[i].size(); ++k) buffers[i][k] = static_cast<int16_t>(k * 31 + i);
    std::vector<int16_t> block(2 * kBlock);
    for (auto _ : state) {
        for (uint32_t done = 0; done < kRate * kSeconds; done += kBlock) {
            std::fill(block.begin(), block.end(), 0);
            const size_t at = 2 * (done % (kRate - kBlock));
            for (auto& b : buffers)
                SDL_MixAudioFormat(reinterpret_cast<Uint8*>(block.data()), reinterpret_cast<const Uint8*>(b.data() + at),
                                   AUDIO_S16LSB, kBlock * 4, SDL_MIX_MAXVOLUME / 2);
        }
        benchmark::DoNotOptimize(block.data());
    }
    state.counters["realtime"] =
        benchmark::Counter(static_cast<double>(kSeconds) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(SdlMixAudioFormatBench)->Unit(benchmark::kMillisecond);

}  // namespace
