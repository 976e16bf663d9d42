// Window movies through the script commands, headless on the fake clock:
// the colour clips in a child area over a grey front page, read back from
// the window; the mapping through the view, hiding, the tracker timer, the
// state and the wait under each engine, files in a row, the wait's keys and
// clicks, the next volume, the sound, and the crash guard in the registry;
// starts left out under a skip and a script's wait jumped by it, movies in
// archives passed over, the paint kept off the movie's rectangle, and the
// focus-loss flag from a start to movie_stop.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "audio/audio_channels.h"
#include "audio/movie.h"
#include "audio/sound_device.h"
#include "audio/stream.h"
#include "engine/config/registry.h"
#include "engine/config/regstore.h"
#include "engine/config/settings.h"
#include "engine/files/archive.h"
#include "engine/files/ffopen.h"
#include "engine/vm/builtin.h"
#include "engine/vm/command_index.h"
#include "engine/vm/engine_commands.h"
#include "engine/vm/interpreter.h"
#include "engine/vm/object.h"
#include "engine/vm/run_hooks.h"
#include "engine/vm/run_modes.h"
#include "engine/vm/thread.h"
#include "engine/vm/vm_clock.h"
#include "graphics/pages/pixels.h"
#include "graphics/screen/present.h"
#include "platform/headless.h"
#include "platform/movie.h"
#include "platform/movie_area.h"
#include "platform/paint.h"
#include "platform/pathmap.h"
#include "platform/sound.h"
#include "tests/audio/movie_clips.h"
#include "tests/graphics/page_command_fixture.h"
#include "tests/support/goertzel.h"
#include "tests/support/missing_tool.h"
#include "tools/arcpack/arcpack.h"
#include "tools/kvoasm/kvoasm.h"

namespace {

namespace headless = platform::headless;
using audio::MovieState;
using namespace movieclips;

constexpr uint32_t kPlay = 0xa79731a2, kLoopPlay = 0xd14a4d9c, kSegmentPlay = 0x18423eaa, kStop = 0x221c2cc2,
                   kStat = 0xd6c3bbac, kVol = 0xe3605cfa, kWait = 0xf63cb36c, kTexturePlay = 0x6f5689e4,
                   kTextureStop = 0xeadd9484;
constexpr int32_t kGrey = 0x00808080;
constexpr const char* kFlag = "AbnormalMovieTerminateFlg";

std::set<int> g_down;
std::vector<int> g_taken;

class MovieWindowTest : public pagetest::PageCommandTest {
public:
    platform::HWND main = nullptr;
    graphics::TPage* front = nullptr;
    testsupport::TempDir registry;

    void SetUp() override {
        PageCommandTest::SetUp();
        if (!testsupport::HaveProgram("ffmpeg")) SORVEK_SKIP_MISSING() << "ffmpeg not installed";
        ASSERT_TRUE(Clips().ok) << "ffmpeg could not make the clips";
        Definitions("CLIENT_WIDTH 640\nCLIENT_HEIGHT 480\n");
        engine::SetRegistryFolder(registry.path.string());
        engine::SetArchiveBaseDirOnDisk(Clips().dir.path.string());
        main = MakeMainWindow(640, 480);
        front = graphics::CreatePage24(640, 480, 1);
        graphics::GrpFillRect(front, graphics::TRect{0, 0, 640, 480}, kGrey);
        graphics::SetFrontPage(front);
        audio::ResetMoviesForTests();
        audio::ResetSoundDeviceForTests();
        // stop_sound's reset runs the stream worker's passes here, on the
        // fake clock's own thread.
        audio::ResetStreamsForTests();
        audio::SetStreamWorkerThreaded(false);
        audio::RegisterMovieCommands();
        platform::SetMovieFrameWaitForTests(true);
        g_down.clear();
        g_taken.clear();
        engine::EngineCommandHooks.is_input_down = [](int input) { return g_down.count(input) ? 1 : 0; };
        engine::RunHooks.take_input_trigger = [](int input) -> uint32_t {
            g_taken.push_back(input);
            return 0;
        };
        Method(1);
    }
    void TearDown() override {
        audio::ResetMoviesForTests();
        platform::SetMovieFrameWaitForTests(false);
        EXPECT_EQ(platform::CountMoviePlayers(), 0);
        EXPECT_EQ(platform::CountMovieAreas(), 0);
        audio::ResetSoundDeviceForTests();
        audio::ResetStreamsForTests();
        audio::SetStreamWorkerThreaded(true);
        audio::ResetAudioChannelsForTests();
        engine::ResetEngineCommandHooks();
        engine::ResetRunHooks();
        engine::SetRegistryFolder("");
        graphics::SetKeepFullScreenOnFocusLoss(0);
        PageCommandTest::TearDown();
    }

