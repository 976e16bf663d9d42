// Page movies through the script commands, on the fake clock: clips made by
// ffmpeg (red, green, blue for a second each over a 440 Hz tone) in three
// containers, the frame shown at each time, segments and loops, the volume,
// the tone in the mix, pages freed under a movie, and files that are no
// movie at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "audio/movie.h"
#include "audio/sound_device.h"
#include "engine/files/archive.h"
#include "platform/headless.h"
#include "platform/movie.h"
#include "platform/sound.h"
#include "tests/audio/movie_clips.h"
#include "tests/graphics/page_command_fixture.h"
#include "tests/support/goertzel.h"
#include "tests/support/missing_tool.h"
#include "tests/support/run_program.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
namespace headless = platform::headless;
using audio::MovieState;

constexpr uint32_t kTexturePlay = 0x6f5689e4, kTextureVol = 0x80f94706, kTextureGetPage = 0x78a31c03,
                   kTextureStop = 0xeadd9484;

using namespace movieclips;

// Each test starts with no movie and a freshly reset sound device, and with the archive base
// folder set to the clip folder, so that bare names such as "rgb.mpg" find the clips. The commands
// run through Call, and film time passes only when a test advances the headless clock, mostly
// through After.
class MovieTextureTest : public pagetest::PageCommandTest {
public:
    void SetUp() override {
        PageCommandTest::SetUp();
        // This has to come before Clips(), which needs ffmpeg to make its files.
        if (!testsupport::HaveProgram("ffmpeg")) SORVEK_SKIP_MISSING() << "ffmpeg not installed";
        ASSERT_TRUE(Clips().ok) << "ffmpeg could not make the clips";
        engine::SetArchiveBaseDirOnDisk(Clips().dir.path.string());
        audio::ResetMoviesForTests();
        audio::ResetSoundDeviceForTests();
        audio::RegisterMovieCommands();
        // TearDown switches this off again, so the setting does not carry over into later tests.
        platform::SetMovieFrameWaitForTests(true);
    }
    void TearDown() override {
        audio::ResetMoviesForTests();
        platform::SetMovieFrameWaitForTests(false);
        // A leak check for every test: with the movies reset, a player still counted here was
        // opened and lost track of.
        EXPECT_EQ(platform::CountMoviePlayers(), 0);
        audio::ResetSoundDeviceForTests();
        PageCommandTest::TearDown();
    }
    // The colour in the middle of the fetched page after `ms` more.
    Colour After(uint32_t ms, uint32_t* page_id = nullptr) {
        headless::AdvanceTime(ms);
        const int32_t id = Call(kTextureGetPage, {});
        if (page_id) *page_id = static_cast<uint32_t>(id);
        graphics::TPage* p = graphics::PageFromHandle(static_cast<uint32_t>(id));
        if (!p) return kOther;
        return Classify(Pixel(p, p->width / 2, p->height / 2));
    }
};

// A macro and not a function, because the return has to leave the test body itself.
#define SKIP_WITHOUT_CLIPS() \
    if (IsSkipped()) return

TEST_F(MovieTextureTest, ColoursInTurnInEveryContainer) {
    SKIP_WITHOUT_CLIPS();
    // Odd.avi is 63 pixels wide: 63 * 3 = 189 bytes a row, no multiple of four, so any row padding
    // would set the stride apart from the row length.
    for (const char* file : {"rgb.mpg", "rgb.avi", "rgb.wmv", "Odd.avi"}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(Call(kTexturePlay, {S(file), I(0)}), 0);
        ASSERT_TRUE(errors.empty()) << Error();
        uint32_t first = 0;
        EXPECT_STREQ(Name(After(500, &first)), "red");
        graphics::TPage* page = graphics::PageFromHandle(first);
        ASSERT_NE(page, nullptr);
        const bool odd = std::string(file) == "Odd.avi";
        EXPECT_EQ(page->width, odd ? 63 : 64);
        EXPECT_EQ(page->height, odd ? 47 : 48);
        // The whole picture, edges too, at every row's stride.
        EXPECT_STREQ(Name(Classify(Pixel(page, 0, 0))), "red");
        EXPECT_STREQ(Name(Classify(Pixel(page, page->width - 1, page->height - 1))), "red");
        // The steps add up: 500 ms is in the red second, 1500 in the green, 2500 in the blue; the
        // 700 ms after that reach 3200, past the clip's three seconds.
        EXPECT_STREQ(Name(After(1000)), "green");
        EXPECT_STREQ(Name(After(1000)), "blue");
        EXPECT_EQ(audio::IsMoviePlaying(), 1);
        // Past the end without loop: closed, the page gone.
        headless::AdvanceTime(700);
        EXPECT_EQ(Call(kTextureGetPage, {}), 0);
        // Asked by handle, since the pointer in page no longer leads to a live page.
        EXPECT_EQ(graphics::IsNotPage(first), 1);
        EXPECT_EQ(platform::CountMoviePlayers(), 0);
        // A fetch with no movie open goes on giving 0.
        EXPECT_EQ(Call(kTextureGetPage, {}), 0);
    }
}

