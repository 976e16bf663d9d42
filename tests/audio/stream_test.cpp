// The stream engine, single-threaded on the test output: what comes out of
// the mix, loops and loop parts, queues, ends, fades, pauses and refills.
#include <cmath>
#include <cstring>

#include "platform/sjis.h"
#include "tests/support/missing_tool.h"
#include "tests/audio/stream_fixture.h"
#include "tests/support/goertzel.h"

namespace {

using namespace audio;
using audiotest::StreamTest;

// Nonzero from the first frame, so the start is found in the mix.
std::vector<int16_t> Pattern(size_t frames, int seed) {
    std::vector<int16_t> s(2 * frames);
    for (size_t i = 0; i < s.size(); ++i) {
        // Spreads the values over -20000 to 19999: i = 0 with seed 1 gives 104729 % 40000 - 20000
        // = 4729. A result of 0 becomes 1, since FirstSound takes a zero for silence.
        int v = static_cast<int>((i * 7919 + seed * 104729) % 40000) - 20000;
        s[i] = static_cast<int16_t>(v == 0 ? 1 : v);
    }
    return s;
}

// A constant level, so the order of files shows in the mix.
std::vector<int16_t> Level(size_t frames, int16_t v) { return std::vector<int16_t>(2 * frames, v); }

TEST_F(StreamTest, AWavComesOutAsItsSamplesAtFullVolume) {
    // The second row is a counted loop of two plays. The number of plays also seeds the pattern,
    // so sound left over from the first row could not pass for the second.
    struct Row {
        int32_t loops;
        int plays;
    } rows[] = {{0, 1}, {0x40000002, 2}};
    for (const Row& row : rows) {
        const std::vector<int16_t> samples = Pattern(11025, row.plays);
        WriteWav("pat.wav", 2, 44100, samples);
        // The mix keeps growing over both rows, so the search for this row's start must begin
        // where the last one ended.
        const size_t base = Mixed().size() / 2;
        // The file was written as "pat.wav"; the different case checks that lookup ignores it.
        int32_t id = PlayStream("PAT.wav", 1000, row.loops);
        ASSERT_GT(id, 0);
        EXPECT_EQ(GetStreamState(id), 1);
        ASSERT_TRUE(PassUntil([&] { return GetStreamState(id) == 0; }));
        const std::vector<int16_t>& mix = Mixed();
        size_t start = FirstSound(mix, base);
        ASSERT_LT(start, mix.size() / 2);
        const double g = std::pow(10.0, -1 / 2000.0);  // the first volume is nudged to -1 mB
        // `start` counts frames and the pattern counts interleaved samples, hence 2 * start. The
        // second play must follow directly after the first, without a gap.
        for (int play = 0; play < row.plays; ++play)
            for (size_t i = 0; i < samples.size(); ++i)
                ASSERT_NEAR(mix[2 * start + play * samples.size() + i], samples[i] * g, 1.0)
                    << "play " << play << " sample " << i;
        // Then silence.
        size_t after = 2 * start + row.plays * samples.size();
        ASSERT_LT(after + 2000, mix.size());
        for (size_t i = after; i < after + 2000; ++i) ASSERT_EQ(mix[i], 0) << i;
        EXPECT_EQ(StreamCount(), 0);
    }
}

TEST_F(StreamTest, AOneShotPlaysToItsEndThenStops) {
    WriteWav("a.wav", 2, 44100, Level(22050, 1000));
    int32_t id = PlayStream("a.wav", 1000, 0);
    // Its end and stop times are one: it goes from playing to gone.
    ASSERT_TRUE(PassUntil([&] { return GetStreamState(id) != 1; }));
    // State -1 means an end was reached while the stream lives on, as loops report it; a one-shot
    // must skip it and go straight to 0.
    EXPECT_EQ(GetStreamState(id), 0);
    const std::vector<int16_t>& mix = Mixed();
    size_t start = FirstSound(mix);
    EXPECT_GE(mix.size() / 2, start + 22050);
    // Frame 22049 is the last of the file and must still sound; the one after it must be silent.
    EXPECT_NEAR(mix[2 * (start + 22049)], 1000 * std::pow(10.0, -1 / 2000.0), 1);
    EXPECT_EQ(mix[2 * (start + 22050)], 0);
}

TEST_F(StreamTest, AnEndlessLoopReportsEachEndAfterClearStreamEnd) {
    WriteWav("loop.wav", 2, 44100, Level(22050, 1000));
    int32_t id = PlayStream("loop.wav", 1000, 1);
    ASSERT_TRUE(PassUntil([&] { return GetStreamState(id) == -1; }));
    // Takes back the report of the end. The state stays 1 until playback reaches the end of
    // another round, so each round can be noticed once.
    ClearStreamEnd(id);
    EXPECT_EQ(GetStreamState(id), 1);
    Pass();
    EXPECT_EQ(GetStreamState(id), 1);
    ASSERT_TRUE(PassUntil([&] { return GetStreamState(id) == -1; }));
    // Never stops by itself.
    Pass(30);
    // Without another clear, the reported end stays in place however many more rounds play.
    EXPECT_EQ(GetStreamState(id), -1);
    StopStream(id);
    EXPECT_EQ(GetStreamState(id), 0);
}

TEST_F(StreamTest, TheLoopPartFollowsTheFirstFile) {
    WriteWav("intro.wav", 2, 44100, Level(4410, 1000));
    WriteWav("body.wav", 2, 44100, Level(4410, -2000));
    int32_t id = PlayStreamWithLoop("intro.wav", "body.wav", 1000, 1);
    Pass(40);
    const std::vector<int16_t>& mix = Mixed();
    size_t start = FirstSound(mix);
    ASSERT_LT(start + 4 * 4410, mix.size() / 2);
    const double g = std::pow(10.0, -1 / 2000.0);
    // Levels of opposite sign tell the files apart. Frame 10 lies in the first file, 4420 in the
    // first play of the loop part and 13240 in its third, which starts at 13230.
    EXPECT_NEAR(mix[2 * (start + 10)], 1000 * g, 1);
    EXPECT_NEAR(mix[2 * (start + 4410 + 10)], -2000 * g, 1);
    EXPECT_NEAR(mix[2 * (start + 3 * 4410 + 10)], -2000 * g, 1);
    EXPECT_EQ(GetStreamState(id), -1);
}

// The tones of a mix, 50 ms at a time: 1 or 2 for the first or second
// tone, 0 for silence, each run once.
std::vector<int> ToneRuns(const std::vector<int16_t>& mix, size_t from, double first, double second,
                          std::vector<size_t>* lengths) {
    std::vector<int> runs;
    // 2205 frames are 50 ms at 44100 Hz; an incomplete window at the end is left out.
    for (size_t f = from; f + 2205 <= mix.size() / 2; f += 2205) {
        double a = testsupport::ToneAmplitude(mix, 2, first, 44100, f, 2205);
        double b = testsupport::ToneAmplitude(mix, 2, second, 44100, f, 2205);
        // A tone counts only when it is clearly present and the other nearly absent, and silence
        // needs both below 50. Anything between gives -1.
        int tone = a > 4000 && b < 1000 ? 1 : b > 4000 && a < 1000 ? 2 : a < 50 && b < 50 ? 0 : -1;
        if (tone < 0) continue;  // a window across a change
        if (runs.empty() || runs.back() != tone) {
            // `runs` and `lengths` grow together, so lengths[i] is the number of windows in
            // runs[i]. The caller must pass `lengths` empty.
            runs.push_back(tone);
            lengths->push_back(0);
        }
        ++lengths->back();
    }
    return runs;
}

TEST_F(StreamTest, AQueuedFileTakesOverAtTheEnd) {
    // All four pairings of WAV and Ogg, each queued before and after the worker first visits the
    // stream, since a takeover may have to change the reader as well as the file.
    struct Row {
        const char* first;
        const char* queued;
        bool beforeFirstVisit;
    } rows[] = {
        {"a.wav", "b.wav", false}, {"a.wav", "b.wav", true}, {"a.ogg", "b.ogg", true},
        {"a.ogg", "b.ogg", false}, {"a.wav", "b.ogg", false}, {"a.ogg", "b.wav", true},
        {"a.wav", "b.ogg", true},  {"a.ogg", "b.wav", false},
    };
    if (!testsupport::HaveProgram("sox") || !testsupport::HaveProgram("oggenc")) SORVEK_SKIP_MISSING() << "sox/oggenc missing";
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.first) + " then " + row.queued + (row.beforeFirstVisit ? " early" : " late"));
        ASSERT_TRUE(WriteTone(row.first, 441, 0.6));
        ASSERT_TRUE(WriteTone(row.queued, 1323, 0.6));
        size_t base = Mixed().size() / 2;
        // The first file loops endlessly, so the stream can end only through the queued file,
        // whose loop count is 0.
        int32_t id = PlayStream(row.first, 1000, 1);
        if (!row.beforeFirstVisit) Pass();
        QueueStreamFile(id, row.queued, "", 0);
        ASSERT_TRUE(PassUntil([&] { return GetStreamState(id) == 0; }));
        Pass(3);
        const std::vector<int16_t>& mix = Mixed();
        std::vector<size_t> lengths;
        std::vector<int> runs = ToneRuns(mix, FirstSound(mix, base), 441, 1323, &lengths);
        ASSERT_EQ(runs, (std::vector<int>{1, 2, 0}));
        // The queued file plays once, whole: 12 windows less the one across
        // each change.
        EXPECT_GE(lengths[1], 10u);
        EXPECT_LE(lengths[1], 12u);
        // Queued early, the first file plays just once: 0.6 seconds are 12 windows. Queued late,
        // it may already have repeated, so its length is not bounded.
        if (row.beforeFirstVisit) EXPECT_LE(lengths[0], 12u);
    }
}