    static void Method(int m) {
        engine::WriteRegInt(engine::GetRegGlobalKey(), engine::GetRegLocalKey(), "MoviePlayMethod", m);
    }
    static std::string Flag() {
        char text[16];
        engine::ReadRegString(engine::GetRegGlobalKey(), engine::GetRegLocalKey(), kFlag, "none", text, sizeof text);
        return text;
    }
    // The window as it shows after `ms` more: messages taken, painted.
    Colour At(int x, int y, uint32_t ms = 0) {
        if (ms) headless::AdvanceTime(ms);
        platform::InvalidateRect(main, nullptr, false);
        Drain();
        const auto shown = headless::PresentedFrame(main);
        if (!shown) return kOther;
        const uint8_t* p = &shown->pixels[static_cast<size_t>(y) * shown->stride + x * 3];
        const int32_t rgb = p[2] | p[1] << 8 | p[0] << 16;
        return rgb == kGrey ? kBlack : Classify(rgb);  // kBlack here: the front page shows
    }
    // movie_wait once: 1 while it goes on (nothing pushed), else 0.
    int Wait(std::vector<engine::TScriptValue> args) {
        for (auto it = args.rbegin(); it != args.rend(); ++it) engine::PushValue(*it);
        const int again = engine::FindBuiltin(kWait)->handler(static_cast<int32_t>(args.size()), 0);
        if (!again) engine::PopValue();
        for (size_t i = 0; i < args.size(); ++i) engine::PopValue();
        return again;
    }
};

#define SKIP_WITHOUT_CLIPS() \
    if (IsSkipped()) return

const char* Shown(Colour c) { return c == kBlack ? "front page" : Name(c); }

TEST_F(MovieWindowTest, TheFrameFillsTheMappedRectangle) {
    SKIP_WITHOUT_CLIPS();
    struct Row {
        int method;
        double scale;
        int origin;
        int inside_x, inside_y, outside_x, outside_y;
    } rows[] = {
        // page (100, 50, 200 x 150) at scale 1: client (100, 50)-(300, 200)
        {1, 1.0, 0, 110, 60, 90, 60},
        {2, 1.0, 0, 290, 190, 310, 190},
        // at scale 1.5, origin 10: client (160, 85)-(460, 310)
        {1, 1.5, 10, 450, 300, 110, 60},
        {2, 1.5, 10, 165, 90, 155, 90},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << "method " << r.method << " scale " << r.scale);
        Method(r.method);
        if (r.scale != 1.0) {
            graphics::SetDisplayScale(static_cast<int>(640 * r.scale), static_cast<int>(480 * r.scale), r.scale,
                                      r.scale);
            graphics::SetDisplayOrigin(r.origin, r.origin);
        }
        Call(kPlay, {S("rgb.mpg"), I(0), I(100), I(50), I(200), I(150)});
        ASSERT_TRUE(errors.empty()) << Error();
        EXPECT_STREQ(Shown(At(r.inside_x, r.inside_y, 500)), "red");
        EXPECT_STREQ(Shown(At(r.outside_x, r.outside_y)), "front page");
        EXPECT_STREQ(Shown(At(r.inside_x, r.inside_y, 1000)), "green");
        Call(kStop, {});
        EXPECT_STREQ(Shown(At(r.inside_x, r.inside_y)), "front page");
        graphics::SetDisplayScale(640, 480, 1.0, 1.0);
    }
}

TEST_F(MovieWindowTest, HiddenWhileASystemScreenShowsAndTrackedByTheTimer) {
    SKIP_WITHOUT_CLIPS();
    Call(kPlay, {S("rgb.mpg"), I(0), I(100), I(50), I(200), I(150)});
    EXPECT_STREQ(Shown(At(200, 100, 500)), "red");
    audio::HideMovie();
    EXPECT_STREQ(Shown(At(200, 100)), "front page");
    // A parked movie is not placed by the timer, nor by a display change.
    audio::PlaceMovieWindow();
    EXPECT_STREQ(Shown(At(200, 100, 600)), "front page");
    audio::ShowMovie();
    EXPECT_STREQ(Shown(At(200, 100)), "green");
    // The view moves: the movie follows at the tracker's next tick.
    graphics::SetDisplayOrigin(300, 0);
    EXPECT_STREQ(Shown(At(110, 60)), "green") << "not before the timer";
    EXPECT_STREQ(Shown(At(110, 60, 500)), "front page");
    EXPECT_STREQ(Shown(At(410, 60)), "green");
    // The timer never claims its message.
    EXPECT_EQ(audio::OnMovieTimer(main, platform::WM_TIMER, audio::kMovieTimerId, 0), 0);
    Call(kStop, {});
    EXPECT_EQ(engine::RemoveMessageHandler(audio::OnMovieTimer), 1) << "the tracker went with the movie";
}

