// The stream worker with 46 looping streams (Ogg and MS-ADPCM members of a
// mounted archive) for 30 s of the headless clock, its passes run on this
// thread: "realtime" is virtual seconds per CPU second of the whole pass
// (reading, decoding, ring writes and the mix of the test output), to set
// beside audio_decode_bench's decoding alone; "underruns" counts visits that
// found less than 100 ms queued in a ring (the goal is 0).
// StreamLockWaitBench runs the worker on its own thread instead while a
// second thread plays the script's part, calling stream functions on the 46
// ids between short real sleeps: "longest_wait_us" is the longest it waited
// for StreamLock (the goal is under 1000).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "audio/sound_device.h"
#include "audio/stream.h"
#include "bench/bench_tools.h"
#include "engine/files/archive.h"
#include "platform/clock.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "tools/arcpack/arcpack.h"

namespace {

constexpr int kStreams = 46;
constexpr uint32_t kVirtualMs = 30000;

// "stream.arc" with "loop.ogg" and "loop.wav" (MS-ADPCM), 5 s each.
bool BuildArchive(const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir);
    const std::string src = (dir / "src.wav").string();
    if (!benchtools::RunQuietly({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", src, "synth", "5", "pinknoise", "vol", "0.3"}) ||
        !benchtools::RunQuietly({"sox", src, "-e", "ms-adpcm", (dir / "loop.wav").string()}) ||
        !benchtools::RunQuietly({"oggenc", "-Q", "-o", (dir / "loop.ogg").string(), src}))
        return false;
    std::vector<arcpack::TPackMember> members = {
        {"loop.ogg", benchtools::ReadBytes(dir / "loop.ogg")},
        {"loop.wav", benchtools::ReadBytes(dir / "loop.wav")},
    };
    return arcpack::WriteFileAtomically((dir / "stream.arc").string(), arcpack::PackArchive(3, members));
}

// The archive in a folder of its own, mounted on the headless platform for
// the benchmark's life; everything is put back and removed at its end.
struct TMountedStreams {
    std::filesystem::path dir;
    const char* error = nullptr;
    bool up = false;  // the platform was started
    explicit TMountedStreams(const char* name)
        : dir(std::filesystem::temp_directory_path() / (std::string(name) + "-" + std::to_string(getpid()))) {
        if (!BuildArchive(dir)) {
            error = "sox/oggenc missing";
            return;
        }
        up = platform::Init(platform::BackendKind::Headless);
        engine::ResetArchives();
        engine::SetArchiveBaseDirOnDisk(dir.string());
        if (engine::MountArchive("stream", 1) != 2) error = "mount failed";
    }
    ~TMountedStreams() {
        if (up) {
            audio::SetStreamWorkerThreaded(true);
            audio::ResetSoundDeviceForTests();
            engine::ResetArchives();
            platform::Shutdown();
        }
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

// A fresh device and stream engine with the 46 looping streams playing.
std::vector<int32_t> StartStreams(bool threaded) {
    audio::ResetSoundDeviceForTests();
    audio::ResetStreamsForTests();
    audio::SetStreamWorkerThreaded(threaded);
    audio::InitSound();
    audio::StopAllStreams();
    std::vector<int32_t> ids;
    for (int i = 0; i < kStreams; ++i) ids.push_back(audio::PlayStream(i % 2 ? "loop.ogg" : "loop.wav", 500, 1));
    return ids;
}

void StreamWorkerBench(benchmark::State& state) {
    TMountedStreams mounted("sorvek-stream-bench");
    if (mounted.error) return state.SkipWithError(mounted.error);
    int64_t underruns = 0;
    for (auto _ : state) {
        const std::vector<int32_t> ids = StartStreams(false);
        const uint32_t start = platform::timeGetTime();
        while (platform::TimeDiff(start, platform::timeGetTime()) < static_cast<int32_t>(kVirtualMs)) {
            audio::StreamWorkerPass([](uint32_t ms) { platform::Sleep(ms); });
            audio::LockStreamLocks();
            for (int32_t id : ids) {
                audio::TStream* s = audio::FindStream(id);
                if (!s || !s->buffer) continue;
                const uint32_t queued = (s->writePos + audio::kStreamRingBytes - s->playPos) % audio::kStreamRingBytes;
                if (queued < 17640) ++underruns;
            }
            audio::UnlockStreamLocks();
        }
        audio::ResetStreamsForTests();
    }
    state.counters["realtime"] =
        benchmark::Counter(kVirtualMs / 1000.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["underruns"] = static_cast<double>(underruns);
}
BENCHMARK(StreamWorkerBench)->Unit(benchmark::kMillisecond)->Iterations(1);

// Whether every stream has had its first visit (its ring made).
bool AllStarted(const std::vector<int32_t>& ids) {
    std::lock_guard<std::recursive_mutex> lock(audio::StreamLock());
    for (int32_t id : ids) {
        audio::TStream* s = audio::FindStream(id);
        if (s && !s->buffer) return false;
    }
    return true;
}

void StreamLockWaitBench(benchmark::State& state) {
    TMountedStreams mounted("sorvek-stream-lock-bench");
    if (mounted.error) return state.SkipWithError(mounted.error);
    std::atomic<int64_t> longestNs{0}, calls{0};
    for (auto _ : state) {
        const std::vector<int32_t> ids = StartStreams(true);
        std::atomic<bool> done{false};
        std::thread script([&] {
            int32_t volume = 500;
            while (!done.load(std::memory_order_relaxed)) {
                for (int32_t id : ids) {
                    const auto before = std::chrono::steady_clock::now();
                    {
                        std::lock_guard<std::recursive_mutex> lock(audio::StreamLock());
                        const int64_t ns = std::chrono::nanoseconds(std::chrono::steady_clock::now() - before).count();
                        if (ns > longestNs.load()) longestNs = ns;
                    }
                    benchmark::DoNotOptimize(audio::GetStreamState(id));
                    audio::SetStreamVolume(id, volume);
                    ++calls;
                }
                volume = volume == 500 ? 501 : 500;
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
        // The clock keeps pace with the worker once it sleeps on it; until the
        // new thread gets there, small steps with real pauses between.
        const auto realStart = std::chrono::steady_clock::now();
        while (!AllStarted(ids) && std::chrono::steady_clock::now() - realStart < std::chrono::seconds(20)) {
            platform::Sleep(10);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const uint32_t start = platform::timeGetTime();
        while (platform::TimeDiff(start, platform::timeGetTime()) < static_cast<int32_t>(kVirtualMs)) platform::Sleep(10);
        done = true;
        script.join();
        audio::ResetStreamsForTests();
    }
    state.counters["longest_wait_us"] = static_cast<double>(longestNs.load()) / 1000.0;
    state.counters["locked_calls"] = static_cast<double>(calls.load());
}
BENCHMARK(StreamLockWaitBench)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