TEST_F(StreamTest, AMissingFileShowsTheBoxAndDropsTheStream) {
    // A name neither reader takes (a missing ".wav" would first get the
    // engine's Retry/Cancel box on this thread).
    std::string text = platform::Utf8ToCp932("ファイル[theme.mid]が発見できませんでした。");
    // Must be set before the pass, as the box appears on this thread while the worker's pass runs.
    platform::headless::ExpectBox({text, "", -1, platform::IDOK});
    int32_t id = PlayStream("Theme.MID", 1000, 0);
    Pass();
    EXPECT_EQ(GetStreamState(id), 0);
    EXPECT_EQ(StreamCount(), 0);
}

TEST_F(StreamTest, StopThenCreate) {
    WriteWav("a.wav", 2, 44100, Level(44100, 1000));
    int32_t a = PlayStream("a.wav", 1000, 1);
    Pass();
    StopStream(a);
    EXPECT_EQ(GetStreamState(a), 0);
    int32_t b = PlayStream("a.wav", 1000, 1);
    // Numbers go up by one and the stopped stream's number is not used again, so an old id cannot
    // reach the new stream.
    EXPECT_EQ(b, a + 1);
    // StopStream changes the state at once, but the entry stays in the list until the next pass
    // removes it.
    EXPECT_EQ(StreamCount(), 2);
    Pass();
    EXPECT_EQ(StreamCount(), 1);
    EXPECT_EQ(GetStreamState(b), 1);
}

