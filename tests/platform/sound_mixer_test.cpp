// The sound buffers and the mixer on the headless test output: gains, pan,
// resampling, formats, Lock regions, play state and released handles.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/headless.h"
#include "platform/platform.h"
#include "platform/sound.h"
#include "tests/support/goertzel.h"

namespace {

using namespace platform;

// Checks the mixer sample by sample: the fixture opens a stereo 16-bit output of 44100 Hz on the
// headless backend, and a test draws frames with MixFrames or moves the fake clock with
// AdvanceTime. A test creates a buffer, fills it through Lock and Unlock, sets its gain, pan or
// frequency, starts it and compares the mixed frames or the play cursor with worked-out values.
// Output is interleaved, so the left sample of frame i is at 2 * i, and cursors count bytes, four
// to a stereo 16-bit frame. Movie inputs go into the same mix as the buffers.
class SoundMixer : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Init(BackendKind::Headless));
        SoundFormat out = MakeSoundFormat(2, 44100, 16);
        ASSERT_EQ(OpenSoundOutput(&out, 1), 0);
    }
    void TearDown() override { Shutdown(); }

    // A buffer holding `samples` (16-bit, interleaved as the format says).
    uint32_t Buffer16(const std::vector<int16_t>& samples, uint16_t channels, uint32_t rate) {
        // The buffer is exactly as long as the samples, so looped play repeats them without a gap.
        uint32_t bytes = static_cast<uint32_t>(samples.size() * 2);
        uint32_t b = CreateSoundBuffer(MakeSoundFormat(channels, rate, 16), bytes);
        EXPECT_NE(b, 0u);
        Write(b, 0, samples.data(), bytes);
        return b;
    }
    // A lock that runs over the buffer's end comes back as two parts, the second starting at
    // offset 0, and the data is split at the same place. part2 is null when one piece is enough.
    // Unlock has to follow, because the mixer gets the data only then.
    void Write(uint32_t b, uint32_t offset, const void* data, uint32_t bytes) {
        SoundLock lock;
        ASSERT_TRUE(LockSoundBuffer(b, offset, bytes, &lock));
        std::memcpy(lock.part1, data, lock.bytes1);
        if (lock.part2) std::memcpy(lock.part2, static_cast<const uint8_t*>(data) + lock.bytes1, lock.bytes2);
        ASSERT_TRUE(UnlockSoundBuffer(b, lock));
    }
    static uint32_t Cursor(uint32_t b) {
        // Starts at a value that no cursor here reaches, so a call that leaves it unset is
        // noticed.
        uint32_t c = 0xFFFFFFFF;
        EXPECT_TRUE(GetSoundBufferPosition(b, &c));
        return c;
    }
};

TEST_F(SoundMixer, GainFollowsMillibelsWithinOneStep) {
    struct Row {
        int32_t mB;
    } rows[] = {{0}, {-1}, {-602}, {-2000}, {-6000}, {-9999}, {-10000}};
    std::vector<int16_t> ramp(2 * 512);
    // Steps of 131 that wrap within 16 bits: sample 0 is -32768, sample 500 is 65500 - 32768 =
    // 32732, and sample 501 starts low again at -32673.
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<int16_t>((static_cast<int>(i) * 131) % 65536 - 32768);
    for (const Row& row : rows) {
        uint32_t b = Buffer16(ramp, 2, 44100);
        ASSERT_TRUE(SetSoundBufferVolume(b, row.mB));
        ASSERT_TRUE(PlaySoundBuffer(b, true));
        // 512 frames are the buffer exactly once, so out[i] belongs to ramp[i].
        std::vector<int16_t> out = headless::MixFrames(512);
        // 100 millibels are 1 dB and amplitude goes by 10^(dB / 20), hence the 2000: -602 gives
        // 10^-0.301, about 0.5. The lowest value, -10000, means silence and not a factor of
        // 0.00001.
        double g = row.mB <= -10000 ? 0.0 : std::pow(10.0, row.mB / 2000.0);
        for (size_t i = 0; i < out.size(); ++i) ASSERT_NEAR(out[i], ramp[i] * g, 1.0) << row.mB << " at " << i;
        ReleaseSoundBuffer(b);
    }
}

