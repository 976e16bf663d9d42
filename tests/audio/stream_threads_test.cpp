// The stream worker on its own thread: files that vanish, main-thread calls
// while the worker is held in an open, and a WAV followed by a queued Ogg
// file on the headless clock, which waits for the worker at each of its
// wake times.
#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>

#include "tests/support/missing_tool.h"
#include "tests/audio/stream_fixture.h"
#include "tests/support/goertzel.h"

namespace {

using namespace audio;

class StreamThreads : public audiotest::StreamTest {
protected:
    void SetUp() override {
        StreamTest::SetUp();
        ResetStreamsForTests();
        SetStreamWorkerThreaded(true);
        StopAllStreams();
        // The worker's boxes come to this thread; a Retry/Cancel answered
        // Retry does nothing more here.
        platform::headless::SetUnexpectedBoxHandler(nullptr);
    }
    // Lets the clock run (and the worker with it) until `done` holds.
    bool RunUntil(const std::function<bool()>& done, int limitMs = 60000) {
        for (int t = 0; t < limitMs; t += 10) {
            if (done()) return true;
            platform::Sleep(10);
            Drain();
        }
        return done();
    }
};

TEST_F(StreamThreads, AWavThenAQueuedOggPlayInOrder) {
    if (!testsupport::HaveProgram("sox") || !testsupport::HaveProgram("oggenc")) SORVEK_SKIP_MISSING() << "sox/oggenc missing";
    ASSERT_TRUE(WriteTone("first.wav", 441, 0.5));
    ASSERT_TRUE(WriteTone("second.ogg", 1323, 0.5));
    int32_t id = PlayStream("first.wav", 1000, 0);
    QueueStreamFile(id, "second.ogg", "", 0);
    bool sawEnd = false;
    ASSERT_TRUE(RunUntil([&] {
        int state = GetStreamState(id);
        sawEnd |= state == -1;
        return state == 0;
    }));
    EXPECT_TRUE(sawEnd) << "the queued file plays after the first one's end was reported";
    RunUntil([] { return false; }, 300);
    const std::vector<int16_t>& mix = Mixed();
    size_t start = FirstSound(mix);
    ASSERT_LT(start + 44100, mix.size() / 2);
    EXPECT_GT(testsupport::ToneAmplitude(mix, 2, 441, 44100, start + 1000, 18000), 8000);
    EXPECT_GT(testsupport::ToneAmplitude(mix, 2, 1323, 44100, start + 24000, 18000), 8000);
    EXPECT_LT(testsupport::ToneAmplitude(mix, 2, 441, 44100, start + 24000, 18000), 500);
    EXPECT_LT(testsupport::ToneAmplitude(mix, 2, 1323, 44100, start + 46000, 4000), 50);
}

TEST_F(StreamThreads, FilesThatVanishEndTheirStreams) {
    WriteWav("a.wav", 2, 44100, std::vector<int16_t>(2 * 4410, 1000));
    WriteWav("doomed.wav", 2, 44100, std::vector<int16_t>(2 * 4410, 1000));
    // Three boxes come over from the worker: the engine's Retry/Cancel for
    // each open that fails (answered Retry, which does nothing more for a
    // worker's box) and the not-found box for the stream that never started.
    for (int i = 0; i < 3; ++i) platform::headless::ExpectBox({"", "", -1, platform::IDRETRY});
    int32_t a = PlayStream("a.wav", 1000, 1);
    QueueStreamFile(a, "gone.wav", "", 1);
    // Found when the script looked, gone when the worker opens it.
    int32_t b = PlayStream("doomed.wav", 1000, 0);
    std::filesystem::remove(dir / "doomed.wav");
    platform::ForgetFolderCache();
    EXPECT_TRUE(RunUntil([&] { return GetStreamState(a) == 0 && GetStreamState(b) == 0; }));
    EXPECT_EQ(StreamCount(), 0);
    RunUntil([] { return platform::headless::PendingBoxExpectations() == 0; }, 2000);
}

TEST_F(StreamThreads, MainThreadCallsDoNotWaitForAnOpen) {
    WriteWav("a.wav", 2, 44100, std::vector<int16_t>(2 * 4410, 1000));
    std::mutex m;
    std::condition_variable cv;
    bool inOpen = false, release = false;
    SetStreamOpenHook([&](const std::string&) {
        std::unique_lock lock(m);
        inOpen = true;
        cv.notify_all();
        cv.wait(lock, [&] { return release; });
    });
    int32_t id = PlayStream("a.wav", 1000, 1);
    ASSERT_TRUE(RunUntil([&] {
        std::lock_guard lock(m);
        return inOpen;
    }));
    auto calls = std::async(std::launch::async, [&] {
        SetStreamVolume(id, 500);
        QueueStreamFile(id, "a.wav", "", 0);
        int state = GetStreamState(id);
        int32_t other = PlayStream("a.wav", 1000, 0);
        StopStream(other);
        return state;
    });
    EXPECT_EQ(calls.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    {
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    EXPECT_EQ(calls.get(), 1);
    SetStreamOpenHook(nullptr);
    StopAllStreams();
    EXPECT_EQ(StreamCount(), 0);
}

}  // namespace