TEST_F(StreamTest, FadeOutAtZeroOrBeforeTheFirstVisitStopsAtOnce) {
    WriteWav("a.wav", 2, 44100, Level(44100, 1000));
    int32_t early = PlayStream("a.wav", 1000, 1);
    // No pass has run yet, so there is nothing sounding to fade, and the 5000 ms are ignored.
    FadeOutStream(early, 0, 5000);
    EXPECT_EQ(GetStreamState(early), 0);
    int32_t late = PlayStream("a.wav", 1000, 1);
    Pass();
    FadeOutStream(late, 0, 0);
    EXPECT_EQ(GetStreamState(late), 0);
    Pass();
    EXPECT_EQ(StreamCount(), 0);
}

TEST_F(StreamTest, FadesReachTheirTarget) {
    WriteWav("a.wav", 2, 44100, Level(44100, 10000));
    int32_t id = PlayStream("a.wav", 1000, 1);
    Pass();
    // The arguments are the target volume in per mille and the time in milliseconds.
    FadeStream(id, 100, 1000);
    // Each pass moves the clock by at least 100 ms, so twelve passes outlast the 1000 ms fade.
    Pass(12);
    Mixed();
    Pass();
    const std::vector<int16_t>& mix = Mixed();
    // Index size - 2 is channel 0 of the newest frame, so the reading comes after the fade has
    // finished. A level of 10000 at 100 per mille is 1000.
    EXPECT_NEAR(mix[mix.size() - 2], 1000, 2);  // 100 per mille: -20 dB
    EXPECT_NE(GetStreamState(id), 0);
    // A fade of 2^31 - 1 ms: no overflow, barely moves.
    FadeStream(id, 1000, INT32_MAX);
    Pass(3);
    EXPECT_NE(GetStreamState(id), 0);
    FadeOutStream(id, 0, 300);
    ASSERT_TRUE(PassUntil([&] { return GetStreamState(id) == 0; }, 20));
}