TEST_F(SoundMixer, PanTakesMillibelsFromTheFarSide) {
    // A positive pan lowers the left side and a negative one the right, while the other stays at
    // full: 2000 is 20 dB, a factor of 0.1.
    struct Row {
        int32_t pan;
        double left, right;
    } rows[] = {{0, 1, 1}, {2000, 0.1, 1}, {-2000, 1, 0.1}, {10000, 0, 1}, {-10000, 1, 0}, {-602, 1, 0.5}};
    std::vector<int16_t> dc(2 * 64, 20000);
    for (const Row& row : rows) {
        uint32_t b = Buffer16(dc, 2, 44100);
        ASSERT_TRUE(SetSoundBufferPan(b, row.pan));
        ASSERT_TRUE(PlaySoundBuffer(b, true));
        std::vector<int16_t> out = headless::MixFrames(64);
        EXPECT_NEAR(out[0], 20000 * row.left, 20000 * 0.001 + 1) << row.pan;
        EXPECT_NEAR(out[1], 20000 * row.right, 20000 * 0.001 + 1) << row.pan;
        ReleaseSoundBuffer(b);
    }
}

TEST_F(SoundMixer, DoubledFrequencyDoublesCursorAndTone) {
    std::vector<int16_t> sine = testsupport::SineFrames(441, 44100, 44100, 2, 10000);
    uint32_t b = Buffer16(sine, 2, 44100);
    ASSERT_TRUE(SetSoundBufferFrequency(b, 88200));
    ASSERT_TRUE(PlaySoundBuffer(b, true));
    std::vector<int16_t> out = headless::MixFrames(4410);
    // At 88200 Hz the buffer moves two of its frames for each output frame: 4410 * 2 = 8820 frames
    // of 4 bytes. The tone rises from 441 to 882 Hz with it.
    EXPECT_EQ(Cursor(b), 8820u * 4);
    EXPECT_GT(testsupport::ToneAmplitude(out, 2, 882, 44100), 9000);
    EXPECT_LT(testsupport::ToneAmplitude(out, 2, 441, 44100), 500);
    // Back to its own rate.
    ASSERT_TRUE(SetSoundBufferFrequency(b, 0));
    out = headless::MixFrames(4410);
    // The cursor goes on from frame 8820 and does not start over, now one frame for each output
    // frame.
    EXPECT_EQ(Cursor(b), (8820u + 4410) * 4);
    EXPECT_GT(testsupport::ToneAmplitude(out, 2, 441, 44100), 9000);
}

TEST_F(SoundMixer, LowerRatesAreInterpolatedLinearly) {
    std::vector<int16_t> mono = {0, 1000, -3000, 3000, 0, 0, 0, 0};
    uint32_t b = Buffer16(mono, 1, 22050);
    ASSERT_TRUE(PlaySoundBuffer(b, false));
    std::vector<int16_t> out = headless::MixFrames(8);
    // At 22050 Hz an output frame moves half an input frame, so even entries are the samples and
    // odd ones the means of their neighbours: (0 + 1000) / 2 = 500, (1000 - 3000) / 2 = -1000.
    // Mono goes to both sides.
    const int16_t expected[] = {0, 500, 1000, -1000, -3000, 0, 3000, 1500};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(out[2 * i], expected[i]) << i;
        EXPECT_EQ(out[2 * i + 1], expected[i]) << i;
    }
}

