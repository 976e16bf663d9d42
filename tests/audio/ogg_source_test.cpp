/*
 * Encodes short sine tones with sox and oggenc, runs them through the Ogg decoder and compares the
 * PCM sample for sample with libvorbisfile's output. MakeOgg puts a file into a temporary folder,
 * audiotest turns the folder or a container into the file source the decoder opens from, and
 * DecodeUntilFinished drains the decoder the way playback would. VorbisfileDecode gives the
 * expected samples, and Repeat joins them in the order that loops and queued files should play.
 * Further tests feed damaged files and null handles. Tests that need the tools skip themselves
 * when sox or oggenc is not installed.
 */
#include "audio/source_ogg.h"

#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <cstdlib>

#include "tests/audio/audio_fixtures.h"
#include "tests/support/test_support.h"
#include "tests/support/missing_tool.h"

namespace {

using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

constexpr int32_t kChunk = audio::kOggChunkBytes;

bool HaveTools() { return testsupport::HaveProgram("sox") && testsupport::HaveProgram("oggenc"); }

// A test signal encoded by oggenc.
bool MakeOgg(const TempDir& dir, const std::string& name, int rate, int channels, double seconds,
             const char* tone = "440", const char* quality = "2") {
    // The intermediate WAV stays beside the result, so "a.ogg" leaves "a.ogg.src.wav" in the same
    // folder; its name must not clash with one a test opens.
    auto wav = dir / (name + ".src.wav");
    if (!audiotest::Run({"sox", "-n", "-r", std::to_string(rate), "-c", std::to_string(channels), "-b", "16",
                         wav.string(), "synth", std::to_string(seconds), "sine", tone, "vol", "0.95"}))
        return false;
    return audiotest::Run({"oggenc", "-Q", "-q", quality, "-o", (dir / name).string(), wav.string()});
}

// libvorbisfile's float decoding converted by the same rule as the decoder
// (x 32767, truncated toward zero, clamped): the reference the low-level path
// must match sample for sample.
std::vector<int16_t> VorbisfileDecode(const std::filesystem::path& file) {
    std::vector<int16_t> out;
    OggVorbis_File vf;
    if (ov_fopen(file.c_str(), &vf) != 0) return out;
    // Read once, before the loop, so the reference holds for files whose channel count does not
    // change midway.
    int channels = ov_info(&vf, -1)->channels;
    for (;;) {
        float** pcm = nullptr;
        int section = 0;
        // Returns frames per channel, 0 at the end and a negative code on an error or gap. Both
        // stop the loop, so this reference is meant for undamaged files.
        long frames = ov_read_float(&vf, &pcm, 4096, &section);
        if (frames <= 0) break;
        for (long i = 0; i < frames; ++i)
            for (int c = 0; c < channels; ++c) {
                float v = pcm[c][i] * 32767.f;
                // The cast drops the fraction: 0.5 becomes 16383.5 and then 16383, and -0.5
                // becomes -16383. The limits are tested before the cast because Vorbis output can
                // overshoot 1.0.
                out.push_back(static_cast<int16_t>(v >= 32767.f ? 32767 : v <= -32768.f ? -32768 : static_cast<int>(v)));
            }
    }
    // Also closes the file that ov_fopen opened.
    ov_clear(&vf);
    return out;
}

// oggdec's 16-bit output: an outside program, which rounds x 32768 instead.
std::vector<int16_t> OggdecDecode(const TempDir& dir, const std::filesystem::path& file) {
    auto raw = dir / "oggdec.raw";
    // Raw signed little-endian output without a WAV header, so the bytes can be read as samples
    // from offset 0. EXPECT is used because ASSERT cannot return from a function that yields a
    // value.
    EXPECT_TRUE(audiotest::Run({"oggdec", "-Q", "-R", "-b", "16", "-e", "0", "-s", "1", "-o", raw.string(), file.string()}));
    auto bytes = ReadFileBytes(raw);
    std::vector<int16_t> out(bytes.size() / 2);
    for (size_t i = 0; i < out.size(); ++i) out[i] = audiotest::GetS16(bytes, 2 * i);
    return out;
}

// Joins byte pairs into samples; an odd last byte would be dropped by the division.
std::vector<int16_t> Samples(const std::vector<uint8_t>& bytes) {
    std::vector<int16_t> out(bytes.size() / 2);
    for (size_t i = 0; i < out.size(); ++i) out[i] = audiotest::GetS16(bytes, 2 * i);
    return out;
}

// Calls DecodeOgg like the stream engine until the last play has ended (or
// `limit` bytes), checking the four-times bound on every call.
std::vector<int16_t> DecodeUntilFinished(audio::TOggDecoder* d, int32_t wanted, size_t limit = 50'000'000) {
    std::vector<uint8_t> all, out;
    // IsOggLooping stays 1 while there is something left to play and drops to 0 after the last
    // play. The cap on calls keeps a decoder that never ends from hanging the test.
    for (int calls = 0; calls < 100000 && audio::IsOggLooping(d) == 1 && all.size() < limit; ++calls) {
        int32_t n = audio::DecodeOgg(d, wanted, out);
        EXPECT_EQ(n, static_cast<int32_t>(out.size()));
        // Whole decoded blocks may exceed the request, but only up to this bound: asking for 100
        // bytes may return at most 400.
        EXPECT_LE(n, 4 * wanted);
        all.insert(all.end(), out.begin(), out.end());
    }
    // Reaching `limit` counts as success, which endless loops rely on; running out of calls before
    // either condition does not.
    EXPECT_TRUE(audio::IsOggLooping(d) == 0 || all.size() >= limit) << "decoder never finished";
    return Samples(all);
}

// Owns the handle, so a failed ASSERT that leaves the test early still closes it. A null handle is
// fine, as CloseOggDecoder answers it with -1. Do not copy it, or the handle would be closed
// twice.
struct Decoder {
    audio::TOggDecoder* d = nullptr;
    ~Decoder() { audio::CloseOggDecoder(d); }
};

TEST(OggSource, MatchesVorbisfileAndOggdec) {
    if (!HaveTools()) SORVEK_SKIP_MISSING() << "sox/oggenc not installed";
    struct Row { const char* name; int rate; int channels; double seconds; const char* quality; int32_t wanted; };
    // The last row asks for 100 bytes, 25 stereo frames, at a time. With each call capped at 400
    // bytes, the rest of a larger decoded block has to carry over to later calls without losing or
    // repeating a sample.
    const Row rows[] = {
        {"stereo 44.1 kHz", 44100, 2, 3.1, "3", kChunk},
        {"mono 22.05 kHz", 22050, 1, 2.0, "0", kChunk},
        {"under 4096 bytes", 8000, 1, 0.05, "-1", kChunk},
        {"small requests use the leftover", 44100, 2, 1.0, "2", 100},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        ASSERT_TRUE(MakeOgg(dir, "a.ogg", row.rate, row.channels, row.seconds, "200-3000", row.quality));
        // Guards the row's purpose: if the encoder produced a larger file, the short-file case
        // would no longer be tested.
        if (std::string(row.name) == "under 4096 bytes") {
            ASSERT_LT(std::filesystem::file_size(dir / "a.ogg"), 4096u);
        }
        auto files = audiotest::FolderFiles(dir.path);
        Decoder dec{audio::OpenOggDecoder("a.ogg", "", 0, files)};
        ASSERT_NE(dec.d, nullptr);
        audio::WaveFormat format;
        ASSERT_EQ(audio::GetOggFormat(dec.d, format), 0);
        EXPECT_EQ(format.channels, row.channels);
        EXPECT_EQ(format.samplesPerSec, static_cast<uint32_t>(row.rate));
        EXPECT_EQ(format.bitsPerSample, 16);

        auto ours = DecodeUntilFinished(dec.d, row.wanted);
        auto reference = VorbisfileDecode(dir / "a.ogg");
        // Without this, a failed reference and a silent decoder would compare equal as two empty
        // vectors.
        ASSERT_FALSE(reference.empty());
        EXPECT_EQ(ours, reference);

        auto oggdec = OggdecDecode(dir, dir / "a.ogg");
        // Equal lengths are required first, since the loop below indexes both vectors with the
        // same i.
        ASSERT_EQ(ours.size(), oggdec.size());
        int worst = 0;
        for (size_t i = 0; i < ours.size(); ++i) worst = std::max(worst, std::abs(ours[i] - oggdec[i]));
        // oggdec rounds x 32768 where the player truncates x 32767: at most
        // one step for the scale and one for the rounding.
        EXPECT_LE(worst, 2);

        // After the last play only silence comes, as much as was asked.
        std::vector<uint8_t> out;
        // While playing, a call may return more than asked; after the end it returns exactly the
        // request, filled with zeros.
        EXPECT_EQ(audio::DecodeOgg(dec.d, 1000, out), 1000);
        EXPECT_EQ(out, std::vector<uint8_t>(1000, 0));
        EXPECT_EQ(audio::IsOggAtEnd(dec.d), 1);
    }
}

// Takes pointers so that one clip can be listed several times, as in {&a, &b, &b}, without copying
// it into the list.
std::vector<int16_t> Repeat(std::initializer_list<const std::vector<int16_t>*> parts) {
    std::vector<int16_t> out;
    for (const auto* p : parts) out.insert(out.end(), p->begin(), p->end());
    return out;
}

// Clamps n to the size, so a decoder that returned too little fails the comparison instead of
// reading past the end.
std::vector<int16_t> Prefix(const std::vector<int16_t>& v, size_t n) {
    return std::vector<int16_t>(v.begin(), v.begin() + static_cast<long>(std::min(n, v.size())));
}

struct Clips {
    TempDir dir;
    audio::SourceFiles files;
    std::vector<int16_t> a, b, tiny;
};

// The three clips differ in pitch and length (0.7, 0.4 and 0.02 seconds), so a wrong order or a
// missing play cannot match the expected samples by chance.
bool MakeClips(Clips& c) {
    if (!MakeOgg(c.dir, "a.ogg", 22050, 2, 0.7, "300") || !MakeOgg(c.dir, "b.ogg", 22050, 2, 0.4, "900") ||
        !MakeOgg(c.dir, "tiny.ogg", 22050, 2, 0.02, "600", "-1"))
        return false;
    c.files = audiotest::FolderFiles(c.dir.path);
    c.a = VorbisfileDecode(c.dir / "a.ogg");
    c.b = VorbisfileDecode(c.dir / "b.ogg");
    c.tiny = VorbisfileDecode(c.dir / "tiny.ogg");
    // Later tests divide by a.size() and take a remainder by tiny.size(), so empty clips must stop
    // them here.
    return !c.a.empty() && !c.b.empty() && !c.tiny.empty();
}

TEST(OggSource, LoopsAndQueuedFiles) {
    if (!HaveTools()) SORVEK_SKIP_MISSING() << "sox/oggenc not installed";
    Clips c;
    ASSERT_TRUE(MakeClips(c));
    const auto& a = c.a;
    const auto& b = c.b;
    // DecodeUntilFinished limits bytes while the expected vectors count samples, hence the factor.
    const size_t bytesOf = 2;

    {
        SCOPED_TRACE("counted loop of 2 plays twice, then finishes");
        // The number beside kCountedLoopBit is the total of plays, not of repeats: 2 gives a, a.
        Decoder dec{audio::OpenOggDecoder("a.ogg", "", audio::kCountedLoopBit | 2, c.files)};
        ASSERT_NE(dec.d, nullptr);
        EXPECT_EQ(DecodeUntilFinished(dec.d, kChunk), Repeat({&a, &a}));
    }
    {
        SCOPED_TRACE("counted loop of 3 with a loop part: the file, then the loop part twice");
        // The first file uses up one of the three plays, which leaves two for the loop part.
        Decoder dec{audio::OpenOggDecoder("a.ogg", "b.ogg", audio::kCountedLoopBit | 3, c.files)};
        ASSERT_NE(dec.d, nullptr);
        EXPECT_EQ(DecodeUntilFinished(dec.d, kChunk), Repeat({&a, &b, &b}));
    }
    {
        SCOPED_TRACE("endless loop part");
        Decoder dec{audio::OpenOggDecoder("a.ogg", "b.ogg", 1, c.files)};
        ASSERT_NE(dec.d, nullptr);
        auto expected = Repeat({&a, &b, &b, &b});
        // An endless loop never finishes, so the limit ends the decoding. The last call may
        // overshoot it, which is why the comparison trims to a prefix.
        auto ours = DecodeUntilFinished(dec.d, kChunk, expected.size() * bytesOf);
        EXPECT_EQ(Prefix(ours, expected.size()), expected);
        // The two queries are independent: the stream has reached an end and yet still has more to
        // play.
        EXPECT_EQ(audio::IsOggLooping(dec.d), 1);
        EXPECT_EQ(audio::IsOggAtEnd(dec.d), 1);
    }
    {
        SCOPED_TRACE("file queued with loop count 0 behind an endless loop");
        Decoder dec{audio::OpenOggDecoder("a.ogg", "", 1, c.files)};
        ASSERT_NE(dec.d, nullptr);
        std::vector<uint8_t> first;
        audio::DecodeOgg(dec.d, 1000, first);
        // At most 4000 bytes have come out, while 0.7 seconds of 22050 Hz stereo is about 61740,
        // so no end can have been reached yet.
        EXPECT_EQ(audio::IsOggAtEnd(dec.d), 0);
        audio::QueueOggFile(dec.d, "b.ogg", "", 0);
        auto rest = Samples(first);
        auto more = DecodeUntilFinished(dec.d, kChunk);
        rest.insert(rest.end(), more.begin(), more.end());
        // The current play runs to its end, then b plays once: a whole number
        // of plays of a, then b.
        ASSERT_GT(rest.size(), b.size());
        // The number of plays of a is left open and worked out from the total. If a has 30870
        // samples, b 17640 and the total is 48510, that gives 1. The size check above keeps the
        // subtraction from wrapping, and a remainder lost in the division still shows in the full
        // comparison.
        const size_t plays = (rest.size() - b.size()) / a.size();
        ASSERT_GE(plays, 1u);
        std::vector<int16_t> expected;
        for (size_t i = 0; i < plays; ++i) expected.insert(expected.end(), a.begin(), a.end());
        expected.insert(expected.end(), b.begin(), b.end());
        EXPECT_EQ(rest, expected);
        EXPECT_EQ(audio::IsOggAtEnd(dec.d), 1);
    }
    {
        SCOPED_TRACE("file queued behind a loop part: it follows the loop part's end");
        Decoder dec{audio::OpenOggDecoder("a.ogg", "b.ogg", 1, c.files)};
        ASSERT_NE(dec.d, nullptr);
        // Queued before anything is decoded, yet a and one play of b still come first: the queued
        // file replaces the repeats, not the loop part itself.
        audio::QueueOggFile(dec.d, "tiny.ogg", "", 0);
        EXPECT_EQ(DecodeUntilFinished(dec.d, kChunk), Repeat({&a, &b, &c.tiny}));
    }
    {
        SCOPED_TRACE("a file queued after the last play starts playing again");
        Decoder dec{audio::OpenOggDecoder("tiny.ogg", "", 0, c.files)};
        ASSERT_NE(dec.d, nullptr);
        EXPECT_EQ(DecodeUntilFinished(dec.d, kChunk), c.tiny);
        audio::QueueOggFile(dec.d, "b.ogg", "", 0);
        // Queueing alone brings the finished decoder back to life; no reopening is needed.
        EXPECT_EQ(audio::IsOggLooping(dec.d), 1);
        EXPECT_EQ(DecodeUntilFinished(dec.d, kChunk), b);
    }
    {
        SCOPED_TRACE("a queued file that cannot be read ends the stream");
        Decoder dec{audio::OpenOggDecoder("tiny.ogg", "", 1, c.files)};
        ASSERT_NE(dec.d, nullptr);
        // The endless loop gives way to the queued file even though that file cannot be opened, so
        // tiny plays once and the stream ends.
        audio::QueueOggFile(dec.d, "missing.ogg", "", 0);
        EXPECT_EQ(DecodeUntilFinished(dec.d, kChunk), c.tiny);
        EXPECT_EQ(audio::IsOggAtEnd(dec.d), 1);
    }
}

// Members of a container: the stream starts at the member's offset in the
// container and the member's own size bounds the reads, so the bytes of the
// next member are never fed to the decoder.
TEST(OggSource, ReadsMembersOfAContainer) {
    if (!HaveTools()) SORVEK_SKIP_MISSING() << "sox/oggenc not installed";
    Clips c;
    ASSERT_TRUE(MakeClips(c));
    auto a = ReadFileBytes(c.dir / "a.ogg");
    auto b = ReadFileBytes(c.dir / "b.ogg");
    std::vector<uint8_t> container(777, 0x4F);  // 'O', to tempt the page sync
    std::vector<audiotest::Member> members;
    // The offset is the container's size before the bytes go in, so each member must be listed
    // before it is inserted: a starts at 777 and b at 777 + a.size().
    members.push_back({"a.ogg", container.size(), a.size()});
    container.insert(container.end(), a.begin(), a.end());
    members.push_back({"b.ogg", container.size(), b.size()});
    container.insert(container.end(), b.begin(), b.end());
    WriteFileBytes(c.dir / "pack.bin", container);
    auto files = audiotest::ContainerFiles(c.dir / "pack.bin", members);
    Decoder dec{audio::OpenOggDecoder("a.ogg", "b.ogg", audio::kCountedLoopBit | 2, files)};
    ASSERT_NE(dec.d, nullptr);
    EXPECT_EQ(DecodeUntilFinished(dec.d, kChunk), Repeat({&c.a, &c.b}));
}

// A looping file shorter than one piece is fed whole with its headers; every
// call still returns, with at least what was asked and at most four times it.
TEST(OggSource, ShortLoopingFileFillsEachRequest) {
    if (!HaveTools()) SORVEK_SKIP_MISSING() << "sox/oggenc not installed";
    Clips c;
    ASSERT_TRUE(MakeClips(c));
    Decoder dec{audio::OpenOggDecoder("tiny.ogg", "", 1, c.files)};
    ASSERT_NE(dec.d, nullptr);
    std::vector<int16_t> all;
    std::vector<uint8_t> out;
    for (int i = 0; i < 4; ++i) {
        int32_t n = audio::DecodeOgg(dec.d, kChunk, out);
        // The loop always has more to give, so a call may not come back short, even when one play
        // of the file is smaller than the request.
        EXPECT_GE(n, kChunk);
        EXPECT_LE(n, 4 * kChunk);
        auto s = Samples(out);
        all.insert(all.end(), s.begin(), s.end());
    }
    // Wraps around the clip, so every seam is checked: with 882 samples in tiny, sample 882 must
    // equal sample 0 again.
    for (size_t i = 0; i < all.size(); ++i) ASSERT_EQ(all[i], c.tiny[i % c.tiny.size()]) << "sample " << i;
}

TEST(OggSource, DamagedFiles) {
    if (!HaveTools()) SORVEK_SKIP_MISSING() << "sox/oggenc not installed";
    TempDir dir;
    ASSERT_TRUE(MakeOgg(dir, "good.ogg", 44100, 2, 3.0, "200-4000", "6"));
    auto good = ReadFileBytes(dir / "good.ogg");
    // The damage below is placed at the middle of the file, which must lie beyond the headers and
    // leave at least 1000 bytes to remove.
    ASSERT_GT(good.size(), 12000u);
    auto reference = VorbisfileDecode(dir / "good.ogg");

    auto cut = [&](size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(n)); };
    auto flipped = [&](size_t at) {
        auto v = good;
        // A nonzero mask always changes the byte, so the checksum of the Ogg page holding it no
        // longer matches.
        v[at] ^= 0x5A;
        return v;
    };
    auto withoutBytes = [&](size_t at, size_t n) {
        auto v = good;
        v.erase(v.begin() + static_cast<long>(at), v.begin() + static_cast<long>(at + n));
        return v;
    };
    std::vector<uint8_t> garbage(20000);
    // Computed rather than random, so a failure repeats with the same bytes.
    for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);

    struct Row { const char* name; std::vector<uint8_t> file; bool opens; };
    // Opening needs the complete Vorbis headers, so files cut or spoiled before their end must
    // give a null decoder. Damage further on is met only while decoding, so those files open.
    const Row rows[] = {
        {"empty", {}, false},
        {"garbage", garbage, false},
        {"first page only", cut(58), false},
        {"cut inside the headers", cut(200), false},
        {"magic of a page, then garbage", [&] { auto v = cut(4); v.insert(v.end(), garbage.begin(), garbage.end()); return v; }(), false},
        {"cut inside the audio", cut(good.size() / 2 + 333), true},
        {"a damaged audio page", flipped(good.size() / 2), true},
        {"bytes missing in the audio", withoutBytes(good.size() / 2, 1000), true},
        {"garbage after the last page", [&] { auto v = good; v.insert(v.end(), garbage.begin(), garbage.end()); return v; }(), true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row overwrites the same file; the previous row's decoder has been closed by then,
        // at the end of its loop pass.
        WriteFileBytes(dir / "t.ogg", row.file);
        auto files = audiotest::FolderFiles(dir.path);
        Decoder dec{audio::OpenOggDecoder("t.ogg", "", 0, files)};
        ASSERT_EQ(dec.d != nullptr, row.opens);
        if (!dec.d) continue;
        // Every damaged file still ends, and never yields more than the whole.
        auto ours = DecodeUntilFinished(dec.d, kChunk);
        // Both sides count samples. The slack is twice what a single call can return, which is 4 *
        // kChunk bytes.
        EXPECT_LE(ours.size(), reference.size() + 4 * kChunk);
    }
}