TEST_F(MovieTextureTest, SizeAndDurationAgreeWithFfprobe) {
    SKIP_WITHOUT_CLIPS();
    for (const char* file : {"rgb.mpg", "rgb.avi", "rgb.wmv"}) {
        SCOPED_TRACE(file);
        const std::string probe = Probe(Clips().dir / file);
        int w = 0, h = 0;
        double seconds = 0;
        // All three fields must be read, or the comparisons below would run on the zeros set
        // above. A probe of "64,48 3.0" would give 64, 48 and an end of 3000 ms.
        ASSERT_EQ(std::sscanf(probe.c_str(), "%d,%d %lf", &w, &h, &seconds), 3) << probe;
        Call(kTexturePlay, {S(file)});
        ASSERT_NE(MovieState.frame_page, nullptr);
        EXPECT_EQ(MovieState.frame_page->width, w);
        EXPECT_EQ(MovieState.frame_page->height, h);
        // The tolerance leaves room for rounding the probed seconds to milliseconds.
        EXPECT_NEAR(MovieState.end_ms, seconds * 1000, 1.5);
        Call(kTextureStop, {});
        EXPECT_EQ(MovieState.player, 0u);
    }
}

TEST_F(MovieTextureTest, StartEndAndLoop) {
    SKIP_WITHOUT_CLIPS();
    // An end of -1 plays to the end of the file. Row two reaches 1200 + 400 = 1600, past its end
    // of 1500, and closes; row three loops there and stands at about 100, red again. Row four
    // starts at 1100 and shows blue at 2400; 700 ms later it has wrapped to about 1200, green,
    // which proves that a loop returns to the segment's start and not to 0, where red would show.
    struct Row {
        int loop, start, end;
        uint32_t first_ms;
        Colour first;
        uint32_t then_ms;
        Colour then;  // kOther: the movie has closed (fetch gives 0)
    } rows[] = {
        {0, 1000, -1, 100, kGreen, 1500, kBlue},
        {0, 0, 1500, 1200, kGreen, 400, kOther},
        {1, 0, 1500, 1200, kGreen, 400, kRed},
        {1, 1100, -1, 1300, kBlue, 700, kGreen},
        {1, 0, -1, 2500, kBlue, 600, kRed},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << "loop " << r.loop << " start " << r.start << " end " << r.end);
        Call(kTexturePlay, {S("rgb.mpg"), I(r.loop), I(r.start), I(r.end)});
        ASSERT_TRUE(errors.empty()) << Error();
        EXPECT_STREQ(Name(After(r.first_ms)), Name(r.first));
        EXPECT_STREQ(Name(After(r.then_ms)), Name(r.then));
        // kOther alone does not prove a close, so the player is checked too.
        if (r.then == kOther) EXPECT_EQ(MovieState.player, 0u);
        Call(kTextureStop, {});
    }
}

TEST_F(MovieTextureTest, TheNextVolumeServesOneStart) {
    SKIP_WITHOUT_CLIPS();
    Call(kTextureVol, {I(300)});
    EXPECT_EQ(MovieState.ds_next_volume, 300);
    Call(kTexturePlay, {S("rgb.mpg")});
    EXPECT_EQ(MovieState.ds_next_volume, 1000);
    // Zero is a volume like any other: the start uses it up and puts 1000 back.
    Call(kTextureVol, {I(0)});
    Call(kTexturePlay, {S("rgb.avi")});
    EXPECT_EQ(MovieState.ds_next_volume, 1000);
    // A failed start leaves the next volume for the next one.
    Call(kTextureVol, {I(200)});
    Call(kTexturePlay, {S("noise.mpg")});
    EXPECT_EQ(MovieState.ds_next_volume, 200);
}