TEST_F(SoundMixer, EightBitAndMonoAreWidened) {
    // 8-bit samples are unsigned with silence at 0x80, so they are shifted and then multiplied by
    // 256: 0xC0 is 64 * 256 = 16384, 0x00 is -32768 and 0xFF is 127 * 256 = 32512.
    struct Row {
        uint16_t channels;
        std::vector<uint8_t> bytes;
        int16_t left, right;
    } rows[] = {
        {1, {0xC0, 0xC0}, 16384, 16384},
        {2, {0x80, 0x00, 0x80, 0x00}, 0, -32768},
        {2, {0xFF, 0x40, 0xFF, 0x40}, 32512, -16384},
    };
    for (const Row& row : rows) {
        uint32_t b = CreateSoundBuffer(MakeSoundFormat(row.channels, 44100, 8), static_cast<uint32_t>(row.bytes.size()));
        ASSERT_NE(b, 0u);
        Write(b, 0, row.bytes.data(), static_cast<uint32_t>(row.bytes.size()));
        ASSERT_TRUE(PlaySoundBuffer(b, true));
        std::vector<int16_t> out = headless::MixFrames(1);
        EXPECT_EQ(out[0], row.left);
        EXPECT_EQ(out[1], row.right);
        ReleaseSoundBuffer(b);
    }
}

TEST_F(SoundMixer, SumsSaturateAtSixteenBits) {
    std::vector<int16_t> loud(2 * 4, 30000), quiet(2 * 4, -30000);
    uint32_t a = Buffer16(loud, 2, 44100), b = Buffer16(loud, 2, 44100);
    PlaySoundBuffer(a, true);
    PlaySoundBuffer(b, true);
    // The sum of 60000 has to stop at the 16-bit limit; wrapped round it would be -5536.
    EXPECT_EQ(headless::MixFrames(1)[0], 32767);
    ReleaseSoundBuffer(a);
    ReleaseSoundBuffer(b);
    a = Buffer16(quiet, 2, 44100);
    b = Buffer16(quiet, 2, 44100);
    PlaySoundBuffer(a, true);
    PlaySoundBuffer(b, true);
    EXPECT_EQ(headless::MixFrames(1)[0], -32768);
}

