// The demo's window movie under Xvfb: the clip (red, green, blue for a
// second each over a 3600 Hz tone) plays in its child area over the front
// page at (568, 52); movie_wait returns at its end (the bar below turns
// cyan), and on an xdotool click while the second play runs (white); SDL's
// disk audio driver writes its tone.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "tests/shell/demo_xvfb.h"
#include "tests/support/goertzel.h"
#include "tests/support/test_support.h"

namespace {

constexpr const char* kInner = "SORVEK_DEMO_WINDOW_MOVIE_INNER";
// The middle of the movie's 64 x 48 rectangle, and of the bar below it.
constexpr int kX = 568 + 32, kY = 52 + 20, kBarY = 96 + 4;
const demoxvfb::Rgb kCyan{0, 255, 255}, kWhite{255, 255, 255};

TEST(DemoWindowMovieOuter, InnerTestPassesUnderXvfb) {
    if (demoxvfb::Inner(kInner)) GTEST_SKIP() << "this is the inner run";
    demoxvfb::RunInnerUnderXvfb(kInner, "DemoWindowMovieXvfb.*", "421");
}

TEST(DemoWindowMovieXvfb, ColoursTheWaitsEndsAndTheTone) {
    if (!demoxvfb::Inner(kInner)) GTEST_SKIP() << "runs under xvfb-run only (see DemoWindowMovieOuter)";
    demoxvfb::DemoGame game;
    const std::string file = (game.config.path / "movie.raw").string();
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    ASSERT_TRUE(game.Start());
    // The first play: its colours in turn (its red may be gone before the
    // first screenshot of a slow start), then the wait's end at the clip's end.
    std::string seen;
    demoxvfb::Rgb bar;
    for (int i = 0; i < 150 && bar != kCyan; ++i) {
        const std::string shot = game.Shot("window_movie");
        const char c = demoxvfb::MovieColour(game.Pixel(shot, kX, kY));
        if (c != '?' && (seen.empty() || seen.back() != c)) seen.push_back(c);
        bar = game.Pixel(shot, kX, kBarY);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // In turn (a loaded machine's slow screenshots may miss one colour);
    // the second play's red may show in the shot that finds the bar.
    if (seen.size() > 2 && seen.back() == 'R') seen.pop_back();
    EXPECT_GE(seen.size(), 2u) << seen;
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end(), [](char a, char b) {
        return std::string("RGB").find(a) < std::string("RGB").find(b);
    })) << seen;
    ASSERT_EQ(bar, kCyan) << "movie_wait did not return at the clip's end";
    // The second play has just begun: a click on the movie ends its wait
    // while it plays.
    game.Click(1, kX, kY);
    bar = game.WaitForChange(kX, kBarY, kCyan, "clicked");
    EXPECT_EQ(bar, kWhite) << "movie_wait did not return on the click";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    kill(game.pid, SIGKILL);
    waitpid(game.pid, nullptr, 0);
    game.pid = -1;
    const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(file);
    std::vector<int16_t> mix(bytes.size() / 2);
    std::memcpy(mix.data(), bytes.data(), mix.size() * 2);
    ASSERT_GT(mix.size(), 44100u * 2) << "less than a second written";
    // The loudest second of the movie's tone (the file also holds the start
    // before it and the still last frame after it).
    double loudest = 0, beside = 0;
    for (size_t at = 0; at + 44100 <= mix.size() / 2; at += 22050) {
        const double a = testsupport::ToneAmplitude(mix, 2, 3600, 44100, at, 44100);
        if (a > loudest) {
            loudest = a;
            beside = testsupport::ToneAmplitude(mix, 2, 3300, 44100, at, 44100);
        }
    }
    EXPECT_GT(loudest, 1000);
    EXPECT_LT(beside, 300);
}

}  // namespace