TEST_F(MovieTextureTest, TheToneReachesTheMixAlsoAfterShutdown) {
    SKIP_WITHOUT_CLIPS();
    for (bool shut : {false, true}) {
        SCOPED_TRACE(shut ? "after ShutdownSound" : "device ready");
        ASSERT_EQ(audio::InitSound(), 0);
        if (shut) audio::ShutdownSound();
        headless::CaptureAudio(true);
        Call(kTexturePlay, {S("rgb.mpg"), I(0)});
        // Two seconds in all, inside the three-second clip, so the tone lasts through the whole
        // capture.
        for (int i = 0; i < 20; ++i) After(100);
        const std::vector<int16_t> mix = headless::TakeCapturedAudio();
        // Switched off before the assertions, as a failing ASSERT leaves the test at once.
        headless::CaptureAudio(false);
        const int channels = platform::SoundOutputFormat().channels;
        const double rate = platform::SoundOutputFormat().samplesPerSec;
        // The size counts the samples of all channels together: with two channels, more than rate
        // samples is over half a second of sound.
        ASSERT_GT(mix.size(), rate);
        EXPECT_GT(testsupport::ToneAmplitude(mix, channels, 440, rate), 1000);
        // The second frequency is the control: noise loud at every pitch would pass the 440 Hz
        // check but fail here.
        EXPECT_LT(testsupport::ToneAmplitude(mix, channels, 1000, rate), 200);
        Call(kTextureStop, {});
        audio::ResetSoundDeviceForTests();
    }
}

TEST_F(MovieTextureTest, AFramePageFreedUnderTheMovieClosesIt) {
    SKIP_WITHOUT_CLIPS();
    uint32_t id = 0;
    Call(kTexturePlay, {S("rgb.mpg")});
    After(100, &id);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(Call(pagetest::kPageRelease, {I(static_cast<int32_t>(id))}), 0);
    // The fetch after the release must notice that its page is gone: it gives 0, and no player is
    // left.
    EXPECT_EQ(Call(kTextureGetPage, {}), 0);
    EXPECT_EQ(MovieState.player, 0u);
    // The game reset frees every page that is not kept.
    Call(kTexturePlay, {S("rgb.mpg")});
    After(100, &id);
    graphics::FreeUnkeptPages();
    EXPECT_EQ(graphics::IsNotPage(id), 1);
    EXPECT_EQ(After(100), kOther);
    EXPECT_EQ(MovieState.player, 0u);
}

// Kept at namespace scope because Release is handed nothing but the owner. It is cleared for each
// clip, before the buffers are lent.
std::vector<void*> g_released;
void Release(void* owner) { g_released.push_back(owner); }

