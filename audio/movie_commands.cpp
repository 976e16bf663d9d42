// The page-movie commands of the "movies" family.
#include "audio/movie.h"
#include "engine/config/settings.h"
#include "engine/debug/debug_log.h"
#include "engine/debug/error.h"
#include "engine/vm/builtin.h"
#include "engine/vm/engine_commands.h"
#include "engine/vm/run_hooks.h"
#include "engine/vm/run_modes.h"
#include "engine/vm/thread.h"

namespace audio {

// Declared outside the unnamed namespace, since the definition is in movie_page.cpp and has
// external linkage.
void ForgetFreedFramePage(graphics::TPage* page);

namespace {

using engine::ArgInt;
using engine::PushInt;

// "ムービーファイル" in CP932.
#define MOVIE_FILE_WORD "\x83\x80\x81\x5b\x83\x72\x81\x5b\x83\x74\x83\x40\x83\x43\x83\x8b"

// Arguments count from 1: with argc 2, k 2 is read and k 3 gives the fallback.
int32_t OptionalInt(int32_t argc, int k, int32_t fallback) { return argc >= k ? ArgInt(k) : fallback; }

// Pushes 0 on every path, so the script learns of a missing or unplayable file from the error
// report, not from the result.
int CmdMovieTexturePlay(int32_t argc, int) {
    engine::GetMoviePlayMethod();
    if (engine::CurrentFrame()->decide_handler && engine::ShouldSkipWait()) {
        PushInt(0);
        return 0;
    }
    const std::string name(engine::ArgText(1));
    // Left-out arguments mean a looping movie from 0 ms; an end of -1 is replaced by the movie's
    // own duration in PlayMovieTexture.
    const int loop = OptionalInt(argc, 2, 1);
    const int32_t start_ms = OptionalInt(argc, 3, 0);
    const int32_t end_ms = OptionalInt(argc, 4, -1);
    const auto path = FindMovieFile(name);
    if (!path) {
        // "movie_texture_play : ムービーファイル[%s]が存在しません"
        engine::ReportScriptError("movie_texture_play : " MOVIE_FILE_WORD
                                  "[%s]\x82\xaa\x91\xb6\x8d\xdd\x82\xb5\x82\xdc\x82\xb9\x82\xf1",
                                  name.c_str());
        PushInt(0);
        return 0;
    }
    std::string why;
    if (!PlayMovieTexture(*path, loop, start_ms, end_ms, &why)) {
        // The log gets the disk path and the reason; the script error below names the movie as the
        // script wrote it.
        engine::WriteDebugLog("movie_texture_play: " + *path + ": " + why);
        // "movie_texture_play : ムービーファイル[%s]を再生できません"
        engine::ReportScriptError("movie_texture_play : " MOVIE_FILE_WORD
                                  "[%s]\x82\xf0\x8d\xc4\x90\xb6\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1",
                                  name.c_str());
    }
    PushInt(0);
    return 0;
}

// Only stores the volume for the next start; a movie already playing keeps its gain.
int CmdMovieTextureVol(int32_t, int) {
    SetVideoVolume(ArgInt(1));
    PushInt(0);
    return 0;
}

int CmdMovieTextureGetPage(int32_t, int) {
    // The fetch itself drives playback: it brings in the frame due now, rewinds a looping movie
    // and closes one that has ended.
    PushInt(static_cast<int32_t>(graphics::PageHandle(UpdateMovieTexture())));
    return 0;
}

int CmdMovieTextureStop(int32_t, int) {
    CloseVideo();
    PushInt(0);
    return 0;
}

}  // namespace

void RegisterMovieCommands() {
    constexpr auto O = engine::TBuiltinKind::kOrdinary;
    static const engine::TBuiltinRow rows[] = {
        {0x6f5689e4, "movie_texture_play", O, CmdMovieTexturePlay},
        {0x80f94706, "movie_texture_vol", O, CmdMovieTextureVol},
        {0x78a31c03, "movie_texture_get_page", O, CmdMovieTextureGetPage},
        {0xeadd9484, "movie_texture_stop", O, CmdMovieTextureStop},
    };
    engine::RegisterBuiltinRows(rows);
    RegisterWindowMovieCommands();
    static bool hooked = false;
    // Without this guard a second registration would add the same hooks again; the plain
    // assignment of close_movie below can be repeated.
    if (!hooked) {
        hooked = true;
        graphics::AddPageFreeHook(ForgetFreedFramePage);
        engine::SettingsHooks hooks;
        hooks.set_movie_method = SetMovieMethod;
        engine::AddSettingsHooks(hooks);
    }
    engine::RunHooks.close_movie = CloseMovie;
}

}  // namespace audio
