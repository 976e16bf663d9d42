/*
 * Checks the WAV stream source and its MS ADPCM decoder against sox, which both makes the input
 * files and gives the reference decoding. A test writes a file, puts a file lookup (a folder or a
 * container) into StreamSource::files, opens it with OpenWaveSource and, only after a result of 0,
 * drains it through ReadAll. Damaged inputs are made by splitting a good file into chunks with
 * SplitRiff, changing them and joining them again with Riff. The last test calls DecodeMsAdpcm
 * directly, without a source. Tests that need sox are skipped where it is missing.
 */
#include "audio/source_wav.h"

#include <gtest/gtest.h>

#include "audio/source_adpcm.h"
#include "tests/audio/audio_fixtures.h"
#include "tests/support/test_support.h"
#include "tests/support/missing_tool.h"

namespace {

using audiotest::Chunk;
using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

bool HaveSox() { return testsupport::HaveProgram("sox"); }

// A two-tone test signal of `seconds`, written by sox with extra arguments for
// the encoding.
bool MakeWav(const std::filesystem::path& out, int rate, int channels, double seconds,
             const std::vector<std::string>& encoding) {
    // sox applies format options to the file name that follows them, so the rate, channels and
    // encoding describe the output file; -n stands for an empty input.
    std::vector<std::string> argv = {"sox", "-n", "-r", std::to_string(rate), "-c", std::to_string(channels)};
    argv.insert(argv.end(), encoding.begin(), encoding.end());
    // synth takes one waveform per channel: in a stereo file the first channel is a sweep and the
    // second a steady 440 Hz, so swapped or mixed-up channels change the bytes.
    argv.insert(argv.end(), {out.string(), "synth", std::to_string(seconds), "sine", "300-2000", "sine", "440",
                             "vol", "0.9"});
    return audiotest::Run(argv);
}

// sox's own decoding of a WAV file to raw samples of the given encoding.
std::vector<uint8_t> SoxDecode(const TempDir& dir, const std::filesystem::path& wav, const std::vector<std::string>& raw) {
    // The name is fixed, so a second call in the same folder replaces the first decoding. Raw
    // output has no header and can be compared byte for byte with what the source yields.
    auto out = dir / "decoded.raw";
    std::vector<std::string> argv = {"sox", wav.string(), "-t", "raw"};
    argv.insert(argv.end(), raw.begin(), raw.end());
    argv.push_back(out.string());
    // An ASSERT cannot be used in a function that returns a value, so a failed sox run is recorded
    // here and the function still goes on to read the file.
    EXPECT_TRUE(audiotest::Run(argv));
    return ReadFileBytes(out);
}

// Everything the source yields, chunk by chunk as the stream engine reads.
std::vector<uint8_t> ReadAll(audio::StreamSource& source, int chunksPerRead) {
    // pcm is reused and appended whole after each read. The guard ends the loop for a source that
    // never reports its end, and a read of 0 ends it early, so a caller that cares must check
    // IsWaveDataDone itself.
    std::vector<uint8_t> all, pcm;
    for (int guard = 0; guard < 100000 && !audio::IsWaveDataDone(source); ++guard) {
        if (audio::ReadWaveChunks(source, chunksPerRead, pcm) == 0) break;
        all.insert(all.end(), pcm.begin(), pcm.end());
    }
    return all;
}

TEST(WaveSource, PcmEqualsSoxDecoding) {
    if (!HaveSox()) SORVEK_SKIP_MISSING() << "sox not installed";
    struct Row { const char* name; int rate; int channels; int bits; std::vector<std::string> raw; };
    // At 2.3 seconds the rows fall on both sides of the 70560-byte chunk: 8-bit mono at 11025 Hz
    // is about 25 KB and fits in one read, while 16-bit stereo at 44100 Hz is 405720 bytes, five
    // full chunks and a partial one.
    const Row rows[] = {
        {"8-bit mono", 11025, 1, 8, {"-e", "unsigned", "-b", "8"}},
        {"8-bit stereo", 22050, 2, 8, {"-e", "unsigned", "-b", "8"}},
        {"16-bit mono", 22050, 1, 16, {"-e", "signed", "-b", "16"}},
        {"16-bit stereo", 44100, 2, 16, {"-e", "signed", "-b", "16"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        // WAV stores 8-bit samples unsigned and 16-bit samples signed, and sox has to be told the
        // matching encoding.
        const std::string encoding = row.bits == 8 ? "unsigned-integer" : "signed-integer";
        ASSERT_TRUE(MakeWav(dir / "a.wav", row.rate, row.channels, 2.3, {"-b", std::to_string(row.bits), "-e", encoding}));
        // The source keeps a pointer to this object, so it is declared first and outlives the
        // source.
        auto files = audiotest::FolderFiles(dir.path);
        audio::StreamSource source;
        source.files = &files;
        ASSERT_EQ(audio::OpenWaveSource(source, "a.wav"), 0);
        const int blockAlign = row.channels * row.bits / 8;
        // 70560 divides evenly by each block align used here (1, 2 and 4), so the expected chunk
        // is 70560 in every row. PCM is passed through unconverted, hence the equal output chunk.
        EXPECT_EQ(source.sourceChunk, 70560 - 70560 % blockAlign);
        EXPECT_EQ(source.outputChunk, source.sourceChunk);
        EXPECT_EQ(source.outputFormat.formatTag, 1);
        EXPECT_EQ(source.outputFormat.channels, row.channels);
        EXPECT_EQ(source.outputFormat.samplesPerSec, static_cast<uint32_t>(row.rate));
        EXPECT_EQ(source.outputFormat.bitsPerSample, row.bits);
        EXPECT_EQ(ReadAll(source, 1), SoxDecode(dir, dir / "a.wav", row.raw));

        // The 0x55 filler differs from both silence values, so an untouched byte shows up.
        // Unsigned 8-bit samples rest at 0x80, the middle of their range, and signed ones at 0.
        std::vector<uint8_t> silence(5, 0x55);
        audio::FillSilence(source, silence);
        EXPECT_EQ(silence, std::vector<uint8_t>(5, row.bits == 8 ? 0x80 : 0));
    }
}

TEST(WaveSource, MsAdpcmEqualsSoxDecoding) {
    if (!HaveSox()) SORVEK_SKIP_MISSING() << "sox not installed";
    struct Row { const char* name; int rate; int channels; double seconds; int chunksPerRead; };
    // The third row asks for two chunks per read, which must not change the joined result. The
    // last row has only 8000 * 0.01 = 80 samples.
    const Row rows[] = {
        {"mono", 22050, 1, 1.7, 1},
        {"stereo", 44100, 2, 2.9, 1},
        {"stereo, two chunks a read", 44100, 2, 1.1, 2},
        {"shorter than a block", 8000, 1, 0.01, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        ASSERT_TRUE(MakeWav(dir / "a.wav", row.rate, row.channels, row.seconds, {"-e", "ms-adpcm"}));
        auto files = audiotest::FolderFiles(dir.path);
        audio::StreamSource source;
        source.files = &files;
        ASSERT_EQ(audio::OpenWaveSource(source, "a.wav"), 0);
        const int blockAlign = source.sourceFormat.blockAlign;
        EXPECT_EQ(source.sourceFormat.formatTag, 2);
        EXPECT_EQ(source.sourceChunk, 17640 - 17640 % blockAlign);
        // Four times the input is an upper bound, since 4-bit codes become 16-bit samples but the
        // 7 header bytes per channel give only two samples. A mono block of 256 bytes, for
        // example, gives 2 + 249 * 2 = 500 samples, or 1000 bytes, against 1024 allowed for.
        EXPECT_EQ(source.outputChunk, 4 * source.sourceChunk);
        EXPECT_EQ(source.outputFormat.formatTag, 1);
        EXPECT_EQ(source.outputFormat.bitsPerSample, 16);
        EXPECT_EQ(source.outputFormat.blockAlign, 2 * row.channels);
        EXPECT_EQ(source.outputFormat.avgBytesPerSec, static_cast<uint32_t>(2 * row.channels * row.rate));
        auto ours = ReadAll(source, row.chunksPerRead);
        // Two empty results would compare equal below, so an empty one is ruled out first.
        EXPECT_FALSE(ours.empty());
        EXPECT_EQ(ours, SoxDecode(dir, dir / "a.wav", {"-e", "signed", "-b", "16"}));
        EXPECT_LE(ours.size(), static_cast<size_t>(4 * source.dataSize));
    }
}

// The stream handed out for an archive member is the archive itself at the
// member's offset: positions are taken relative to where it starts, and a
// data chunk that claims more than the member holds stops at the member's end.
TEST(WaveSource, ReadsMembersOfAContainer) {
    if (!HaveSox()) SORVEK_SKIP_MISSING() << "sox not installed";
    TempDir dir;
    ASSERT_TRUE(MakeWav(dir / "a.wav", 22050, 2, 0.5, {"-b", "16", "-e", "signed-integer"}));
    auto wav = ReadFileBytes(dir / "a.wav");
    auto chunks = audiotest::SplitRiff(wav);
    const Chunk* fmt = audiotest::FindChunk(chunks, "fmt ");
    const Chunk* data = audiotest::FindChunk(chunks, "data");
    ASSERT_TRUE(fmt && data);
    // The claimed size is just below the int32 maximum, so adding the member's offset to it would
    // overflow 32 bits. The body itself is unchanged, which is why both members expect the same
    // data.
    auto overlong = audiotest::Riff({*fmt, Chunk{"data", data->body, 0x7FFFFFF0}});

    // The filler puts the first member at offset 1000, where a position counted from the start of
    // the container would miss it. Each member is recorded before its bytes are appended, because
    // container.size() is its offset only at that moment.
    std::vector<uint8_t> container(1000, 0xEE);
    std::vector<audiotest::Member> members;
    members.push_back({"a.wav", container.size(), wav.size()});
    container.insert(container.end(), wav.begin(), wav.end());
    members.push_back({"long.wav", container.size(), overlong.size()});
    container.insert(container.end(), overlong.begin(), overlong.end());
    container.insert(container.end(), 5000, 0x77);  // the next member
    WriteFileBytes(dir / "pack.bin", container);
    auto files = audiotest::ContainerFiles(dir / "pack.bin", members);

    for (const char* name : {"a.wav", "long.wav"}) {
        SCOPED_TRACE(name);
        audio::StreamSource source;
        source.files = &files;
        ASSERT_EQ(audio::OpenWaveSource(source, name), 0);
        EXPECT_EQ(source.dataSize, static_cast<int32_t>(data->body.size()));
        EXPECT_EQ(ReadAll(source, 1), data->body);
    }
}

// Malformed files, built from the pieces of a good one.
TEST(WaveSource, MalformedFiles) {
    if (!HaveSox()) SORVEK_SKIP_MISSING() << "sox not installed";
    TempDir dir;
    ASSERT_TRUE(MakeWav(dir / "adpcm.wav", 22050, 2, 0.4, {"-e", "ms-adpcm"}));
    ASSERT_TRUE(MakeWav(dir / "pcm.wav", 22050, 1, 0.1, {"-b", "16", "-e", "signed-integer"}));
    auto adpcm = audiotest::SplitRiff(ReadFileBytes(dir / "adpcm.wav"));
    auto pcm = audiotest::SplitRiff(ReadFileBytes(dir / "pcm.wav"));
    const Chunk fmt = *audiotest::FindChunk(adpcm, "fmt ");
    const Chunk data = *audiotest::FindChunk(adpcm, "data");
    const Chunk pcmFmt = *audiotest::FindChunk(pcm, "fmt ");
    const Chunk pcmData = *audiotest::FindChunk(pcm, "data");
    const int blockAlign = fmt.body[12] | (fmt.body[13] << 8);
    const int32_t whole = static_cast<int32_t>(data.body.size());
    // The expected sizes below count back from whole blocks, so the good file must end on a block
    // boundary.
    ASSERT_EQ(whole % blockAlign, 0);

    // Works on a copy, so each row damages one field of an otherwise good fmt chunk. Offsets into
    // the body are: 0 format tag, 2 channels, 12 block align, 14 bits per sample, 18 samples per
    // block, 20 coefficient count.
    auto withFmt = [&](const Chunk& base, size_t at, uint16_t value) {
        Chunk c = base;
        audiotest::PutU16(c.body, at, value);
        return c;
    };
    Chunk list{"LIST", {'I', 'N', 'F', 'O', 'I', 'C', 'M', 'T', 2, 0, 0, 0, 'h', 'i'}};
    Chunk odd{"junk", {1, 2, 3}};
    Chunk shortData = data;
    // Five bytes less leaves the last block incomplete, and the whole block is expected to be
    // dropped.
    shortData.body.resize(data.body.size() - 5);
    auto full = audiotest::Riff({fmt, data});
    auto truncatedInData = full;
    // The data chunk comes last, so the cut falls inside it while its header still claims the full
    // size.
    truncatedInData.resize(full.size() - 700);
    auto truncatedInFmt = full;
    // The RIFF header takes 12 bytes and the chunk header 8, which leaves 10 bytes of fmt body,
    // fewer than the 16 required.
    truncatedInFmt.resize(30);

    struct Row { const char* name; std::vector<uint8_t> file; int result; int32_t dataSize; };
    // Several values sit right at a limit. A stereo ADPCM header is 2 * 7 = 14 bytes, so a block
    // align of 13 is one too small, and 20000 exceeds the 17640-byte chunk. Eight coefficient
    // pairs are one more than the seven the fmt chunk has room for. As a signed number 0xFFFFFFF0
    // is -16, which would move the chunk search backwards instead of past the end.
    const Row rows[] = {
        {"LIST between fmt and data", audiotest::Riff({fmt, list, data}), 0, whole},
        {"odd-sized chunk, no pad byte", audiotest::Riff({odd, fmt, data}), 0, whole},
        {"second fmt replaces the first", audiotest::Riff({pcmFmt, fmt, data}), 0, whole},
        {"data before fmt", audiotest::Riff({data, fmt}), 1, 0},
        {"no fmt at all", audiotest::Riff({data}), 1, 0},
        {"no data at all", audiotest::Riff({fmt, list}), 1, 0},
        {"data not a multiple of the block align", audiotest::Riff({fmt, shortData}), 0, whole - blockAlign},
        {"data longer than the file", audiotest::Riff({fmt, Chunk{"data", data.body, whole + 100000}}), 0, whole},
        {"data claiming 4 GB", audiotest::Riff({fmt, Chunk{"data", data.body, 0xFFFFFFFF}}), 0, whole},
        {"truncated inside the data", truncatedInData, 0, (whole - 700) / blockAlign * blockAlign},
        {"truncated inside fmt", truncatedInFmt, 1, 0},
        {"truncated RIFF header", std::vector<uint8_t>(full.begin(), full.begin() + 7), 1, 0},
        {"empty file", {}, 1, 0},
        {"fmt claiming 4 GB", audiotest::Riff({Chunk{"fmt ", fmt.body, 0xFFFFFFFF}, data}), 1, 0},
        {"skipped chunk claiming 4 GB", audiotest::Riff({fmt, Chunk{"LIST", {}, 0xFFFFFFF0}, data}), 1, 0},
        {"fmt shorter than 16 bytes", audiotest::Riff({Chunk{"fmt ", {1, 0, 1, 0}}, data}), 1, 0},
        {"block align 0", audiotest::Riff({withFmt(fmt, 12, 0), data}), 1, 0},
        {"PCM block align 0", audiotest::Riff({withFmt(pcmFmt, 12, 0), pcmData}), 1, 0},
        {"PCM of 24 bits", audiotest::Riff({withFmt(pcmFmt, 14, 24), pcmData}), 1, 0},
        {"PCM of no channels", audiotest::Riff({withFmt(pcmFmt, 2, 0), pcmData}), 1, 0},
        {"unknown format tag", audiotest::Riff({withFmt(fmt, 0, 0x55), data}), 1, 0},
        {"ADPCM of three channels", audiotest::Riff({withFmt(fmt, 2, 3), data}), 1, 0},
        {"block align below the headers", audiotest::Riff({withFmt(fmt, 12, 13), data}), 1, 0},
        {"block align above the chunk", audiotest::Riff({withFmt(fmt, 12, 20000), data}), 1, 0},
        {"too many samples per block", audiotest::Riff({withFmt(fmt, 18, 5000), data}), 1, 0},
        {"samples per block 0", audiotest::Riff({withFmt(fmt, 18, 0), data}), 1, 0},
        {"coefficient count beyond the chunk", audiotest::Riff({withFmt(fmt, 20, 8), data}), 1, 0},
        {"coefficient count 0", audiotest::Riff({withFmt(fmt, 20, 0), data}), 1, 0},
        {"ADPCM fmt without its fields", audiotest::Riff({Chunk{"fmt ", {fmt.body.begin(), fmt.body.begin() + 18}}, data}), 1, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        WriteFileBytes(dir / "t.wav", row.file);
        auto files = audiotest::FolderFiles(dir.path);
        audio::StreamSource source;
        source.files = &files;
        ASSERT_EQ(audio::OpenWaveSource(source, "t.wav"), row.result);
        // A refused file has no data size to check; the 0 in those rows is only a placeholder.
        if (row.result != 0) continue;
        EXPECT_EQ(source.dataSize, row.dataSize);
        auto all = ReadAll(source, 1);
        // ReadAll also stops on an empty read or its guard, so this confirms that the end was
        // really reached. consumed counts bytes of the file, not decoded output, and must land
        // exactly on the rounded data size.
        EXPECT_TRUE(audio::IsWaveDataDone(source));
        EXPECT_EQ(source.consumed, row.dataSize);
        EXPECT_LE(all.size(), static_cast<size_t>(4 * row.dataSize));
    }
}

TEST(WaveSource, NamesAndMissingFiles) {
    TempDir dir;
    auto files = audiotest::FolderFiles(dir.path);
    audio::StreamSource source;
    source.files = &files;
    // The folder is empty, so -1 can only come from the name, which is not a .wav; a .wav that
    // cannot be found gives 1, the same result as a malformed file.
    EXPECT_EQ(audio::OpenWaveSource(source, "voice.ogg"), -1);
    EXPECT_EQ(audio::OpenWaveSource(source, "missing.wav"), 1);
}

// A block whose predictor index has no coefficients fails the whole read,
// which then gives silence as long as the bytes read.
TEST(WaveSource, BadAdpcmBlockGivesSilence) {
    if (!HaveSox()) SORVEK_SKIP_MISSING() << "sox not installed";
    TempDir dir;
    ASSERT_TRUE(MakeWav(dir / "a.wav", 22050, 1, 0.5, {"-e", "ms-adpcm"}));
    auto chunks = audiotest::SplitRiff(ReadFileBytes(dir / "a.wav"));
    Chunk fmt = *audiotest::FindChunk(chunks, "fmt ");
    Chunk data = *audiotest::FindChunk(chunks, "data");
    const int blockAlign = fmt.body[12] | (fmt.body[13] << 8);
    data.body[2 * blockAlign] = 7;  // the third block: index 7 of 7 coefficient pairs
    WriteFileBytes(dir / "t.wav", audiotest::Riff({fmt, data}));
    auto files = audiotest::FolderFiles(dir.path);
    audio::StreamSource source;
    source.files = &files;
    ASSERT_EQ(audio::OpenWaveSource(source, "t.wav"), 0);
    std::vector<uint8_t> pcm;
    int32_t read = audio::ReadWaveChunks(source, 1, pcm);
    // The read must reach past the second block, or the damaged header would not have been part of
    // it.
    ASSERT_GT(read, 2 * blockAlign);
    // The two good blocks before the damaged one are silenced as well, and the length is that of
    // the ADPCM bytes read, not the larger size they would decode to.
    EXPECT_EQ(pcm, std::vector<uint8_t>(static_cast<size_t>(read), 0));
}

// DecodeMsAdpcm never writes past its output and stops at a block whose
// header no longer fits.
TEST(MsAdpcm, BoundsOfInputAndOutput) {
    if (!HaveSox()) SORVEK_SKIP_MISSING() << "sox not installed";
    TempDir dir;
    ASSERT_TRUE(MakeWav(dir / "a.wav", 22050, 2, 0.5, {"-e", "ms-adpcm"}));
    auto chunks = audiotest::SplitRiff(ReadFileBytes(dir / "a.wav"));
    auto format = audio::ParseWaveFormat(audiotest::FindChunk(chunks, "fmt ")->body);
    ASSERT_TRUE(format);
    const auto& data = audiotest::FindChunk(chunks, "data")->body;
    const size_t ba = format->blockAlign;
    // Two channels of 16-bit samples make 4 bytes per sample frame.
    const size_t blockOut = size_t{format->samplesPerBlock} * 4;
    // Sized by the 4:1 upper bound, so it is a little larger than the three decoded blocks; the
    // file must hold at least three blocks for first() to be valid.
    std::vector<uint8_t> reference(4 * 3 * ba);
    ASSERT_EQ(audio::DecodeMsAdpcm(*format, std::span(data).first(3 * ba), reference), static_cast<int32_t>(3 * blockOut));

    struct Row { const char* name; size_t inBytes; size_t outBytes; size_t expected; };
    // Each expected output is a prefix of the reference. A block is written whole or not at all,
    // so one byte too little room gives 0. The 14-byte stereo header alone holds two samples per
    // channel, 2 * 2 * 2 = 8 bytes, while 13 bytes give nothing.
    const Row rows[] = {
        {"output for one block and a bit", 3 * ba, blockOut + 10, blockOut},
        {"output too small for a block", 3 * ba, blockOut - 1, 0},
        {"a header only", 14, 4 * ba, 8},
        {"less than a header", 13, 4 * ba, 0},
        {"two blocks and a short header", 2 * ba + 13, 4 * ba * 3, 2 * blockOut},
        {"nothing", 0, 100, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Exact-size heap buffers so that AddressSanitizer sees any overrun.
        std::vector<uint8_t> in(data.begin(), data.begin() + static_cast<long>(row.inBytes));
        std::vector<uint8_t> out(row.outBytes);
        int32_t n = audio::DecodeMsAdpcm(*format, in, out);
        // A wrong count has to stop the test here, because n bounds the comparison below in both
        // buffers.
        ASSERT_EQ(n, static_cast<int32_t>(row.expected));
        EXPECT_TRUE(std::equal(out.begin(), out.begin() + n, reference.begin()));
    }
}

}  // namespace
