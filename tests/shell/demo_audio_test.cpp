// The demo game's sound: under Xvfb through SDL's disk audio driver, and
// headless into SORVEK_HEADLESS_AUDIO, the mix holds its tones in order: the
// music's intro (440 Hz), its loop part (660 Hz), the closing file (550 Hz),
// the voice (880 Hz), both effects at once (990 and 1320 Hz), then two
// numbered voice channels at once (1500 and 1800 Hz).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <set>
#include <vector>

#include "tests/support/missing_tool.h"
#include "tests/support/goertzel.h"
#include "tests/support/run_program.h"
#include "tests/support/test_support.h"

namespace {

using Tones = std::set<int>;

const std::vector<Tones> kExpected = {{440}, {660}, {550}, {880}, {990, 1320}, {1500, 1800}};

// The tones of each 100 ms of 44.1 kHz stereo, one entry per run; windows
// across a change (or silent) are left out.
std::vector<Tones> ToneSequence(const std::vector<uint8_t>& bytes) {
    std::vector<int16_t> mix(bytes.size() / 2);
    std::memcpy(mix.data(), bytes.data(), mix.size() * 2);
    std::vector<Tones> runs;
    for (size_t f = 0; f + 4410 <= mix.size() / 2; f += 4410) {
        Tones heard;
        bool unclear = false;
        for (int hz : {440, 660, 550, 880, 990, 1320, 1500, 1800}) {
            double a = testsupport::ToneAmplitude(mix, 2, hz, 44100, f, 4410);
            if (a > 1500) heard.insert(hz);
            else if (a > 300) unclear = true;
        }
        if (heard.empty() || unclear) continue;
        // A window across a change hears both sides: not one of the parts.
        if (std::find(kExpected.begin(), kExpected.end(), heard) == kExpected.end()) continue;
        if (runs.empty() || runs.back() != heard) runs.push_back(heard);
    }
    return runs;
}


TEST(DemoAudio, DiskDriverFileHoldsTheTonesInOrder) {
    if (!testsupport::HaveProgram("xvfb-run")) SORVEK_SKIP_MISSING() << "xvfb-run missing";
    testsupport::TempDir config, runtime, out;
    std::string build = testsupport::BuildFolder();
    std::string file = (out.path / "demo.raw").string();
    // Display numbers of its own (see the demo's window test). The disk
    // driver writes at the pace of real time: fourteen seconds hold the sequence.
    auto r = testsupport::RunProgram(
        {"/usr/bin/xvfb-run", "-a", "-n", "150", "-s", "-screen 0 1024x768x24", "/usr/bin/env", "SDL_VIDEODRIVER=x11",
         "SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + file, "SORVEK_PLATFORM=sdl", "ASAN_OPTIONS=detect_leaks=0:alloc_dealloc_mismatch=0",
         "/usr/bin/timeout", "-s", "KILL", "14", build + "/sorvek", build + "/demo"},
        {{"XDG_CONFIG_HOME", config.path.string()}, {"XDG_RUNTIME_DIR", runtime.path.string()}}, "", 60000);
    EXPECT_EQ(r.exit_code, 137) << r.output;
    EXPECT_EQ(r.output.find("box ["), std::string::npos) << r.output;
    std::vector<uint8_t> bytes = testsupport::ReadFileBytes(file);
    EXPECT_EQ(ToneSequence(bytes), kExpected);
}

TEST(DemoAudio, HeadlessRunWritesTheSameSequence) {
    testsupport::TempDir config, runtime, out;
    std::string build = testsupport::BuildFolder();
    std::string file = (out.path / "demo.raw").string();
    // Fourteen seconds of the headless clock, however long the machine takes.
    auto r = testsupport::RunProgram({"/usr/bin/timeout", "-s", "KILL", "120", build + "/sorvek", "--headless",
                                      build + "/demo"},
                                     {{"XDG_CONFIG_HOME", config.path.string()},
                                      {"XDG_RUNTIME_DIR", runtime.path.string()},
                                      {"SORVEK_PLATFORM", "headless"},
                                      {"SORVEK_HEADLESS_SECONDS", "14"},
                                      {"SORVEK_HEADLESS_AUDIO", file},
                                      {"ASAN_OPTIONS", "detect_leaks=0"}},
                                     "", 150000);
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(ToneSequence(testsupport::ReadFileBytes(file)), kExpected);
}

}  // namespace