TEST_F(MovieWindowTest, StatAndWaitUnderEachEngine) {
    SKIP_WITHOUT_CLIPS();
    struct Check {
        uint32_t after_ms;
        int stat;
        Colour shown;  // kBlack: the front page
    };
    struct Row {
        int method;
        uint32_t command;
        std::vector<Check> checks;
    } rows[] = {
        {1, kPlay, {{500, 1, kRed}, {1000, 1, kGreen}, {2000, 0, kBlue}}},
        // Loop plays past the end, again from red.
        {1, kLoopPlay, {{500, 1, kRed}, {1000, 1, kGreen}, {2000, 1, kRed}}},
        // Segment 1000-2000: green, then stopped there with its last frame.
        {1, kSegmentPlay, {{500, 1, kGreen}, {1000, 0, kGreen}, {2000, 0, kGreen}}},
        {2, kPlay, {{500, 1, kRed}, {1000, 1, kGreen}, {2000, 0, kBlue}}},
        {2, kLoopPlay, {{500, 0, kBlack}}},
        {2, kSegmentPlay, {{500, 0, kBlack}}},
        {0, kPlay, {{500, 0, kBlack}}},
        {0, kLoopPlay, {{500, 0, kBlack}}},
        {0, kSegmentPlay, {{500, 0, kBlack}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << "method " << r.method << " command " << std::hex << r.command);
        Method(r.method);
        if (r.command == kSegmentPlay)
            Call(r.command, {S("rgb.mpg"), I(1000), I(2000), I(0), I(100), I(50), I(200), I(150)});
        else
            Call(r.command, {S("rgb.mpg"), I(0), I(100), I(50), I(200), I(150)});
        ASSERT_TRUE(errors.empty()) << Error();
        for (const Check& c : r.checks) {
            SCOPED_TRACE(c.after_ms);
            EXPECT_STREQ(Shown(At(200, 100, c.after_ms)), Shown(c.shown));
            EXPECT_EQ(Call(kStat, {}), c.stat);
            EXPECT_EQ(Wait({I(1)}), c.stat);
        }
        Call(kStop, {});
        EXPECT_EQ(Call(kStat, {}), 0);
        EXPECT_EQ(MovieState.window_player, 0u);
    }
}

TEST_F(MovieWindowTest, TwoFilesInARowUnderTheFirstEngine) {
    SKIP_WITHOUT_CLIPS();
    Call(kPlay, {S("rgb.mpg"), I(0), I(100), I(50), I(200), I(150)});
    EXPECT_STREQ(Shown(At(200, 100, 1500)), "green");
    // Another file opens anew at its own rectangle, from its start.
    Call(kPlay, {S("rgb.avi"), I(0), I(300), I(250), I(100), I(100)});
    EXPECT_STREQ(Shown(At(350, 300, 500)), "red");
    EXPECT_STREQ(Shown(At(200, 100)), "front page");
    EXPECT_EQ(MovieState.window_file.substr(MovieState.window_file.size() - 7), "rgb.avi");
    // The same file (in another case) plays on where it stands, at the old
    // rectangle; once at its end it starts again.
    Call(kPlay, {S("RGB.AVI"), I(0), I(0), I(0), I(50), I(50)});
    EXPECT_STREQ(Shown(At(350, 300, 500)), "green") << "went on from 0.5 s";
    EXPECT_EQ(Call(kStat, {}), 1);
    EXPECT_STREQ(Shown(At(350, 300, 3000)), "blue");
    EXPECT_EQ(Call(kStat, {}), 0);
    Call(kPlay, {S("rgb.avi")});
    EXPECT_STREQ(Shown(At(350, 300, 500)), "red");
    // A segment of another file opens it anew too.
    Call(kSegmentPlay, {S("rgb.mpg"), I(2000), I(2500), I(0), I(100), I(50), I(200), I(150)});
    EXPECT_STREQ(Shown(At(200, 100, 200)), "blue");
    EXPECT_STREQ(Shown(At(350, 300)), "front page");
}

TEST_F(MovieWindowTest, TheWaitEndsOnEscOnlyAsTheModeSays) {
    SKIP_WITHOUT_CLIPS();
    struct Row {
        int release;
        std::set<int> held;
        int ends;
    } rows[] = {
        {1, {27}, 0}, {1, {8}, 0}, {1, {27, 8}, 1}, {0, {27}, 1}, {0, {8}, 0}, {0, {}, 0},
    };
    Call(kLoopPlay, {S("rgb.mpg"), I(0)});
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << "release " << r.release << " held " << r.held.size());
        engine::SetReleaseMode(r.release ? 2 : 0);  // 2: a current archive mounted, release
        g_down = r.held;
        g_taken.clear();
        EXPECT_EQ(Wait({}), r.ends ? 0 : 1);
        if (r.ends) {
            EXPECT_EQ(g_taken, (std::vector<int>{33, 34}));
            EXPECT_EQ(engine::CurrentFrame()->wake_time, 0u);
        } else {
            EXPECT_NE(engine::CurrentFrame()->wake_time, 0u) << "wakes in 10 ms";
        }
    }
    EXPECT_EQ(Call(kStat, {}), 1) << "the wait's end leaves the movie playing";
}

TEST_F(MovieWindowTest, AClickEndsTheWaitOnlyWhenAsked) {
    SKIP_WITHOUT_CLIPS();
    Call(kLoopPlay, {S("rgb.mpg"), I(0)});
    engine::TScriptThread* t = engine::CurrentThread();
    for (int click_ends : {0, 1}) {
        SCOPED_TRACE(click_ends);
        t->decide_flag = 1234;
        t->skip_flag = 0;
        EXPECT_EQ(Wait({I(click_ends)}), click_ends ? 0 : 1);
        EXPECT_EQ(t->decide_flag, click_ends ? 0u : 1234u);
    }
    t->cancel_flag = 99;
    EXPECT_EQ(Wait({}), 0) << "click_ends is 1 by default";
    EXPECT_EQ(t->cancel_flag, 0u);
}

TEST_F(MovieWindowTest, TheVolumeServesTheNextStartOnly) {
    SKIP_WITHOUT_CLIPS();
    for (int method : {1, 2}) {
        SCOPED_TRACE(method);
        Method(method);
        Call(kVol, {I(300)});
        EXPECT_EQ(MovieState.mci_next_volume, 300);
        EXPECT_EQ(MovieState.ds_next_volume, 300);
        Call(kPlay, {S("rgb.mpg"), I(0)});
        EXPECT_EQ(method == 1 ? MovieState.mci_next_volume : MovieState.ds_next_volume, 1000);
        EXPECT_EQ(method == 1 ? MovieState.ds_next_volume : MovieState.mci_next_volume, 300) << "the other's stays";
        Call(kStop, {});
        audio::SetMovieVolume(1000);
    }
}