TEST_F(SoundMixer, LockWrapsIntoTwoRegions) {
    uint32_t b = CreateSoundBuffer(MakeSoundFormat(2, 44100, 16), 64);
    SoundLock lock;
    // From byte 56 of 64 there are 8 bytes to the end; the other 8 go on at offset 0.
    ASSERT_TRUE(LockSoundBuffer(b, 56, 16, &lock));
    EXPECT_EQ(lock.bytes1, 8u);
    EXPECT_EQ(lock.bytes2, 8u);
    ASSERT_NE(lock.part2, nullptr);
    const int16_t tail[] = {1, 2, 3, 4}, head[] = {5, 6, 7, 8};
    std::memcpy(lock.part1, tail, 8);
    std::memcpy(lock.part2, head, 8);
    // Nothing reaches the mixer before Unlock.
    ASSERT_TRUE(PlaySoundBuffer(b, true));
    // Four looped frames from byte 56 read two up to the end and two from the start, which are
    // just the 16 locked bytes.
    ASSERT_TRUE(SetSoundBufferPosition(b, 56));
    std::vector<int16_t> before = headless::MixFrames(4);
    EXPECT_EQ(before, std::vector<int16_t>(8, 0));
    ASSERT_TRUE(UnlockSoundBuffer(b, lock));
    // The mix above moved the cursor on to byte 8, so it is set back to read the same bytes again.
    ASSERT_TRUE(SetSoundBufferPosition(b, 56));
    std::vector<int16_t> out = headless::MixFrames(4);
    EXPECT_EQ(out, (std::vector<int16_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    // Beyond the buffer: refused.
    EXPECT_FALSE(LockSoundBuffer(b, 64, 4, &lock));
    EXPECT_FALSE(LockSoundBuffer(b, 0, 68, &lock));
    EXPECT_TRUE(LockSoundBuffer(b, 0, 64, &lock));
    EXPECT_EQ(lock.part2, nullptr);
}

TEST_F(SoundMixer, StopKeepsThePositionAndEndStopsAOneShot) {
    std::vector<int16_t> data(2 * 1000, 100);
    uint32_t b = Buffer16(data, 2, 44100);
    ASSERT_TRUE(PlaySoundBuffer(b, false));
    headless::MixFrames(300);
    // 300 frames of 4 bytes. Stopping leaves this position alone, and the next Play goes on from
    // it.
    EXPECT_EQ(Cursor(b), 1200u);
    ASSERT_TRUE(StopSoundBuffer(b));
    EXPECT_EQ(headless::MixFrames(10)[0], 0);
    EXPECT_EQ(Cursor(b), 1200u);
    ASSERT_TRUE(PlaySoundBuffer(b, false));
    std::vector<int16_t> out = headless::MixFrames(800);
    // 700 of the 1000 frames were left, so output frame 699 is the last with data and 700 is
    // silent.
    EXPECT_EQ(out[2 * 699], 100);
    EXPECT_EQ(out[2 * 700], 0);
    EXPECT_FALSE(IsSoundBufferPlaying(b));
}

TEST_F(SoundMixer, RefusedValuesKeepTheOldOnes) {
    std::vector<int16_t> dc(2 * 16, 10000);
    uint32_t b = Buffer16(dc, 2, 44100);
    ASSERT_TRUE(SetSoundBufferVolume(b, -2000));
    // The refused volumes and pans lie one step outside the ranges, -10000 to 0 for volume and
    // -10000 to 10000 for pan.
    EXPECT_FALSE(SetSoundBufferVolume(b, 1));
    EXPECT_FALSE(SetSoundBufferVolume(b, -10001));
    EXPECT_FALSE(SetSoundBufferPan(b, 10001));
    EXPECT_FALSE(SetSoundBufferPan(b, -10001));
    EXPECT_FALSE(SetSoundBufferFrequency(b, 99));
    EXPECT_FALSE(SetSoundBufferFrequency(b, 200001));
    ASSERT_TRUE(PlaySoundBuffer(b, true));
    std::vector<int16_t> out = headless::MixFrames(4);
    // The volume of -2000 still holds, 10000 * 0.1 = 1000, with the pan in the middle. Four frames
    // at the buffer's own rate move the cursor 16 bytes.
    EXPECT_EQ(out[0], 1000);
    EXPECT_EQ(out[1], 1000);
    EXPECT_EQ(Cursor(b), 16u);
}

TEST_F(SoundMixer, BadFormatsAreRefused) {
    SoundFormat adpcm = MakeSoundFormat(2, 44100, 16);
    adpcm.formatTag = 2;
    SoundFormat odd = MakeSoundFormat(2, 44100, 16);
    odd.blockAlign = 3;
    // Each row spoils one thing in an otherwise good format: the tag, the block size (two 16-bit
    // channels need 4 bytes), the channel count, the rate below and above its range, and the
    // sample size.
    const SoundFormat rows[] = {adpcm, odd, MakeSoundFormat(3, 44100, 16), MakeSoundFormat(2, 99, 16),
                                MakeSoundFormat(2, 200001, 16), MakeSoundFormat(1, 44100, 24)};
    for (const SoundFormat& f : rows) EXPECT_EQ(CreateSoundBuffer(f, 1200), 0u);
    // A size must be a whole number of blocks: 1202 is not a multiple of 4. Mono 8-bit has blocks
    // of one byte, so a size of 1 is accepted below.
    EXPECT_EQ(CreateSoundBuffer(MakeSoundFormat(2, 44100, 16), 1202), 0u);
    EXPECT_EQ(CreateSoundBuffer(MakeSoundFormat(2, 44100, 16), 0), 0u);
    EXPECT_NE(CreateSoundBuffer(MakeSoundFormat(1, 100, 8), 1), 0u);
}

TEST_F(SoundMixer, ReleasedHandlesIgnoreEveryCall) {
    std::vector<int16_t> dc(2 * 16, 10000);
    uint32_t b = Buffer16(dc, 2, 44100);
    ReleaseSoundBuffer(b);
    SoundLock lock;
    uint32_t cursor = 0;
    EXPECT_FALSE(IsSoundBuffer(b));
    EXPECT_FALSE(LockSoundBuffer(b, 0, 4, &lock));
    EXPECT_FALSE(UnlockSoundBuffer(b, lock));
    EXPECT_FALSE(GetSoundBufferPosition(b, &cursor));
    EXPECT_FALSE(PlaySoundBuffer(b, true));
    EXPECT_FALSE(SetSoundBufferVolume(b, -100));
    EXPECT_FALSE(SetSoundBufferPosition(b, 0));
    // Releasing a second time is allowed. The id 0, which a failed creation returns, is refused
    // like a released one.
    ReleaseSoundBuffer(b);
    EXPECT_FALSE(GetSoundBufferPosition(0, &cursor));
    // A new buffer never takes the old id.
    EXPECT_NE(Buffer16(dc, 2, 44100), b);
}

TEST_F(SoundMixer, TheFakeClockMovesTheCursorsAsMixingDoes) {
    std::vector<int16_t> data(2 * 44100, 1);
    uint32_t a = Buffer16(data, 2, 44100), b = Buffer16(data, 2, 44100);
    // 30011 Hz against 44100 gives a fractional step for each frame, so a fraction carried
    // differently by the clock and by mixing would show in this cursor.
    ASSERT_TRUE(SetSoundBufferFrequency(b, 30011));
    PlaySoundBuffer(a, true);
    PlaySoundBuffer(b, true);
    // 1250 ms are 44100 * 1.25 = 55125 frames, the number that MixFrames is given below.
    headless::AdvanceTime(1000 + 250);
    uint32_t ca = Cursor(a), cb = Cursor(b);
    SetSoundBufferPosition(a, 0);
    SetSoundBufferPosition(b, 0);
    headless::MixFrames(44100 + 11025);
    EXPECT_EQ(Cursor(a), ca);
    EXPECT_EQ(Cursor(b), cb);
    // The buffer holds 44100 frames, so 55125 go round once and end at 11025.
    EXPECT_EQ(ca, 11025u * 4);
}

TEST_F(SoundMixer, CaptureHoldsWhatTheClockMixed) {
    std::vector<int16_t> sine = testsupport::SineFrames(1000, 44100, 44100, 2, 8000);
    uint32_t b = Buffer16(sine, 2, 44100);
    PlaySoundBuffer(b, true);
    headless::CaptureAudio(true);
    // 100 steps of 3 ms are 300 ms, or 13230 frames. One step is 132.3 frames, so the remainder
    // has to be carried on: cutting each step to 132 would give 13200.
    for (int i = 0; i < 100; ++i) headless::AdvanceTime(3);
    std::vector<int16_t> got = headless::TakeCapturedAudio();
    ASSERT_EQ(got.size(), 2u * 13230);
    EXPECT_GT(testsupport::ToneAmplitude(got, 2, 1000, 44100), 7900);
}

TEST_F(SoundMixer, MovieInputPlaysBesideTheBuffers) {
    const uint32_t input = OpenMovieAudio(22050, 1);
    ASSERT_NE(input, 0u);
    std::vector<int16_t> pcm = {1000, 2000, 3000, 4000};
    ASSERT_TRUE(WriteMovieAudio(input, pcm.data(), 4));
    // Half gain on 22050 Hz mono: 1000 comes out as 500, then the mean of 1000 and 2000, halved,
    // as 750. Four input frames last eight output frames, and silence follows.
    SetMovieAudioGain(input, 0.5f);
    std::vector<int16_t> out = headless::MixFrames(10);
    // The last frame is held for its second half: there is nothing after it yet.
    const int16_t expected[] = {500, 750, 1000, 1250, 1500, 1750, 2000, 2000, 0, 0};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(out[2 * i], expected[i]) << i;
    // Counted in frames of the input's own rate, so ten output frames still make 4.
    EXPECT_EQ(MovieAudioFramesPlayed(input), 4u);
    CloseMovieAudio(input);
    EXPECT_FALSE(WriteMovieAudio(input, pcm.data(), 4));
}

// A window movie beside a page movie: every input open is mixed, each at its
// own gain; a closed one's id is dead (never reused), and no more than the
// inputs there are open.
TEST_F(SoundMixer, MovieInputsMixTogether) {
    const uint32_t a = OpenMovieAudio(22050, 1), b = OpenMovieAudio(22050, 1);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    ASSERT_NE(a, b);
    std::vector<int16_t> pcm(4, 2000);
    ASSERT_TRUE(WriteMovieAudio(a, pcm.data(), 4));
    ASSERT_TRUE(WriteMovieAudio(b, pcm.data(), 4));
    SetMovieAudioGain(b, 0.5f);
    // `a` adds 2000 at full gain and `b` 2000 * 0.5 = 1000. Once `a` is closed, the 1000 of `b` is
    // left.
    EXPECT_EQ(headless::MixFrames(2)[0], 3000);
    CloseMovieAudio(a);
    EXPECT_FALSE(WriteMovieAudio(a, pcm.data(), 1));
    EXPECT_EQ(MovieAudioRoom(a), 0u);
    EXPECT_EQ(headless::MixFrames(2)[0], 1000);
    std::vector<uint32_t> more;
    // `b` still holds one input, so kMaxMovieInputs - 1 are free, and 2 of these kMaxMovieInputs +
    // 1 tries get 0.
    for (int i = 0; i < kMaxMovieInputs + 1; ++i) more.push_back(OpenMovieAudio(22050, 1));
    EXPECT_EQ(std::count(more.begin(), more.end(), 0u), 2) << "one input was still open";
    EXPECT_EQ(std::count(more.begin(), more.end(), a), 0) << "an id came back";
    CloseAllMovieAudio();
    EXPECT_FALSE(WriteMovieAudio(b, pcm.data(), 1));
}

TEST_F(SoundMixer, FaultsFailTheNextCalls) {
    // The number says how many of the next calls of that kind fail: 1 or 2 use themselves up,
    // while -1 goes on failing until 0 is set.
    headless::FailSoundCalls(headless::SoundFault::Create, 1);
    EXPECT_EQ(CreateSoundBuffer(MakeSoundFormat(2, 44100, 16), 16), 0u);
    uint32_t b = CreateSoundBuffer(MakeSoundFormat(2, 44100, 16), 16);
    ASSERT_NE(b, 0u);
    headless::FailSoundCalls(headless::SoundFault::Lock, -1);
    SoundLock lock;
    EXPECT_FALSE(LockSoundBuffer(b, 0, 4, &lock));
    EXPECT_FALSE(LockSoundBuffer(b, 0, 4, &lock));
    headless::FailSoundCalls(headless::SoundFault::Lock, 0);
    ASSERT_TRUE(LockSoundBuffer(b, 0, 4, &lock));
    headless::FailSoundCalls(headless::SoundFault::Unlock, 2);
    // A failed Unlock leaves the region locked, so the same `lock` is good for the retry that
    // succeeds.
    EXPECT_FALSE(UnlockSoundBuffer(b, lock));
    EXPECT_FALSE(UnlockSoundBuffer(b, lock));
    EXPECT_TRUE(UnlockSoundBuffer(b, lock));
    headless::FailSoundCalls(headless::SoundFault::Cursor, 1);
    uint32_t c;
    EXPECT_FALSE(GetSoundBufferPosition(b, &c));
    EXPECT_TRUE(GetSoundBufferPosition(b, &c));
    CloseSoundOutput();
    headless::FailSoundCalls(headless::SoundFault::Open, 1);
    SoundFormat out = MakeSoundFormat(2, 44100, 16);
    // Opening reports failure with -1, and the fault is used up by it, so the same call works the
    // next time.
    EXPECT_EQ(OpenSoundOutput(&out, 1), -1);
    EXPECT_EQ(OpenSoundOutput(&out, 1), 0);
}

}  // namespace
