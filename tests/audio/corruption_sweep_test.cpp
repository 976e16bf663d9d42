// Many damaged copies of small good files (bytes flipped, cut, dropped or
// doubled, chosen by a fixed seed) go through both sources the way the stream
// engine drives them: every one must end cleanly, within bounds, under the
// sanitizers, without a hang.
#include <gtest/gtest.h>

#include <random>

#include "audio/source_ogg.h"
#include "audio/source_wav.h"
#include "tests/audio/audio_fixtures.h"
#include "tests/support/test_support.h"
#include "tests/support/missing_tool.h"

namespace {

using testsupport::ReadFileBytes;
using testsupport::TempDir;

// The damaged copy under test. Streams from MemoryFiles read this storage directly, so it must not
// be replaced while one of them is in use.
std::vector<uint8_t> g_file;

audio::SourceFiles MemoryFiles() {
    // The name is ignored: each name opens the same bytes. An empty file gives null, so fmemopen
    // is not asked for a buffer of size zero.
    return audio::SourceFiles{
        [](const char*) -> FILE* { return g_file.empty() ? nullptr : fmemopen(g_file.data(), g_file.size(), "rb"); },
        [](const char*) { return static_cast<int64_t>(g_file.size()); },
        {},
    };
}

// Applies one of four kinds of damage to a copy. The draws come from the caller's generator, so
// the variant depends on the calls made before it.
std::vector<uint8_t> Damage(const std::vector<uint8_t>& good, std::mt19937& rng) {
    auto v = good;
    // Gives an index from 0 to n - 1; the max keeps the modulo from dividing by zero when n is 0.
    auto pick = [&](size_t n) { return static_cast<size_t>(rng() % std::max<size_t>(n, 1)); };
    switch (rng() % 4) {
        case 0:
            // Changes one to eight positions. The XOR value runs from 1 to 255, never 0, so each
            // step alters the byte it hits.
            for (int i = 0, n = 1 + static_cast<int>(rng() % 8); i < n; ++i) v[pick(v.size())] ^= static_cast<uint8_t>(1 + rng() % 255);
            break;
        // Cuts to a length below the original one, possibly down to nothing.
        case 1: v.resize(pick(v.size())); break;
        case 2: {
            // Removes 1 to 300 bytes, fewer when the end of the file comes first.
            size_t at = pick(v.size()), n = std::min<size_t>(v.size() - at, 1 + rng() % 300);
            v.erase(v.begin() + static_cast<long>(at), v.begin() + static_cast<long>(at + n));
            break;
        }
        default: {
            size_t at = pick(v.size()), n = std::min<size_t>(v.size() - at, 1 + rng() % 300);
            // A separate copy is needed because insert may not take its range from the vector it
            // grows.
            std::vector<uint8_t> copy(v.begin() + static_cast<long>(at), v.begin() + static_cast<long>(at + n));
            v.insert(v.begin() + static_cast<long>(at), copy.begin(), copy.end());
            break;
        }
    }
    return v;
}

TEST(CorruptionSweep, WaveFiles) {
    if (!testsupport::HaveProgram("sox")) SORVEK_SKIP_MISSING() << "sox not installed";
    TempDir dir;
    std::vector<std::vector<uint8_t>> goods;
    for (const char* enc : {"ms-adpcm", "signed-integer"}) {
        auto out = dir / (std::string(enc) + ".wav");
        ASSERT_TRUE(audiotest::Run({"sox", "-n", "-r", "8000", "-c", "2", "-e", enc, out.string(), "synth", "0.2", "sine", "500"}));
        goods.push_back(ReadFileBytes(out));
    }
    auto files = MemoryFiles();
    // A fixed seed gives the same variants on each run, so the number in a failure message leads
    // back to the same file.
    std::mt19937 rng(12345);
    int opened = 0;
    for (int i = 0; i < 600; ++i) {
        // Even rounds damage the ADPCM file and odd rounds the PCM one.
        g_file = Damage(goods[i % goods.size()], rng);
        audio::StreamSource source;
        source.files = &files;
        // Refusing a damaged file is a good outcome; only the accepted ones are read further.
        if (audio::OpenWaveSource(source, "x.wav") != 0) continue;
        ++opened;
        // The data size must not exceed the bytes that exist, whatever the damaged header claims.
        ASSERT_LE(source.dataSize, static_cast<int32_t>(g_file.size()));
        std::vector<uint8_t> pcm;
        int reads = 0;
        while (!audio::IsWaveDataDone(source) && audio::ReadWaveChunks(source, 1, pcm) > 0) {
            ASSERT_LE(pcm.size(), static_cast<size_t>(source.outputChunk)) << "variant " << i;
            // Bounds the loop, so a source that keeps delivering without reaching its end fails
            // here and does not hang.
            ASSERT_LT(++reads, 1000) << "variant " << i;
        }
    }
    EXPECT_GT(opened, 100);  // the sweep reaches the readers, not only the header checks
}

TEST(CorruptionSweep, OggFiles) {
    if (!testsupport::HaveProgram("sox") || !testsupport::HaveProgram("oggenc")) SORVEK_SKIP_MISSING() << "sox/oggenc not installed";
    TempDir dir;
    auto wav = dir / "s.wav";
    ASSERT_TRUE(audiotest::Run({"sox", "-n", "-r", "11025", "-c", "2", "-b", "16", wav.string(), "synth", "1.2", "sine", "300-3000"}));
    ASSERT_TRUE(audiotest::Run({"oggenc", "-Q", "-q", "0", "-o", (dir / "s.ogg").string(), wav.string()}));
    const auto good = ReadFileBytes(dir / "s.ogg");
    auto files = MemoryFiles();
    std::mt19937 rng(777);
    int opened = 0;
    for (int i = 0; i < 800; ++i) {
        g_file = Damage(good, rng);
        // Odd rounds name a loop part as well, served from the same damaged bytes. The loop is a
        // counted one, so decoding is expected to come to an end by itself.
        audio::TOggDecoder* d = audio::OpenOggDecoder("x.ogg", i % 2 ? "x.ogg" : "", audio::kCountedLoopBit | 2, files);
        if (!d) continue;
        ++opened;
        std::vector<uint8_t> out;
        int calls = 0;
        while (audio::IsOggLooping(d) == 1 && calls < 400) {
            // Small and large requests alternate, so the decoder meets both within one file; the
            // results may reach 12000 and 282240 at most.
            const int32_t wanted = calls % 2 ? 70560 : 3000;
            ASSERT_LE(audio::DecodeOgg(d, wanted, out), 4 * wanted);
            ++calls;
        }
        EXPECT_LT(calls, 400) << "variant " << i << " never finished";
        // Closed before the next round replaces the bytes its stream reads from.
        audio::CloseOggDecoder(d);
    }
    // Guards against a sweep in which nearly every file is refused at opening and the decoding
    // loop is hardly tried.
    EXPECT_GT(opened, 200);
}

}  // namespace