TEST_F(MovieWindowTest, StopSoundEndsTheStreamsNotTheMoviesTone) {
    SKIP_WITHOUT_CLIPS();
    for (int method : {1, 2}) {
        SCOPED_TRACE(method);
        Method(method);
        ASSERT_EQ(audio::InitSound(), 0);
        Call(kPlay, {S("rgb.mpg"), I(1)});
        EXPECT_FALSE(audio::IsSoundReady()) << "the streams gave the device up";
        headless::CaptureAudio(true);
        for (int i = 0; i < 15; ++i) At(200, 100, 100);
        const std::vector<int16_t> mix = headless::TakeCapturedAudio();
        headless::CaptureAudio(false);
        const int channels = platform::SoundOutputFormat().channels;
        const double rate = platform::SoundOutputFormat().samplesPerSec;
        ASSERT_GT(mix.size(), rate);
        EXPECT_GT(testsupport::ToneAmplitude(mix, channels, 440, rate), 1000);
        Call(kStop, {});
        audio::ResetSoundDeviceForTests();
    }
}

TEST_F(MovieWindowTest, AWindowMovieAndAPageMovieSoundTogetherUnderTheFirstEngine) {
    SKIP_WITHOUT_CLIPS();
    ASSERT_EQ(audio::InitSound(), 0);
    Call(kPlay, {S("rgb.mpg"), I(0)});
    Call(kTexturePlay, {S("rgb.avi")});
    EXPECT_NE(MovieState.player, 0u);
    EXPECT_NE(MovieState.window_player, 0u);
    const int channels = platform::SoundOutputFormat().channels;
    const double rate = platform::SoundOutputFormat().samplesPerSec;
    // Two tones of one frequency in step add up: more than one alone gives.
    // The decode threads run in real time beside the headless clock: each
    // step gives them a moment, and a second look covers a slow start.
    double amplitude = 0;
    for (int look = 0; look < 2 && amplitude <= 1000; ++look) {
        headless::CaptureAudio(true);
        for (int i = 0; i < 10; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            At(200, 100, 100);
        }
        const std::vector<int16_t> mix = headless::TakeCapturedAudio();
        headless::CaptureAudio(false);
        amplitude = testsupport::ToneAmplitude(mix, channels, 440, rate);
    }
    EXPECT_GT(amplitude, 1000);
    // Under the second engine a window movie takes the one player over.
    Method(2);
    Call(kPlay, {S("rgb.mpg"), I(0)});
    EXPECT_EQ(MovieState.player, 0u);
    EXPECT_NE(MovieState.window_player, 0u);
    Call(kTexturePlay, {S("rgb.avi")});
    EXPECT_EQ(MovieState.window_player, 0u);
    EXPECT_NE(MovieState.player, 0u);
}

TEST_F(MovieWindowTest, TheCrashGuardInTheRegistry) {
    SKIP_WITHOUT_CLIPS();
    Call(kPlay, {S("rgb.mpg"), I(0)});
    EXPECT_EQ(Flag(), "0");
    // Missing files and the "none" engine pass the guard too.
    Call(kPlay, {S("none.mpg")});
    EXPECT_EQ(Flag(), "0");
    Call(kStop, {});
    // A start that dies between the two writes leaves "1" on disk ...
    fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        audio::SetMovieStartProbeForTests([] { _exit(3); });
        Call(kPlay, {S("rgb.mpg"), I(0)});
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_EQ(Flag(), "1");
    // ... so every window movie start does nothing,
    Call(kPlay, {S("rgb.mpg"), I(0)});
    EXPECT_EQ(MovieState.window_player, 0u);
    // and the next run's first GetMoviePlayMethod steps the engine (1 -> 2
    // with MOVIEMETHOD on) and clears the flag.
    engine::ResetSettingsCaches();
    EXPECT_EQ(engine::GetMoviePlayMethod(), 2);
    EXPECT_EQ(Flag(), "0");
    Call(kPlay, {S("rgb.mpg"), I(0)});
    EXPECT_EQ(MovieState.window_engine, 2);
}

TEST_F(MovieWindowTest, FilesThatCannotPlayLeaveNoMovieButTheTracker) {
    SKIP_WITHOUT_CLIPS();
    const std::string cannot = "movie_play : \x83\x80\x81\x5b\x83\x72\x81\x5b\x83\x74\x83\x40\x83\x43\x83\x8b"
                               "[noise.mpg]\x82\xf0\x8d\xc4\x90\xb6\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1";
    const std::string missing = "movie_play : \x83\x80\x81\x5b\x83\x72\x81\x5b\x83\x74\x83\x40\x83\x43\x83\x8b"
                                "[none.mpg]\x82\xaa\x91\xb6\x8d\xdd\x82\xb5\x82\xdc\x82\xb9\x82\xf1";
    for (uint32_t command : {kPlay, kLoopPlay, kSegmentPlay}) {
        SCOPED_TRACE(command);
        const bool segment = command == kSegmentPlay;
        Call(command, segment ? std::vector<engine::TScriptValue>{S("noise.mpg"), I(0), I(100), I(0)}
                              : std::vector<engine::TScriptValue>{S("noise.mpg"), I(0)});
        EXPECT_EQ(Error(), cannot);
        EXPECT_EQ(Call(kStat, {}), 0);
        EXPECT_EQ(platform::CountMoviePlayers(), 0);
        EXPECT_TRUE(MovieState.timer_set);
        Call(command, segment ? std::vector<engine::TScriptValue>{S("none.mpg"), I(0), I(100), I(0)}
                              : std::vector<engine::TScriptValue>{S("none.mpg"), I(0)});
        EXPECT_EQ(Error(), missing);
        Call(kStop, {});
    }
}