TEST(OggSource, OpenOggSourceAndNullDecoder) {
    if (!HaveTools()) SORVEK_SKIP_MISSING() << "sox/oggenc not installed";
    TempDir dir;
    ASSERT_TRUE(MakeOgg(dir, "m.ogg", 32000, 1, 0.3));
    auto files = audiotest::FolderFiles(dir.path);
    audio::StreamSource source;
    source.files = &files;
    // Neither name exists in the folder, so the two results come from the extension: -1 means not
    // an Ogg name, 1 means an Ogg file that could not be opened.
    EXPECT_EQ(audio::OpenOggSource(source, "m.wav", "", 0), -1);
    EXPECT_EQ(audio::OpenOggSource(source, "missing.ogg", "", 0), 1);
    ASSERT_EQ(audio::OpenOggSource(source, "m.ogg", "", 0), 0);
    ASSERT_NE(source.ogg, nullptr);
    EXPECT_EQ(source.sourceChunk, kChunk);
    EXPECT_EQ(source.outputChunk, kChunk);
    EXPECT_EQ(source.outputFormat.channels, 1);
    EXPECT_EQ(source.outputFormat.samplesPerSec, 32000u);
    // One channel of 16 bits makes 2 bytes per frame, and 32000 frames a second make 64000 bytes.
    EXPECT_EQ(source.outputFormat.blockAlign, 2);
    EXPECT_EQ(source.outputFormat.avgBytesPerSec, 64000u);
    EXPECT_EQ(source.sourceFormat.channels, 1);
    audio::CloseStreamSource(source);
    EXPECT_EQ(source.ogg, nullptr);

    audio::WaveFormat format;
    std::vector<uint8_t> out;
    EXPECT_EQ(audio::GetOggFormat(nullptr, format), -1);
    EXPECT_EQ(audio::IsOggAtEnd(nullptr), -1);
    EXPECT_EQ(audio::IsOggLooping(nullptr), -1);
    EXPECT_EQ(audio::CloseOggDecoder(nullptr), -1);
    // The result is a byte count, so a null decoder gives 0 here, not the -1 of the other calls.
    EXPECT_EQ(audio::DecodeOgg(nullptr, 10, out), 0);
}

}  // namespace
