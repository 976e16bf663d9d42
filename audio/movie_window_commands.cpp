// The window-movie commands of the "movies" family: the three starts behind
// the crash guard in the registry, stop, state, volume and the wait.
#include "audio/audio_channels.h"
#include "audio/movie.h"
#include "audio/sound_device.h"
#include "engine/config/registry.h"
#include "engine/config/settings.h"
#include "engine/debug/debug_log.h"
#include "engine/debug/error.h"
#include "engine/files/archive.h"
#include "engine/system/mainwindow.h"
#include "engine/vm/builtin.h"
#include "engine/vm/engine_commands.h"
#include "engine/vm/run_hooks.h"
#include "engine/vm/run_modes.h"
#include "engine/vm/thread.h"
#include "engine/vm/vm_clock.h"
#include "graphics/screen/present.h"

namespace audio {

namespace {

using engine::ArgInt;
using engine::PushInt;

// "ムービーファイル" in CP932.
#define MOVIE_FILE_WORD "\x83\x80\x81\x5b\x83\x72\x81\x5b\x83\x74\x83\x40\x83\x43\x83\x8b"

// Runs the script commands that start, stop, query and wait for a movie in the window. The three
// starts share StartWindowMovie, which keeps a registry flag at "1" for as long as the start is
// under way and refuses to begin if an earlier run left it set. Starting and waiting are separate:
// a start returns once playback has been set going, and CmdMovieWait is then polled until the
// movie or the user ends it. CmdMovieStop closes the movie and undoes the full-screen setting that
// a start made.
constexpr const char* kCrashFlag = "AbnormalMovieTerminateFlg";
constexpr int kEsc = 27, kBackspace = 8, kWheelUp = 33, kWheelDown = 34;

// Null unless a test sets it; the start then calls it while the crash flag still reads "1".
void (*g_inside_start)() = nullptr;

// Argument numbers count from 1, so argument k was given exactly when argc >= k.
int32_t OptionalInt(int32_t argc, int k, int32_t fallback) { return argc >= k ? ArgInt(k) : fallback; }

void WriteCrashFlag(const char* value) {
    engine::WriteRegStringFlush(engine::GetRegGlobalKey(), engine::GetRegLocalKey(), kCrashFlag, value);
}

// kSegment differs in more than the player call: it moves the common arguments two places on and
// ignores the skip test.
enum class Start { kPlay, kLoop, kSegment };

int StartWindowMovie(int32_t argc, Start kind) {
    engine::GetMoviePlayMethod();
    // A nonzero flag means an earlier start did not reach its end. The command then returns
    // without touching the flag, so later starts are refused as well while it stays set.
    if (engine::ReadRegInt(engine::GetRegGlobalKey(), engine::GetRegLocalKey(), kCrashFlag, 0) != 0) {
        PushInt(0);
        return 0;
    }
    // Must be written before any player code runs, or a crash in there would leave no trace for
    // the next run.
    WriteCrashFlag("1");
    const std::string name(engine::ArgText(1));
    // The segment's times come before the common arguments.
    const int k = kind == Start::kSegment ? 3 : 1;
    const int32_t from_ms = kind == Start::kSegment ? ArgInt(2) : 0;
    const int32_t to_ms = kind == Start::kSegment ? ArgInt(3) : 0;
    // With k = 1 the common arguments are 2 to 6: sound stop, x, y, width, height. For a segment k
    // = 3, so they are 4 to 8, after the times in 2 and 3.
    const int stop_sound = OptionalInt(argc, k + 1, 1);
    const int x = OptionalInt(argc, k + 2, 0), y = OptionalInt(argc, k + 3, 0);
    const int w = OptionalInt(argc, k + 4, engine::GetClientWidth());
    const int h = OptionalInt(argc, k + 5, engine::GetClientHeight());
    // A skipped start does not look the file up either, so a missing movie goes unreported then.
    const bool skipped = kind != Start::kSegment && engine::CurrentFrame()->decide_handler && engine::ShouldSkipWait();
    if (!skipped) {
        const auto path = FindMovieFile(name);
        if (!path) {
            // "movie_play : ムービーファイル[%s]が存在しません"
            engine::ReportScriptError("movie_play : " MOVIE_FILE_WORD
                                      "[%s]\x82\xaa\x91\xb6\x8d\xdd\x82\xb5\x82\xdc\x82\xb9\x82\xf1",
                                      name.c_str());
        } else if (MovieState.engine == 1 || MovieState.engine == 2) {
            // The movie takes the audio device over.
            if (stop_sound) {
                ResetAudio();
                ShutdownSound();
            }
            // Stays at 1 when this function returns; CmdMovieStop sets it back to 0.
            graphics::SetKeepFullScreenOnFocusLoss(1);
            engine::PumpMessages();
            engine::PumpMessages();
            if (g_inside_start) g_inside_start();
            std::string why;
            bool ok = kind == Start::kPlay   ? PlayMovie(*path, x, y, w, h, &why)
                      : kind == Start::kLoop ? PlayMovieLoop(*path, x, y, w, h, &why)
                                             : PlayMovieSegment(*path, x, y, w, h, from_ms, to_ms, &why);
            if (!ok) {
                // The reason and the resolved path go to the log only; the script error carries
                // the name as the script gave it.
                engine::WriteDebugLog("movie_play: " + *path + ": " + why);
                // "movie_play : ムービーファイル[%s]を再生できません"
                engine::ReportScriptError("movie_play : " MOVIE_FILE_WORD
                                          "[%s]\x82\xf0\x8d\xc4\x90\xb6\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1",
                                          name.c_str());
            }
            engine::PumpMessages();
            engine::PumpMessages();
        }
    }
    // Skipped, missing and failed movies come through here too, so an ordinary failure does not
    // block the next start.
    WriteCrashFlag("0");
    PushInt(0);
    return 0;
}

int CmdMoviePlay(int32_t argc, int) { return StartWindowMovie(argc, Start::kPlay); }
int CmdMovieLoopPlay(int32_t argc, int) { return StartWindowMovie(argc, Start::kLoop); }
int CmdMovieSegmentPlay(int32_t argc, int) { return StartWindowMovie(argc, Start::kSegment); }

int CmdMovieStop(int32_t, int) {
    CloseMovie();
    engine::PumpMessages();
    graphics::SetKeepFullScreenOnFocusLoss(0);
    PushInt(0);
    return 0;
}

int CmdMovieStat(int32_t, int) {
    PushInt(IsMoviePlaying());
    return 0;
}

int CmdMovieVol(int32_t, int) {
    SetMovieVolume(ArgInt(1));
    PushInt(0);
    return 0;
}

// Polled: a return of 1 keeps the command waiting and 0 finishes it. The click argument is read
// afresh on each call.
int CmdMovieWait(int32_t argc, int) {
    const int click_ends = OptionalInt(argc, 1, 1);
    engine::TScriptThread* t = engine::CurrentThread();
    engine::TCallFrame* f = engine::CurrentFrame();
    const bool event = t->decide_flag || t->cancel_flag || t->skip_flag;
    // With click_ends at 0 the three event flags are ignored, but the key test below can still end
    // the wait.
    if (IsMoviePlaying() && (!click_ends || !event)) {
        const bool esc = engine::EngineCommandHooks.is_input_down(kEsc) != 0;
        // In release mode 1 Esc counts only while Backspace is held as well; in other modes Esc
        // alone is enough.
        const bool ends = engine::GetReleaseMode() == 1
                              ? esc && engine::EngineCommandHooks.is_input_down(kBackspace) != 0
                              : esc;
        if (!ends) {
            // The next look comes 10 ticks later, so the wait does not spin.
            f->wake_time = engine::AsDeadline(engine::GetVmTick() + 10);
            return 1;
        }
    }
    // The results are dropped on purpose: taking the wheel triggers and clearing the flags keeps
    // input made during the movie from acting on the next command.
    engine::RunHooks.take_input_trigger(kWheelUp);
    engine::RunHooks.take_input_trigger(kWheelDown);
    t->decide_flag = t->cancel_flag = t->skip_flag = 0;
    f->wake_time = 0;
    PushInt(0);
    return 0;
}

}  // namespace

// Only movie_wait is registered as waiting, because its handler is the only one here that can
// return 1.
void RegisterWindowMovieCommands() {
    constexpr auto O = engine::TBuiltinKind::kOrdinary;
    constexpr auto W = engine::TBuiltinKind::kWaiting;
    static const engine::TBuiltinRow rows[] = {
        {0xa79731a2, "movie_play", O, CmdMoviePlay},
        {0xd14a4d9c, "movie_loop_play", O, CmdMovieLoopPlay},
        {0x18423eaa, "movie_segment_play", O, CmdMovieSegmentPlay},
        {0x221c2cc2, "movie_stop", O, CmdMovieStop},
        {0xd6c3bbac, "movie_stat", O, CmdMovieStat},
        {0xe3605cfa, "movie_vol", O, CmdMovieVol},
        {0xf63cb36c, "movie_wait", W, CmdMovieWait},
    };
    engine::RegisterBuiltinRows(rows);
    graphics::SetMovieRectValidator(ValidateMovieRect);
}

void SetMovieStartProbeForTests(void (*probe)()) { g_inside_start = probe; }

}  // namespace audio