// --- Starts under a skip, movies in archives, the paint's hole, the flag --

// The window starts take the movie's rectangle and device; a page movie
// does neither. Each row starts rgb.avi first, then the command on rgb.mpg
// with the mode and handler of the row: a start that is left out keeps the
// first movie, the device and the focus flag, and never looks the file up.
TEST_F(MovieWindowTest, StartsUnderASkipWithADecideHandlerAreLeftOut) {
    SKIP_WITHOUT_CLIPS();
    enum Mode { kNone, kSkipAll, kReadSkipUnread, kSkipAllSuppressed };
    struct Row {
        const char* name;
        uint32_t command;
        bool handler;
        Mode mode;
        bool starts;
    } rows[] = {
        {"play, handler, skip all", kPlay, true, kSkipAll, false},
        {"loop, handler, skip all", kLoopPlay, true, kSkipAll, false},
        {"segment takes no notice", kSegmentPlay, true, kSkipAll, true},
        {"page movie, handler, skip all", kTexturePlay, true, kSkipAll, false},
        {"play, no handler, skip all", kPlay, false, kSkipAll, true},
        {"page movie, no handler, skip all", kTexturePlay, false, kSkipAll, true},
        {"play, handler, no skip", kPlay, true, kNone, true},
        {"play, handler, read-skip on an unread line", kPlay, true, kReadSkipUnread, true},
        {"page movie, handler, read-skip on an unread line", kTexturePlay, true, kReadSkipUnread, true},
        {"play, handler, skip all suppressed", kPlay, true, kSkipAllSuppressed, true},
    };
    static const uint8_t code[8] = {};
    auto args = [](uint32_t command, const char* file) {
        if (command == kSegmentPlay) return std::vector<engine::TScriptValue>{S(file), I(0), I(3000)};
        return std::vector<engine::TScriptValue>{S(file)};
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const bool page = r.command == kTexturePlay;
        Call(page ? kTexturePlay : kPlay, {S("rgb.avi"), I(0)});
        ASSERT_TRUE(errors.empty()) << Error();
        const uint32_t first_page_player = MovieState.player;
        ASSERT_EQ(audio::InitSound(), 0);
        graphics::SetKeepFullScreenOnFocusLoss(0);
        for (const char* file : {"rgb.mpg", "none.mpg"}) {
            SCOPED_TRACE(file);
            engine::CurrentFrame()->decide_handler = r.handler ? code + 4 : nullptr;
            engine::RunModeFlags = {};
            engine::RunModeFlags.skip_all = r.mode == kSkipAll || r.mode == kSkipAllSuppressed;
            engine::RunModeFlags.skip_suppress = r.mode == kSkipAllSuppressed;
            engine::RunModeFlags.read_skip = r.mode == kReadSkipUnread;
            Call(r.command, args(r.command, file));
            const bool found = std::string(file) == "rgb.mpg";
            EXPECT_EQ(errors.size(), r.starts && !found ? 1u : 0u) << "the lookup ran";
            if (r.mode == kReadSkipUnread) {
                EXPECT_EQ(engine::RunModeFlags.read_skip, 0) << "stopped at the unread line";
            }
            if (!found) continue;
            if (page) {
                EXPECT_EQ(MovieState.player != first_page_player, r.starts);
                EXPECT_NE(MovieState.player, 0u) << "a left-out start closes nothing";
                EXPECT_TRUE(audio::IsSoundReady());
                EXPECT_EQ(graphics::GetKeepFullScreenOnFocusLoss(), 0);
            } else {
                const std::string& now = MovieState.window_file;
                EXPECT_EQ(now.substr(now.size() - 7), r.starts ? "rgb.mpg" : "rgb.avi");
                EXPECT_EQ(Call(kStat, {}), 1);
                EXPECT_EQ(audio::IsSoundReady(), !r.starts) << "stop_sound gave the device up";
                EXPECT_EQ(graphics::GetKeepFullScreenOnFocusLoss(), r.starts ? 1 : 0);
            }
            EXPECT_EQ(Flag(), "0");
        }
        engine::CurrentFrame()->decide_handler = nullptr;
        engine::RunModeFlags = {};
        Call(kStop, {});
        audio::ResetSoundDeviceForTests();
    }
}

