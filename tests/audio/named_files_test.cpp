// The sources on the engine's own named files: members of a mounted archive
// (bounded streams, reopened for every piece), and the boxes for files that
// cannot be played.
#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <thread>

#include "audio/source_ogg.h"
#include "audio/source_open.h"
#include "audio/source_wav.h"
#include "engine/files/archive.h"
#include "platform/pathmap.h"
#include "tests/audio/audio_fixtures.h"
#include "tests/support/headless_fixture.h"
#include "tests/support/test_support.h"
#include "tools/arcpack/arcpack.h"
#include "tests/support/missing_tool.h"

namespace {

using testsupport::ReadFileBytes;

// Writes sound files with command-line encoders into a temporary folder, packs them into an
// archive there, and checks what the audio sources read back by name, byte for byte; two further
// tests check names that cannot be opened. The fixture points the engine's archive folder at that
// temporary folder, so an archive can be mounted by its bare name once its file has been written.
// Mounted archives are global state, so they are reset both before and after a test.
class NamedSoundFiles : public testsupport::HeadlessTest {
protected:
    testsupport::TempDir dir;
    void SetUp() override {
        HeadlessTest::SetUp();
        engine::ResetArchives();
        platform::ForgetFolderCache();
        engine::SetArchiveBaseDirOnDisk(dir.path.string());
    }
    void TearDown() override {
        engine::ResetArchives();
        engine::SetArchiveBaseDirOnDisk("");
        HeadlessTest::TearDown();
    }
};

TEST_F(NamedSoundFiles, MembersOfAMountedArchivePlayToTheirEnd) {
    if (!testsupport::HaveProgram("sox") || !testsupport::HaveProgram("oggenc")) SORVEK_SKIP_MISSING() << "sox/oggenc not installed";
    auto src = (dir / "src.wav").string();
    ASSERT_TRUE(audiotest::Run({"sox", "-n", "-r", "22050", "-c", "2", "-b", "16", src, "synth", "1.3", "sine", "300-900"}));
    ASSERT_TRUE(audiotest::Run({"sox", src, "-e", "ms-adpcm", (dir / "m.wav").string()}));
    ASSERT_TRUE(audiotest::Run({"oggenc", "-Q", "-o", (dir / "m.ogg").string(), src}));
    ASSERT_TRUE(audiotest::Run({"sox", (dir / "m.wav").string(), "-t", "raw", "-e", "signed", "-b", "16", (dir / "m.raw").string()}));
    // The reference is sox's own decoding of the ADPCM file, so the engine's decoder must agree
    // with it bit for bit.
    const auto adpcmPcm = ReadFileBytes(dir / "m.raw");

    // The last member is 9000 bytes of filler: a reader that ran on into it would add bytes that
    // the exact comparisons below reject.
    std::vector<arcpack::TPackMember> members = {
        {"music.wav", ReadFileBytes(dir / "m.wav")},
        {"bgm.ogg", ReadFileBytes(dir / "m.ogg")},
        {"zz_after.bin", std::vector<uint8_t>(9000, 0x4F)},
    };
    std::string error;
    auto archive = arcpack::PackArchive(3, members, &error);
    ASSERT_FALSE(archive.empty()) << error;
    testsupport::WriteFileBytes(dir / "stream.arc", archive);
    ASSERT_EQ(engine::MountArchive("stream", 1), 2);

    audio::StreamSource wav;
    ASSERT_EQ(audio::OpenStreamSource(wav, "music.wav", "", 0), 0);
    EXPECT_EQ(wav.ogg, nullptr);
    std::vector<uint8_t> all, pcm;
    while (!audio::IsWaveDataDone(wav) && audio::ReadWaveChunks(wav, 1, pcm) > 0) all.insert(all.end(), pcm.begin(), pcm.end());
    EXPECT_EQ(all, adpcmPcm);

    audio::StreamSource ogg;
    // The low bits carry the number of plays, here 2, and the flag marks the value as a count.
    ASSERT_EQ(audio::OpenStreamSource(ogg, "bgm.ogg", "", audio::kCountedLoopBit | 2), 0);
    ASSERT_NE(ogg.ogg, nullptr);
    all.clear();
    // The limit of 1000 calls turns a decoder that never finishes into a failed check below
    // instead of a hang.
    for (int calls = 0; calls < 1000 && audio::IsOggLooping(ogg.ogg) == 1; ++calls) {
        audio::DecodeOgg(ogg.ogg, audio::kOggChunkBytes, pcm);
        all.insert(all.end(), pcm.begin(), pcm.end());
    }
    EXPECT_EQ(audio::IsOggLooping(ogg.ogg), 0);
    // Two plays of the file: the decoder of the file alone gives the half.
    audio::TOggDecoder* once = audio::OpenOggDecoder("bgm.ogg", "", 0);
    ASSERT_NE(once, nullptr);
    std::vector<uint8_t> single;
    while (audio::IsOggLooping(once) == 1) {
        audio::DecodeOgg(once, audio::kOggChunkBytes, pcm);
        single.insert(single.end(), pcm.begin(), pcm.end());
    }
    audio::CloseOggDecoder(once);
    // Without this check two empty results would compare equal and the test would prove nothing.
    ASSERT_FALSE(single.empty());
    std::vector<uint8_t> twice = single;
    twice.insert(twice.end(), single.begin(), single.end());
    // Equality of the whole buffers also covers the seam: no silence may be added and no sample
    // lost where the second play begins.
    EXPECT_EQ(all, twice);
    audio::CloseStreamSource(ogg);
}

TEST_F(NamedSoundFiles, NeitherReaderAcceptsTheName) {
    audio::StreamSource source;
    EXPECT_NE(audio::OpenStreamSource(source, "theme.mid", "", 0), 0);
    platform::headless::ExpectedBox box;
    // The message is spelled as raw bytes so that the encoding of this source file cannot alter
    // it. The expectation must be in place before the call that shows the box.
    box.text = "\x83\x74\x83\x40\x83\x43\x83\x8b[theme.mid]\x82\xaa\x94\xad\x8c\xa9\x82\xc5\x82\xab"
               "\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x81\x42";
    platform::headless::ExpectBox(box);
    audio::ShowSourceNotFound("theme.mid");
}

// On the stream thread a missing file does not wait for the user: the open
// fails at once and the Retry/Cancel box goes to the main thread.
TEST_F(NamedSoundFiles, MissingFileOnTheStreamThreadFailsWithoutWaiting) {
    // Starts at the success value, so the check after the join fails unless the worker really
    // stored an error.
    int result = 0;
    std::thread worker([&] {
        audio::StreamSource source;
        result = audio::OpenStreamSource(source, "gone.wav", "", 0);
    });
    // No answer to a box has been prepared yet, so an open that waited for one would hang here.
    // The join also makes it valid to read result afterwards.
    worker.join();
    EXPECT_NE(result, 0);
    platform::headless::ExpectedBox box;
    box.answer = platform::IDRETRY;
    platform::headless::ExpectBox(box);
    // Runs the work queued for the main thread, where the box gets its prepared answer.
    Drain();
}

}  // namespace
