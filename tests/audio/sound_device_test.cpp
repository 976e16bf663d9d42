// The sound device: start, the one warning box, shutdown and restart, the
// buffer list, volume nudging and per-mille conversion.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "audio/sound_device.h"
#include "platform/headless.h"
#include "platform/process.h"
#include "platform/sjis.h"
#include "platform/sound.h"
#include "tests/support/headless_fixture.h"

namespace {

using namespace audio;
namespace headless = platform::headless;

// The sound device is global state, so it is reset on both sides of each test. The headless
// platform is set up before the reset and torn down after it, because the device runs on top of
// it.
class SoundDeviceTest : public testsupport::HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        ResetSoundDeviceForTests();
    }
    void TearDown() override {
        ResetSoundDeviceForTests();
        HeadlessTest::TearDown();
    }
    // The box text is compared as CP932 bytes, while this source holds UTF-8.
    static std::string FailureText() { return platform::Utf8ToCp932("DirectSoundのイニシャライズに失敗しました"); }
};

TEST(VolumeToMillibels, Table) {
    // The result is 2000 * log10(volume / full), truncated toward zero and held between -10000 and
    // 0. 500/1000 gives -602.06 and so -602; 999/1000 gives -0.87 and so 0. A volume of zero or
    // less is silence, and a full scale of zero or less counts as full volume.
    struct Row {
        int32_t volume, full, mB;
    } rows[] = {
        {-5, 1000, -10000}, {0, 1000, -10000}, {1, 1000, -6000}, {10, 1000, -4000}, {500, 1000, -602},
        {999, 1000, 0},     {1000, 1000, 0},   {2000, 1000, 0},  {5, 0, 0},          {5, -3, 0},
        {1, 100000, -10000}, {707, 1000, -301},
    };
    for (const Row& r : rows) EXPECT_EQ(VolumeToMillibels(r.volume, r.full), r.mB) << r.volume << "/" << r.full;
}

TEST_F(SoundDeviceTest, StartsWithAKeepAliveAndNoBox) {
    EXPECT_EQ(InitSound(), 0);
    EXPECT_TRUE(IsSoundReady());
    // The one buffer is the keep-alive, which the later counts in these tests include as well.
    EXPECT_EQ(SoundBufferCount(), 1);
    uint32_t keep = SoundDevice().keepAlive;
    EXPECT_TRUE(platform::IsSoundBufferPlaying(keep));
    EXPECT_EQ(platform::SoundOutputFormat().samplesPerSec, 44100u);
    // A repeated start succeeds without making a second keep-alive.
    EXPECT_EQ(InitSound(), 0);
    EXPECT_EQ(SoundBufferCount(), 1);
}

TEST_F(SoundDeviceTest, AFailedStartShowsOneBoxThenStaysSilent) {
    headless::FailSoundCalls(headless::SoundFault::Open, -1);
    headless::ExpectBox({FailureText(), "", -1, platform::IDOK});
    // 1 reports the failure that has just shown its box; later starts return -1 and show nothing.
    EXPECT_EQ(InitSound(), 1);
    EXPECT_EQ(InitSound(), -1);
    headless::FailSoundCalls(headless::SoundFault::Open, 0);
    // The failure is remembered: clearing the fault does not lead to another attempt.
    EXPECT_EQ(InitSound(), -1);
    EXPECT_FALSE(IsSoundReady());
    EXPECT_EQ(CreateSoundBuffer(nullptr, 0, PrimaryFormats[0]), 0u);
    EXPECT_EQ(headless::ShownBoxes().size(), 1u);
}

TEST_F(SoundDeviceTest, ShutdownReleasesBuffersAndTheNextStartHasNoBox) {
    ASSERT_EQ(InitSound(), 0);
    std::vector<uint8_t> data(4000, 0);
    uint32_t a = CreateSoundBuffer(data.data(), 4000, PrimaryFormats[0]);
    uint32_t b = CreateSoundBuffer(data.data(), 4000, platform::MakeSoundFormat(1, 22050, 8));
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    // The keep-alive and the two buffers made here.
    EXPECT_EQ(SoundBufferCount(), 3);
    ShutdownSound();
    EXPECT_FALSE(IsSoundReady());
    EXPECT_EQ(SoundBufferCount(), 0);
    // A stream still holding its buffer: every call is ignored.
    platform::SoundLock lock;
    uint32_t cursor;
    // The handle is stale now. Calls that return a result must report false, and the others must
    // do nothing.
    EXPECT_FALSE(LockBuffer(a, 0, 4, &lock));
    EXPECT_FALSE(GetBufferPlayCursor(a, &cursor));
    PlayBuffer(a, true);
    SetBufferVolume(a, -100);
    ReleaseSoundBuffer(a);
    EXPECT_FALSE(platform::IsSoundBuffer(a));
    // The output stayed open: the next start is quiet even if opening
    // would fail now.
    headless::FailSoundCalls(headless::SoundFault::Open, -1);
    EXPECT_EQ(InitSound(), 0);
    EXPECT_EQ(SoundBufferCount(), 1);
    EXPECT_TRUE(headless::ShownBoxes().empty());
}