// The loose files under the game folder and its movie folder are the only
// places looked in: a movie that the named-file layer finds in an archive
// or in a mounted folder is missing to every movie command.
TEST_F(MovieWindowTest, MoviesInsideArchivesArePassedOver) {
    SKIP_WITHOUT_CLIPS();
    engine::SetArchiveBaseDirOnDisk(dir.path.string());
    const std::vector<uint8_t> clip = testsupport::ReadFileBytes(Clips().dir / "rgb.mpg");
    std::string why;
    const std::vector<uint8_t> arc = arcpack::PackArchive(3, {{"packed.mpg", clip}}, &why);
    ASSERT_FALSE(arc.empty()) << why;
    testsupport::WriteFileBytes(dir / "data.arc", arc);
    fs::create_directories(dir / "extra");
    testsupport::WriteFileBytes(dir / "extra" / "mounted.mpg", clip);
    platform::ForgetFolderCache();
    ASSERT_EQ(engine::MountArchive("data", 0), 2);
    ASSERT_EQ(engine::MountArchive("extra", 0), 0);
    for (const char* name : {"packed.mpg", "mounted.mpg"}) {
        SCOPED_TRACE(name);
        engine::TNamedFileLocation where;
        ASSERT_TRUE(engine::FindNamedFileLocation(name, where)) << "the named-file layer has it";
        for (uint32_t command : {kPlay, kLoopPlay, kSegmentPlay, kTexturePlay}) {
            SCOPED_TRACE(command);
            const bool segment = command == kSegmentPlay;
            Call(command, segment ? std::vector<engine::TScriptValue>{S(name), I(0), I(1000), I(0)}
                                  : std::vector<engine::TScriptValue>{S(name), I(0)});
            const std::string head = command == kTexturePlay ? "movie_texture_play : " : "movie_play : ";
            EXPECT_EQ(Error(), head + "\x83\x80\x81\x5b\x83\x72\x81\x5b\x83\x74\x83\x40\x83\x43\x83\x8b[" + name +
                                   "]\x82\xaa\x91\xb6\x8d\xdd\x82\xb5\x82\xdc\x82\xb9\x82\xf1");
            EXPECT_EQ(platform::CountMoviePlayers(), 0);
            EXPECT_EQ(Call(kStat, {}), 0);
        }
    }
    // The same bytes as a loose file in the movie folder play.
    fs::create_directories(dir / "movie");
    testsupport::WriteFileBytes(dir / "movie" / "packed.mpg", clip);
    platform::ForgetFolderCache();
    Call(kPlay, {S("packed.mpg"), I(0)});
    EXPECT_TRUE(errors.empty()) << Error();
    EXPECT_EQ(Call(kStat, {}), 1);
    Call(kStop, {});
}

// The paint leaves exactly the mapped rectangle of a window movie alone, as
// long as the movie's area is there and not parked. An update region inside
// it is taken away whole; one a pixel wider on any side is not.
TEST_F(MovieWindowTest, ThePaintLeavesTheMoviesRectangleAlone) {
    SKIP_WITHOUT_CLIPS();
    static int reveal;
    graphics::SetMenuRevealOffsetSource([] { return reveal; });
    enum State { kPlaying, kEnded, kHidden, kShownAgain, kStopped, kPageMovie, kUnplayable };
    struct Row {
        const char* name;
        int method;
        double scale;
        int origin, menu_reveal;
        int x, y, w, h;
        State state;
        platform::RECT client;  // empty: nothing is kept out of the paint
    } rows[] = {
        {"first engine", 1, 1.0, 0, 0, 100, 50, 200, 150, kPlaying, {100, 50, 300, 200}},
        {"second engine", 2, 1.0, 0, 0, 100, 50, 200, 150, kPlaying, {100, 50, 300, 200}},
        // right := the mapped x + w, not the mapped x plus the scaled width
        // (161 + 301 would be 462).
        {"scaled, odd corners", 1, 1.5, 10, 0, 101, 51, 201, 151, kPlaying, {161, 86, 463, 313}},
        {"menu band revealed", 2, 1.0, 0, 20, 100, 50, 200, 150, kPlaying, {100, 30, 300, 180}},
        {"first engine after the end", 1, 1.0, 0, 0, 100, 50, 200, 150, kEnded, {100, 50, 300, 200}},
        {"second engine after the end", 2, 1.0, 0, 0, 100, 50, 200, 150, kEnded, {100, 50, 300, 200}},
        {"hidden", 1, 1.0, 0, 0, 100, 50, 200, 150, kHidden, {}},
        {"shown again", 2, 1.0, 0, 0, 100, 50, 200, 150, kShownAgain, {100, 50, 300, 200}},
        {"stopped", 1, 1.0, 0, 0, 100, 50, 200, 150, kStopped, {}},
        {"a page movie has no rectangle", 1, 1.0, 0, 0, 100, 50, 200, 150, kPageMovie, {}},
        {"no engine", 0, 1.0, 0, 0, 100, 50, 200, 150, kPlaying, {}},
        {"a file that cannot play", 1, 1.0, 0, 0, 100, 50, 200, 150, kUnplayable, {}},
    };
    auto pending = [&](const platform::RECT& update) {
        platform::ValidateRect(main, nullptr);
        platform::InvalidateRect(main, &update, false);
        audio::ValidateMovieRect();
        platform::RECT left{};
        return platform::GetUpdateRect(main, &left);
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Method(r.method);
        reveal = r.menu_reveal;
        graphics::SetDisplayScale(static_cast<int>(640 * r.scale), static_cast<int>(480 * r.scale), r.scale, r.scale);
        graphics::SetDisplayOrigin(r.origin, r.origin);
        const char* file = r.state == kUnplayable ? "noise.mpg" : "rgb.mpg";
        if (r.state == kPageMovie)
            Call(kTexturePlay, {S(file)});
        else
            Call(kPlay, {S(file), I(0), I(r.x), I(r.y), I(r.w), I(r.h)});
        headless::AdvanceTime(r.state == kEnded ? 3500 : 300);
        Drain();
        if (r.state == kEnded) {
            EXPECT_EQ(Call(kStat, {}), 0);
        }
        if (r.state == kHidden || r.state == kShownAgain) audio::HideMovie();
        if (r.state == kShownAgain) audio::ShowMovie();
        if (r.state == kStopped) Call(kStop, {});
        const platform::RECT c = r.client.right > r.client.left ? r.client : platform::RECT{100, 50, 300, 200};
        const bool keeps = r.client.right > r.client.left;
        EXPECT_EQ(pending(c), !keeps) << "the whole rectangle";
        EXPECT_EQ(pending({c.left + 1, c.top + 1, c.right - 1, c.bottom - 1}), !keeps) << "a part inside";
        EXPECT_TRUE(pending({c.left - 1, c.top, c.right, c.bottom}));
        EXPECT_TRUE(pending({c.left, c.top - 1, c.right, c.bottom}));
        EXPECT_TRUE(pending({c.left, c.top, c.right + 1, c.bottom}));
        EXPECT_TRUE(pending({c.left, c.top, c.right, c.bottom + 1}));
        Call(kStop, {});
        Call(kTextureStop, {});
        graphics::SetDisplayScale(640, 480, 1.0, 1.0);
        graphics::SetDisplayOrigin(0, 0);
    }
    reveal = 0;
    graphics::SetMenuRevealOffsetSource(nullptr);
}

