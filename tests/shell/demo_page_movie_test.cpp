// The demo's page movie under Xvfb: the clip (red, green, blue for a second
// each over a 3000 Hz tone) copied onto the front page frame by frame shows
// its colours in turn at the bottom-right corner, and SDL's disk audio
// driver writes its tone.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "tests/shell/demo_xvfb.h"
#include "tests/support/goertzel.h"
#include "tests/support/test_support.h"

namespace {

constexpr const char* kInner = "SORVEK_DEMO_PAGE_MOVIE_INNER";
// The middle of the 64 x 48 frame at (576, 424).
constexpr int kX = 576 + 32, kY = 424 + 24;

TEST(DemoPageMovieOuter, InnerTestPassesUnderXvfb) {
    if (demoxvfb::Inner(kInner)) GTEST_SKIP() << "this is the inner run";
    demoxvfb::RunInnerUnderXvfb(kInner, "DemoPageMovieXvfb.*", "420");
}

TEST(DemoPageMovieXvfb, ColoursInTurnAndTheToneOnDisk) {
    if (!demoxvfb::Inner(kInner)) GTEST_SKIP() << "runs under xvfb-run only (see DemoPageMovieOuter)";
    demoxvfb::DemoGame game;
    const std::string file = (game.config.path / "movie.raw").string();
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    ASSERT_TRUE(game.Start());
    // The colours seen, one entry per change; the clip loops, so red, green
    // and blue follow each other within a few of its three seconds.
    std::string seen;
    // The page movie starts once the window movie part has played (about 6 s).
    for (int i = 0; i < 250 && seen.find("RGB") == std::string::npos; ++i) {
        const char c = demoxvfb::MovieColour(game.Pixel(game.Shot("movie"), kX, kY));
        if (c != '?' && (seen.empty() || seen.back() != c)) seen.push_back(c);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_NE(seen.find("RGB"), std::string::npos) << seen;
    // Let the driver write a little more before the end.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    kill(game.pid, SIGKILL);
    waitpid(game.pid, nullptr, 0);
    game.pid = -1;
    const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(file);
    std::vector<int16_t> mix(bytes.size() / 2);
    std::memcpy(mix.data(), bytes.data(), mix.size() * 2);
    ASSERT_GT(mix.size(), 44100u * 2 * 2) << "less than two seconds written";
    // The last second and a half, while the page movie loops.
    const size_t frames = mix.size() / 2, tail = 66150;
    EXPECT_GT(testsupport::ToneAmplitude(mix, 2, 3000, 44100, frames - tail, tail), 1000);
    // A tone the demo never plays stays quiet beside it.
    EXPECT_LT(testsupport::ToneAmplitude(mix, 2, 2600, 44100, frames - tail, tail), 300);
}

}  // namespace