TEST_F(SoundDeviceTest, CreateCopiesTheData) {
    ASSERT_EQ(InitSound(), 0);
    // 100 stereo frames, 400 bytes; the largest value, 19900, fits in 16 bits.
    std::vector<int16_t> pcm(2 * 100);
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>(i * 100);
    uint32_t b = CreateSoundBuffer(reinterpret_cast<uint8_t*>(pcm.data()), 400, PrimaryFormats[0]);
    ASSERT_NE(b, 0u);
    RewindAndPlayBuffer(b, false);
    std::vector<int16_t> out = headless::MixFrames(100);
    // An exact match also shows that a new buffer plays at full volume and that the keep-alive
    // adds nothing to the mix.
    EXPECT_EQ(out, pcm);
    // A failed lock or a bad format: nothing is made or linked.
    headless::FailSoundCalls(headless::SoundFault::Lock, 1);
    EXPECT_EQ(CreateSoundBuffer(reinterpret_cast<uint8_t*>(pcm.data()), 400, PrimaryFormats[0]), 0u);
    // A stereo 16-bit frame takes 4 bytes, and 398 is not a multiple of that.
    EXPECT_EQ(CreateSoundBuffer(reinterpret_cast<uint8_t*>(pcm.data()), 398, PrimaryFormats[0]), 0u);
    EXPECT_EQ(SoundBufferCount(), 2);
}

TEST_F(SoundDeviceTest, ARepeatedVolumeMovesOneMillibel) {
    ASSERT_EQ(InitSound(), 0);
    // Setting the volume a buffer already has sends one millibel less: -500 twice sends -501.
    // -10000 is the bottom of the range, so its row steps up to -9999. A real change, -300 to
    // -200, is sent as it is.
    struct Row {
        int32_t before, set, sent;
    } rows[] = {{-500, -500, -501}, {-2, -2, -3}, {-10000, -10000, -9999}, {-300, -200, -200}, {-1, -1, -2}};
    // A looped constant level makes each mixed sample a direct reading of the gain, whatever the
    // play position.
    std::vector<int16_t> dc(2 * 16, 30000);
    for (const Row& r : rows) {
        uint32_t b = CreateSoundBuffer(reinterpret_cast<uint8_t*>(dc.data()), 64, PrimaryFormats[0]);
        RewindAndPlayBuffer(b, true);
        SetBufferVolume(b, r.before);
        SetBufferVolume(b, r.set);
        // One step is large enough to see at this level: -500 mB would give about 16870 and -501
        // gives about 16851.
        EXPECT_NEAR(headless::MixFrames(1)[0], 30000 * std::pow(10.0, r.sent / 2000.0), 1.0) << r.before << " " << r.set;
        // A buffer left playing would add its level to the next row's mix.
        ReleaseSoundBuffer(b);
    }
    // A new buffer starts at 0 mB: setting 0 first sends -1.
    uint32_t b = CreateSoundBuffer(reinterpret_cast<uint8_t*>(dc.data()), 64, PrimaryFormats[0]);
    RewindAndPlayBuffer(b, true);
    SetBufferVolume(b, 0);
    EXPECT_NEAR(headless::MixFrames(1)[0], 30000 * std::pow(10.0, -1 / 2000.0), 1.0);
}

TEST_F(SoundDeviceTest, MovieInputPlaysAfterShutdown) {
    ASSERT_EQ(InitSound(), 0);
    // Shutdown releases the device's buffers but leaves the platform output open, and movie sound
    // depends on that output alone.
    ShutdownSound();
    const uint32_t input = platform::OpenMovieAudio(44100, 2);
    ASSERT_NE(input, 0u);
    std::vector<int16_t> pcm(2 * 8, 1234);
    ASSERT_TRUE(platform::WriteMovieAudio(input, pcm.data(), 8));
    std::vector<int16_t> out = headless::MixFrames(8);
    EXPECT_EQ(out, pcm);
    platform::CloseMovieAudio(input);
}

TEST_F(SoundDeviceTest, TheExitHandlerShutsDownAndClosesTheOutput) {
    ASSERT_EQ(InitSound(), 0);
    platform::RunExitHandlers();
    // Unlike ShutdownSound, which keeps the output open for a quiet restart, the exit handler
    // closes that too.
    EXPECT_FALSE(IsSoundReady());
    EXPECT_FALSE(platform::IsSoundOutputOpen());
}

}  // namespace