// The main window's own paint asks first: a front page that changed under
// the movie is not painted over it, and is painted around it.
TEST_F(MovieWindowTest, TheFrontPageIsNotPaintedOverThePlayingMovie) {
    SKIP_WITHOUT_CLIPS();
    Call(kPlay, {S("rgb.mpg"), I(0), I(100), I(50), I(200), I(150)});
    At(200, 100, 300);
    graphics::GrpFillRect(front, graphics::TRect{0, 0, 640, 480}, 0x00ffffff);
    auto surface = [&](int x, int y) {
        const platform::Surface* s = platform::GetClientSurface(main);
        const uint8_t* p = &s->pixels[static_cast<size_t>(y) * s->stride + x * 3];
        return p[2] | p[1] << 8 | p[0] << 16;
    };
    const platform::RECT inside{120, 60, 280, 190};
    platform::InvalidateRect(main, &inside, false);
    Drain();
    EXPECT_EQ(surface(200, 100), kGrey) << "painted over the movie";
    platform::InvalidateRect(main, nullptr, false);
    Drain();
    EXPECT_EQ(surface(50, 25), 0x00ffffff);
    EXPECT_EQ(surface(400, 300), 0x00ffffff);
    Call(kStop, {});
}

// movie_play and its two siblings keep full screen over a focus loss from
// their start on (whether the file then plays or not); only movie_stop
// gives that up, not the movie's own end nor a close from elsewhere.
TEST_F(MovieWindowTest, TheStartsKeepFullScreenUntilMovieStop) {
    SKIP_WITHOUT_CLIPS();
    struct Row {
        const char* name;
        int method;
        uint32_t command;
        const char* file;
        int keeps;
    } rows[] = {
        {"play", 1, kPlay, "rgb.mpg", 1},
        {"loop", 1, kLoopPlay, "rgb.mpg", 1},
        {"segment", 1, kSegmentPlay, "rgb.mpg", 1},
        {"play, second engine", 2, kPlay, "rgb.mpg", 1},
        {"loop, second engine (plays nothing)", 2, kLoopPlay, "rgb.mpg", 1},
        {"segment, second engine (plays nothing)", 2, kSegmentPlay, "rgb.mpg", 1},
        {"a file that cannot play", 1, kPlay, "noise.mpg", 1},
        {"a missing file", 1, kPlay, "none.mpg", 0},
        {"a page movie", 1, kTexturePlay, "rgb.mpg", 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Method(r.method);
        for (int stop_sound : {0, 1}) {
            SCOPED_TRACE(stop_sound);
            graphics::SetKeepFullScreenOnFocusLoss(0);
            if (r.command == kSegmentPlay)
                Call(r.command, {S(r.file), I(0), I(3000), I(stop_sound)});
            else
                Call(r.command, {S(r.file), I(stop_sound)});
            EXPECT_EQ(graphics::GetKeepFullScreenOnFocusLoss(), r.keeps);
            Call(kStop, {});
            EXPECT_EQ(graphics::GetKeepFullScreenOnFocusLoss(), 0);
        }
    }
    // The crash guard's refusal leaves it as it was.
    Method(1);
    graphics::SetKeepFullScreenOnFocusLoss(0);
    engine::WriteRegStringFlush(engine::GetRegGlobalKey(), engine::GetRegLocalKey(), kFlag, "1");
    Call(kPlay, {S("rgb.mpg"), I(0)});
    EXPECT_EQ(graphics::GetKeepFullScreenOnFocusLoss(), 0);
    engine::WriteRegStringFlush(engine::GetRegGlobalKey(), engine::GetRegLocalKey(), kFlag, "0");
    // Set once, it outlives the movie's end, the page movie's stop and the
    // close of the run loop and the loads; movie_stop clears it, with or
    // without a movie.
    Call(kPlay, {S("rgb.mpg"), I(0)});
    At(200, 100, 3500);
    EXPECT_EQ(Call(kStat, {}), 0);
    EXPECT_EQ(graphics::GetKeepFullScreenOnFocusLoss(), 1) << "after the end";
    Call(kTexturePlay, {S("rgb.avi")});
    Call(kTextureStop, {});
    EXPECT_EQ(graphics::GetKeepFullScreenOnFocusLoss(), 1) << "after movie_texture_stop";
    engine::RunHooks.close_movie();
    EXPECT_EQ(MovieState.window_player, 0u);
    EXPECT_EQ(graphics::GetKeepFullScreenOnFocusLoss(), 1) << "after a close from the run loop";
    Call(kStop, {});
    EXPECT_EQ(graphics::GetKeepFullScreenOnFocusLoss(), 0);
    Call(kStop, {});
    EXPECT_EQ(graphics::GetKeepFullScreenOnFocusLoss(), 0);
}

// A script waits for its movie with a decide handler set, as games do; the
// player turns the skip on half a second in. With the handler the script is
// taken past the wait in the next pass and the movie plays on; without one
// the wait, which asks only for its keys and the thread's flags, sees the
// movie out.
struct Probe {
    int32_t where;
    uint32_t at_ms;
    int playing;
};
std::vector<Probe> g_probes;
uint32_t g_run_start, g_skip_at;

TEST_F(MovieWindowTest, TurningTheSkipOnTakesAWaitingScriptToItsHandler) {
    SKIP_WITHOUT_CLIPS();
    engine::SetArchiveBaseDirOnDisk(dir.path.string());
    fs::copy_file(Clips().dir / "rgb.mpg", dir / "rgb.mpg");
    platform::ForgetFolderCache();
    constexpr uint32_t kProbe = 0x7e5700a0;
    engine::RegisterBuiltin(kProbe, "probe", engine::TBuiltinKind::kOrdinary, [](int32_t, int) {
        g_probes.push_back({engine::ArgInt(1), headless::Now() - g_run_start, audio::IsMoviePlaying()});
        engine::PushInt(0);
        return 0;
    });
    engine::SetVmTimeSource([] { return headless::Now(); });
    engine::RunHooks.pump_messages = [] {
        engine::PumpMessages();
        if (headless::Now() - g_run_start >= g_skip_at) engine::RunModeFlags.skip_all = 1;
        // The loop does not sleep while waits are skipped: time passes per pass.
        if (engine::RunModeFlags.skip_all) headless::AdvanceTime(1);
        if (headless::Now() - g_run_start > 10000) engine::EndAllThreads();
    };
    engine::RunHooks.sleep_ms = [](uint32_t ms) { headless::AdvanceTime(ms); };
    for (bool handler : {true, false}) {
        SCOPED_TRACE(handler ? "decide handler set" : "no handler");
        const std::string source = std::string(".entry main\nmain:\n") + (handler ? "on.decide h\n" : "") +
                                   "push.i 0\npush.s \"rgb.mpg\"\nbuiltin.pop movie_play 2\n"
                                   "push.i 1\nbuiltin.pop movie_wait 1\n"
                                   "push.i 1\nbuiltin.pop 0x7e5700a0 1\nbuiltin.pop movie_stop 0\nret\n"
                                   "h: push.i 2\nbuiltin.pop 0x7e5700a0 1\nbuiltin.pop movie_stop 0\nret\n";
        kvoasm::Options options;
        options.builtin_id = [](std::string_view n) { return engine::FindCommandIdByName(n); };
        const kvoasm::Result assembled = kvoasm::Assemble(source, options);
        ASSERT_TRUE(assembled.ok()) << assembled.error;
        testsupport::WriteFileBytes(dir / "skip.kvo", assembled.bytes);
        engine::FreeAllScriptObjects();
        engine::DestroyThread(thread);
        thread = engine::CreateScriptThread(0);
        engine::SelectThread(thread);
        engine::TScriptObject* object = engine::OpenScriptObject("skip.kvo");
        ASSERT_NE(object, nullptr);
        thread->frames[0].ip = engine::EntryAddress(*object);
        engine::RunModeFlags = {};
        engine::VmClock = {};
        engine::VmState = engine::kVmRunOn;
        g_probes.clear();
        g_run_start = headless::Now();
        g_skip_at = 500;
        EXPECT_EQ(engine::RunInterpreter(), engine::kVmStop);
        thread = engine::CreateScriptThread(0);
        engine::SelectThread(thread);
        ASSERT_EQ(g_probes.size(), 1u);
        if (handler) {
            EXPECT_EQ(g_probes[0].where, 2);
            EXPECT_GE(g_probes[0].at_ms, 500u);
            EXPECT_LE(g_probes[0].at_ms, 520u) << "at the next pass";
            EXPECT_EQ(g_probes[0].playing, 1) << "the jump leaves the movie to the script";
        } else {
            EXPECT_EQ(g_probes[0].where, 1);
            EXPECT_GE(g_probes[0].at_ms, 2900u) << "the movie's end";
            EXPECT_EQ(g_probes[0].playing, 0);
        }
        EXPECT_EQ(MovieState.window_player, 0u);
    }
    engine::RunModeFlags = {};
    engine::FreeAllScriptObjects();
    engine::SetVmTimeSource(nullptr);
}

}  // namespace