TEST_F(StreamTest, PauseHoldsTheCursorAndResumeGoesOn) {
    WriteWav("a.wav", 2, 44100, Level(44100 * 3, 1000));
    int32_t id = PlayStream("a.wav", 1000, 0);
    Pass(2);
    PauseStream(id);
    // Sound mixed before the pause took effect must not count, so the mark is set after one more
    // pass.
    Pass();
    size_t paused = Mixed().size();
    Pass(3);
    const std::vector<int16_t>& mix = Mixed();
    for (size_t i = paused; i < mix.size(); ++i) ASSERT_EQ(mix[i], 0);
    ResumeStream(id);
    Pass(2);
    EXPECT_NE(Mixed().back(), 0);
    EXPECT_EQ(GetStreamState(id), 1);
}

TEST_F(StreamTest, AReleasedBufferDropsTheStream) {
    WriteWav("a.wav", 2, 44100, Level(44100, 1000));
    int32_t id = PlayStream("a.wav", 1000, 1);
    Pass();
    // Frees the buffer underneath the stream, which must be dropped and not waited for.
    ShutdownSound();
    // StopAllStreams returns although the device is gone.
    StopAllStreams();
    EXPECT_EQ(GetStreamState(id), 0);
    EXPECT_EQ(StreamCount(), 0);
}

TEST_F(StreamTest, NeedsRefillAtTheThreshold) {
    WriteWav("a.wav", 2, 44100, Level(44100, 1000));
    int32_t id = PlayStream("a.wav", 1000, 1);
    Pass();
    // The pointer from FindStream is used directly below, so the locks are held until the last row
    // is done.
    LockStreamLocks();
    TStream* s = FindStream(id);
    ASSERT_NE(s, nullptr);
    // A playing buffer would move its cursor away from the position each row sets.
    StopBuffer(s->buffer);
    // The free space is the distance from the write position round to the play position, and
    // refilling begins at 987840 bytes, 14 chunks of 70560. The rows fit a ring of 1411200 bytes,
    // 20 chunks: 1000000 to 576640 wraps to exactly 987840. Equal positions mean an empty ring,
    // not a full one. The result is the free chunks less 13, so 20 gives 7 and 19 gives 6.
    struct Row {
        uint32_t write, play;
        int chunks;
    } rows[] = {
        {0, 987839, 0},         {0, 987840, 1},       {100000, 1087839, 0}, {100000, 1087840, 1},
        {1000000, 576639, 0},   {1000000, 576640, 1}, {0, 0, 7},            {70560, 0, 6},
    };
    for (const Row& r : rows) {
        s->writePos = r.write;
        platform::SetSoundBufferPosition(s->buffer, r.play);
        EXPECT_EQ(NeedsRefill(s), r.chunks) << r.write << " " << r.play;
    }
    UnlockStreamLocks();
}

TEST_F(StreamTest, EndTimeIsWhenTheQueuedDataHasPlayed) {
    WriteWav("a.wav", 2, 44100, Level(4410, 1000));  // 100 ms
    int32_t id = PlayStream("a.wav", 1000, 0);
    // The first visit comes after the pass's 100 ms and the stream's 10 ms.
    const uint32_t t0 = platform::timeGetTime();
    Pass();
    LockStreamLocks();
    TStream* s = FindStream(id);
    ASSERT_NE(s, nullptr);
    // 110 ms pass before the first data is queued, and the file itself lasts 100 ms.
    EXPECT_EQ(platform::TimeDiff(t0, s->endTime), 110 + 100) << t0 << " " << s->endTime << " " << s->stopTime << " " << s->writePos << " " << s->playPos;
    UnlockStreamLocks();
}