// Frames decoded into lent buffers reach the caller swapped, not copied:
// byte for byte the frames a copying fetch gives at the same times, over a
// seek back too; each lent buffer comes back once at the close, except the
// one the caller holds by then.
TEST_F(MovieTextureTest, LentBuffersGiveTheCopiedFramesAndComeBackAtTheClose) {
    SKIP_WITHOUT_CLIPS();
    for (const char* file : {"rgb.mpg", "rgb.wmv"}) {
        SCOPED_TRACE(file);
        const std::string path = (Clips().dir.path / file).string();
        std::string error;
        // Two players on one file: the first copies its frames out and serves as the reference for
        // the second, which swaps buffers.
        const uint32_t copying = platform::OpenMoviePlayer(path, &error);
        const uint32_t lending = platform::OpenMoviePlayer(path, &error);
        ASSERT_NE(copying, 0u) << error;
        ASSERT_NE(lending, 0u) << error;
        platform::TMovieInfo info;
        ASSERT_TRUE(platform::GetMoviePlayerInfo(lending, &info));
        // Rows are packed without padding, three bytes a pixel; a 64 x 48 clip needs 64 * 3 * 48 =
        // 9216 bytes. The copying fetch is given the same stride.
        const size_t bytes = static_cast<size_t>(info.width) * 3 * info.height;
        // One buffer more than the queue holds: the first is the caller's, the others are lent.
        // Neither the outer nor the inner vectors may be resized from here on, since their
        // addresses are handed out as pixels and owners.
        std::vector<std::vector<uint8_t>> memory(platform::kMovieQueueFrames + 1, std::vector<uint8_t>(bytes));
        std::vector<platform::TMovieFrameBuffer> lent;
        for (size_t i = 1; i < memory.size(); ++i) lent.push_back({memory[i].data(), &memory[i]});
        g_released.clear();
        platform::LendMoviePlayerBuffers(lending, lent, Release);
        platform::TMovieFrameBuffer mine{memory[0].data(), &memory[0]};
        std::vector<uint8_t> copied(bytes);
        int fetched = 0, swapped = 0;
        // Asks both players for the same time. They must agree on whether there is a frame to
        // take, and the bytes are compared only when there is one.
        auto both = [&](int64_t due) {
            SCOPED_TRACE(due);
            const bool took = platform::TakeMoviePlayerFrame(copying, due, copied.data(), info.width * 3);
            const uint8_t* before = mine.pixels;
            const bool exchanged = platform::ExchangeMoviePlayerFrame(lending, due, &mine);
            EXPECT_EQ(took, exchanged);
            if (!exchanged) return;
            ++fetched;
            swapped += mine.pixels != before ? 1 : 0;
            // Pixels and owner must change hands as a pair, or the wrong buffer would be reported
            // at the close.
            EXPECT_EQ(mine.pixels, static_cast<std::vector<uint8_t>*>(mine.owner)->data());
            EXPECT_EQ(std::memcmp(mine.pixels, copied.data(), bytes), 0);
        };
        for (int64_t due : {0, 40, 520, 1000, 1480, 2000, 2900}) both(due);
        // Only the fetches are counted here; that each one also swaps is required after the seek.
        EXPECT_GT(fetched, 4);
        // After a seek every frame is decoded into a lent buffer.
        ASSERT_TRUE(platform::SeekMoviePlayer(copying, 700));
        ASSERT_TRUE(platform::SeekMoviePlayer(lending, 700));
        fetched = swapped = 0;
        for (int64_t due : {700, 740, 1300, 1700, 2500}) both(due);
        EXPECT_EQ(fetched, 5);
        EXPECT_EQ(swapped, 5);
        // Neither the swaps nor the seek may hand a buffer back early.
        EXPECT_TRUE(g_released.empty());
        platform::CloseMoviePlayer(lending);
        platform::CloseMoviePlayer(copying);
        // After the swaps the caller may hold any of the buffers, so the one left out is found by
        // mine.owner and not by index. Both lists are sorted because the order of return does not
        // matter; a buffer released twice would still make them differ.
        std::vector<void*> want;
        for (auto& m : memory)
            if (&m != mine.owner) want.push_back(&m);
        std::sort(g_released.begin(), g_released.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(g_released, want);
    }
}

TEST_F(MovieTextureTest, LooseFilesOnlyAndTheMovieFolder) {
    SKIP_WITHOUT_CLIPS();
    // The file on disk is Odd.avi: case does not count in the lookup.
    Call(kTexturePlay, {S("ODD.AVI")});
    EXPECT_TRUE(errors.empty()) << Error();
    EXPECT_NE(MovieState.player, 0u);
    Call(kTexturePlay, {S("none.mpg")});
    const std::string missing = "movie_texture_play : \x83\x80\x81\x5b\x83\x72\x81\x5b\x83\x74\x83\x40\x83\x43\x83\x8b"
                                "[none.mpg]\x82\xaa\x91\xb6\x8d\xdd\x82\xb5\x82\xdc\x82\xb9\x82\xf1";
    EXPECT_EQ(Error(), missing);
    // The old movie played on: a missing file closes nothing.
    EXPECT_NE(MovieState.player, 0u);
}

TEST_F(MovieTextureTest, FilesThatAreNoMovieLeaveNone) {
    SKIP_WITHOUT_CLIPS();
    const std::string cannot = "\x83\x80\x81\x5b\x83\x72\x81\x5b\x83\x74\x83\x40\x83\x43\x83\x8b"
                               "[%s]\x82\xf0\x8d\xc4\x90\xb6\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1";
    for (const char* file : {"noise.mpg", "huge.y4m"}) {
        SCOPED_TRACE(file);
        // A good movie is started first to show that an unplayable file closes it, unlike a
        // missing one, which leaves the old movie playing.
        Call(kTexturePlay, {S("rgb.mpg")});
        Call(kTexturePlay, {S(file)});
        std::string want = "movie_texture_play : " + cannot;
        want.replace(want.find("%s"), 2, file);
        EXPECT_EQ(Error(), want);
        EXPECT_EQ(MovieState.player, 0u);
        EXPECT_EQ(MovieState.frame_page, nullptr);
        EXPECT_EQ(platform::CountMoviePlayers(), 0);
        EXPECT_EQ(Call(kTextureGetPage, {}), 0);
    }
    // A file cut short plays what it holds, or nothing; either way nothing
    // breaks and stop leaves nothing.
    Call(kTexturePlay, {S("cut.mpg")});
    for (int i = 0; i < 5; ++i) After(300);
    Call(kTextureStop, {});
    EXPECT_EQ(platform::CountMoviePlayers(), 0);
}

}  // namespace
