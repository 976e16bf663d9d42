// Streams on the headless test output, single-threaded: the game folder is a
// temporary folder, the stream worker's passes run on the test's thread and
// their sleeps move the fake clock, which mixes into the capture.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "audio/sound_device.h"
#include "audio/stream.h"
#include "engine/files/archive.h"
#include "platform/clock.h"
#include "platform/headless.h"
#include "platform/pathmap.h"
#include "tests/audio/audio_fixtures.h"
#include "tests/support/headless_fixture.h"
#include "tests/support/test_support.h"

namespace audiotest {

class StreamTest : public testsupport::HeadlessTest {
protected:
    testsupport::TempDir dir;

    void SetUp() override {
        HeadlessTest::SetUp();
        engine::ResetArchives();
        platform::ForgetFolderCache();
        engine::SetArchiveBaseDirOnDisk(dir.path.string());
        audio::ResetSoundDeviceForTests();
        audio::ResetStreamsForTests();
        audio::SetStreamWorkerThreaded(false);
        ASSERT_EQ(audio::InitSound(), 0);
        audio::StopAllStreams();
        platform::headless::CaptureAudio(true);
    }
    void TearDown() override {
        audio::ResetStreamsForTests();
        audio::SetStreamWorkerThreaded(true);
        audio::ResetSoundDeviceForTests();
        platform::headless::CaptureAudio(false);
        engine::ResetArchives();
        engine::SetArchiveBaseDirOnDisk("");
        HeadlessTest::TearDown();
    }

    void Pass(int passes = 1) {
        for (int i = 0; i < passes; ++i) audio::StreamWorkerPass([](uint32_t ms) { platform::Sleep(ms); });
    }
    // Passes until `done` holds (at most `limit`); false when it never did.
    bool PassUntil(const std::function<bool()>& done, int limit = 600) {
        for (int i = 0; i < limit; ++i) {
            if (done()) return true;
            Pass();
        }
        return done();
    }
    // Everything mixed so far.
    const std::vector<int16_t>& Mixed() {
        std::vector<int16_t> more = platform::headless::TakeCapturedAudio();
        mixed_.insert(mixed_.end(), more.begin(), more.end());
        return mixed_;
    }

    // A PCM WAV file in the game folder.
    void WriteWav(const std::string& name, uint16_t channels, uint32_t rate, const std::vector<int16_t>& samples) {
        std::vector<uint8_t> fmt(16, 0);
        PutU16(fmt, 0, 1);
        PutU16(fmt, 2, channels);
        PutU32At(fmt, 4, rate);
        PutU32At(fmt, 8, rate * channels * 2);
        PutU16(fmt, 12, static_cast<uint16_t>(channels * 2));
        PutU16(fmt, 14, 16);
        std::vector<uint8_t> data(samples.size() * 2);
        for (size_t i = 0; i < samples.size(); ++i) PutU16(data, 2 * i, static_cast<uint16_t>(samples[i]));
        testsupport::WriteFileBytes(dir / name, Riff({{"fmt ", fmt}, {"data", data}}));
        platform::ForgetFolderCache();
    }
    // A tone by sox (and oggenc for ".ogg").
    bool WriteTone(const std::string& name, double hz, double seconds, int rate = 44100, int channels = 2) {
        std::string wav = (dir / (name + ".src.wav")).string();
        if (!audiotest::Run({"sox", "-n", "-r", std::to_string(rate), "-c", std::to_string(channels), "-b", "16", wav, "synth",
                  std::to_string(seconds), "sine", std::to_string(hz), "vol", "0.5"}))
            return false;
        bool ok = name.find(".ogg") != std::string::npos
                      ? audiotest::Run({"oggenc", "-Q", "-o", (dir / name).string(), wav})
                      : audiotest::Run({"cp", wav, (dir / name).string()});
        platform::ForgetFolderCache();
        return ok;
    }
    // The first frame at which channel 0 is not silent.
    static size_t FirstSound(const std::vector<int16_t>& mix, size_t from = 0) {
        for (size_t f = from; f < mix.size() / 2; ++f)
            if (mix[2 * f] != 0) return f;
        return mix.size() / 2;
    }
    static void PutU32At(std::vector<uint8_t>& b, size_t at, uint32_t v) {
        PutU16(b, at, static_cast<uint16_t>(v & 0xFFFF));
        PutU16(b, at + 2, static_cast<uint16_t>(v >> 16));
    }

private:
    std::vector<int16_t> mixed_;
};

}  // namespace audiotest