// The voice speed-up as its rule reads, written again here as the reference.
std::vector<int16_t> ReferenceSpeedUp(const std::vector<int16_t>& s) {
    // Input too short for one search window comes back unchanged.
    if (s.size() < 512) return s;
    // Finds where to cut: just after the steepest fall from a non-negative to a negative sample.
    // Of equal falls the first wins. Offsets stop at 510 because i + 1 is read as well and only
    // 512 samples are certain to be there. The result lies between 257 and 511, or is 256 when no
    // fall is found.
    auto cut = [&](size_t c) {
        int best = -1, bestDiff = 0;
        for (int i = 256; i <= 510; ++i) {
            int a = s[c + i], b = s[c + i + 1];
            if (a >= 0 && b < 0 && (best < 0 || a - b > bestDiff)) {
                best = i;
                bestDiff = a - b;
            }
        }
        return best < 0 ? size_t{256} : static_cast<size_t>(best + 1);
    };
    std::vector<int16_t> kept;
    size_t c = 0;
    // Drops one stretch and keeps the next, in turn, so about half remains. With 1024 samples and
    // no falls, 256 are dropped, 256 kept and 256 dropped; the 256 left are too few to search and
    // are lost too.
    while (s.size() - c >= 512) {
        c += cut(c);
        if (s.size() - c < 512) break;
        size_t n = cut(c);
        kept.insert(kept.end(), s.begin() + c, s.begin() + c + n);
        c += n;
    }
    return kept;
}

TEST(VoiceSpeedUp, SawtoothWritesAgainstTheRule) {
    for (size_t count : {511u, 512u, 1024u, 4096u}) {
        // The tooth's drop is the fall being searched for. Period 97 puts several equal falls in
        // one window, so the first must win; period 1000 leaves some windows without one, which
        // tests the fixed cut of 256.
        for (int period : {97, 300, 1000}) {
            std::vector<int16_t> saw(count);
            for (size_t i = 0; i < count; ++i) saw[i] = static_cast<int16_t>((i % period) * 60000 / period - 30000);
            std::vector<int16_t> got = SpeedUpVoice(saw.data(), saw.size());
            EXPECT_EQ(got, ReferenceSpeedUp(saw)) << count << " " << period;
            if (count == 511) EXPECT_EQ(got, saw);
            // The first cut leaves fewer than 512 samples, so nothing is ever kept.
            if (count == 512) EXPECT_TRUE(got.empty());
            if (count == 4096) EXPECT_LT(got.size(), 2600u);
        }
    }
}

TEST(ConvertPcm, FormatsMeetTheRingsFormat) {
    WaveFormat mono22 = MakePcm16Format(1, 22050), stereo44 = MakePcm16Format(2, 44100);
    std::vector<uint8_t> in = {0x00, 0x00, 0xE8, 0x03, 0xD0, 0x07};  // 0, 1000, 2000
    std::vector<uint8_t> out;
    uint64_t phase = 0;
    ConvertPcm(mono22, stereo44, in, out, phase);
    std::vector<int16_t> s(out.size() / 2);
    std::memcpy(s.data(), out.data(), out.size());
    // Doubling the rate puts the midpoint after each sample, 500 between 0 and 1000. The last
    // sample has no successor and is held. Each value goes to both channels, so 3 mono samples
    // become 12.
    EXPECT_EQ(s, (std::vector<int16_t>{0, 0, 500, 500, 1000, 1000, 1500, 1500, 2000, 2000, 2000, 2000}));
    WaveFormat eight = mono22;
    eight.bitsPerSample = 8;
    eight.blockAlign = 1;
    std::vector<uint8_t> back;
    // The phase holds the position between calls, so a separate conversion has to start from 0
    // again.
    phase = 0;
    ConvertPcm(stereo44, eight, out, back, phase);
    // Halving the rate takes every second frame, 0, 1000 and 2000. Eight-bit samples are unsigned
    // around 128: 1000 / 256 is 3 and gives 131, and 2000 / 256 is 7 and gives 135.
    EXPECT_EQ(back, (std::vector<uint8_t>{128, 131, 135}));
}

}  // namespace
