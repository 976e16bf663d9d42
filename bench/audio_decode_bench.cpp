// Decoding speed of the sound sources as a multiple of real time for 44.1 kHz
// stereo ("realtime" counter: seconds of audio per second), read the way the
// stream engine reads them: from a mounted archive, the member reopened for
// every chunk (WAV) or 4096-byte piece (Ogg). Fixtures come from sox and
// oggenc.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "audio/source_adpcm.h"
#include "audio/source_ogg.h"
#include "audio/source_wav.h"
#include "bench/bench_tools.h"
#include "engine/files/archive.h"
#include "tools/arcpack/arcpack.h"

namespace {

constexpr double kSeconds = 20.0;

// A mounted V3 archive "stream" holding "music.wav" (MS-ADPCM) and
// "music.ogg" behind other data, built once; the sources read it through the
// engine's named files.
struct Pack {
    ~Pack() {
        std::error_code ec;
        if (!dir.empty()) std::filesystem::remove_all(dir, ec);
    }
    std::filesystem::path dir;
    bool ok = false;
    std::vector<uint8_t> adpcm;  // the .wav file itself
};

void BuildPack(Pack& p) {
    auto dir = std::filesystem::temp_directory_path() / ("sorvek-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    p.dir = dir;
    auto src = (dir / "src.wav").string();
    auto wav = (dir / "music.wav").string();
    auto ogg = (dir / "music.ogg").string();
    if (!benchtools::RunQuietly({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", src, "synth", std::to_string(kSeconds), "pinknoise",
              "sine", "220-880", "vol", "0.5"}) ||
        !benchtools::RunQuietly({"sox", src, "-e", "ms-adpcm", wav}) || !benchtools::RunQuietly({"oggenc", "-Q", "-q", "5", "-o", ogg, src}))
        return;
    p.adpcm = benchtools::ReadBytes(wav);
    std::vector<arcpack::TPackMember> members = {
        {"aaa_before.bin", std::vector<uint8_t>(123456, 0)},
        {"music.wav", p.adpcm},
        {"music.ogg", benchtools::ReadBytes(ogg)},
        {"zzz_after.bin", std::vector<uint8_t>(5000, 0)},
    };
    if (!arcpack::WriteFileAtomically((dir / "stream.arc").string(), arcpack::PackArchive(3, members))) return;
    engine::SetArchiveBaseDirOnDisk(dir.string());
    p.ok = engine::MountArchive("stream", 1) == 2;
}

Pack& GetPack() {
    static Pack pack;
    static bool built = (BuildPack(pack), true);
    (void)built;
    return pack;
}

void ReportRealTime(benchmark::State& state) {
    state.counters["realtime"] = benchmark::Counter(kSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// MS-ADPCM blocks already in memory: the decoder alone.
void BM_MsAdpcmDecodeInMemory(benchmark::State& state) {
    Pack& pack = GetPack();
    if (!pack.ok) return state.SkipWithError("sox/oggenc missing");
    audio::StreamSource source;
    if (audio::OpenWaveSource(source, "music.wav") != 0) return state.SkipWithError("open failed");
    std::span<const uint8_t> data(pack.adpcm.data() + source.dataStart, static_cast<size_t>(source.dataSize));
    std::vector<uint8_t> out(4 * data.size());
    for (auto _ : state) benchmark::DoNotOptimize(audio::DecodeMsAdpcm(source.sourceFormat, data, out));
    ReportRealTime(state);
}

// MS-ADPCM as the stream engine reads it: one chunk per read from the pack.
void BM_MsAdpcmStreamFromPack(benchmark::State& state) {
    Pack& pack = GetPack();
    if (!pack.ok) return state.SkipWithError("sox/oggenc missing");
    std::vector<uint8_t> pcm;
    for (auto _ : state) {
        audio::StreamSource source;
            if (audio::OpenWaveSource(source, "music.wav") != 0) return state.SkipWithError("open failed");
        while (!audio::IsWaveDataDone(source) && audio::ReadWaveChunks(source, 1, pcm) > 0) benchmark::DoNotOptimize(pcm.data());
    }
    ReportRealTime(state);
}

// Ogg Vorbis as the stream engine asks for it: 70560-byte requests, input
// reopened from the pack for every 4096-byte piece.
void BM_OggStreamFromPack(benchmark::State& state) {
    Pack& pack = GetPack();
    if (!pack.ok) return state.SkipWithError("sox/oggenc missing");
    std::vector<uint8_t> out;
    for (auto _ : state) {
        audio::TOggDecoder* d = audio::OpenOggDecoder("music.ogg", "", 0);
        if (!d) return state.SkipWithError("open failed");
        while (audio::IsOggLooping(d) == 1) {
            audio::DecodeOgg(d, audio::kOggChunkBytes, out);
            benchmark::DoNotOptimize(out.data());
        }
        audio::CloseOggDecoder(d);
    }
    ReportRealTime(state);
}

}  // namespace

BENCHMARK(BM_MsAdpcmDecodeInMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MsAdpcmStreamFromPack)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OggStreamFromPack)->Unit(benchmark::kMillisecond);
