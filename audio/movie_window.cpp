// Window movies: a player shown in a child area of the main window over a
// rectangle of the front page. Engine 1 keeps the ways of a movie window
// that stays open after its end (replayed from where it stands, loop by
// repeat, segments by a seek and a stop, volume as a linear per-mille
// gain); engine 2 those of a filter graph that plays the whole file once
// and shares its one player with the page movies (volume in millibels).
#include <cmath>
#include <strings.h>

#include "audio/movie.h"
#include "audio/sound_device.h"
#include "engine/system/mainwindow.h"
#include "graphics/screen/present.h"
#include "platform/message.h"
#include "platform/movie.h"
#include "platform/movie_area.h"
#include "platform/paint.h"
#include "platform/window.h"

namespace audio {

namespace {

using platform::RECT;

// The three pumps that let the movie window settle (their pauses dropped:
// nothing here waits for another window to appear).
void Pump(int times) {
    for (int i = 0; i < times; ++i) engine::PumpMessages();
}

RECT Mapped() {
    const TMovieState& m = MovieState;
    return RECT{graphics::PageToClientX(m.x), graphics::PageToClientY(m.y), graphics::PageToClientX(m.x + m.w),
                graphics::PageToClientY(m.y + m.h)};
}

void InvalidateClient() {
    if (platform::HWND w = engine::GetMainWindow()) platform::InvalidateRect(w, nullptr, false);
}

void Park() {
    if (MovieState.window_area) platform::MoveMovieArea(MovieState.window_area, RECT{-8000, -8000, -7950, -7950});
}

void KeepRect(int x, int y, int w, int h) {
    MovieState.x = x;
    MovieState.y = y;
    MovieState.w = w;
    MovieState.h = h;
}

float LinearGain(int32_t volume) { return static_cast<float>(std::clamp(volume, 0, 1000) / 1000.0); }

float MillibelGain(int32_t volume) {
    return static_cast<float>(std::pow(10.0, VolumeToMillibels(volume, 1000) / 2000.0));
}

// The window movie's player and area, parked until it is placed; false
// (the reason in *error) leaves none.
bool OpenWindowMovie(const std::string& path, int engine_kind, std::string* error) {
    platform::HWND main = engine::GetMainWindow();
    if (!platform::IsWindow(main)) {
        if (error) *error = "no main window";
        return false;
    }
    const uint32_t player = platform::OpenMoviePlayer(path, error);
    if (!player) return false;
    const uint32_t area = platform::CreateMovieArea(main, player);
    if (!area) {
        platform::CloseMoviePlayer(player);
        if (error) *error = "no movie area";
        return false;
    }
    MovieState.window_player = player;
    MovieState.window_area = area;
    MovieState.window_engine = engine_kind;
    MovieState.window_file = path;
    Park();
    return true;
}

void CloseWindowMovie() {
    if (!MovieState.window_area && !MovieState.window_player) return;
    Park();
    InvalidateClient();
    platform::DestroyMovieArea(MovieState.window_area);
    platform::CloseMoviePlayer(MovieState.window_player);
    MovieState.window_area = 0;
    MovieState.window_player = 0;
    MovieState.window_engine = 0;
    MovieState.window_file.clear();
}

// The timer step every start ends with, whether the movie opened or not.
void StartTracker() {
    MovieState.hidden = false;
    platform::HWND main = engine::GetMainWindow();
    if (!platform::IsWindow(main)) return;
    platform::SetTimer(main, kMovieTimerId, kMovieTimerMs);
    engine::AddMessageHandler(OnMovieTimer);
    MovieState.timer_set = true;
}

bool SameFileOpen(const std::string& path) {
    return MovieState.window_engine == 1 && MovieState.window_area &&
           strcasecmp(MovieState.window_file.c_str(), path.c_str()) == 0;
}

// Engine 1's open of a new movie window: any movie closed, the rectangle
// kept, the area placed and its volume set.
bool OpenMciWindow(const std::string& path, int x, int y, int w, int h, bool pauses, std::string* error) {
    CloseMovie();
    KeepRect(x, y, w, h);
    if (pauses) Pump(3);
    if (!OpenWindowMovie(path, 1, error)) return false;
    PlaceMovieWindow();
    platform::SetMoviePlayerGain(MovieState.window_player, LinearGain(MovieState.mci_next_volume));
    return true;
}

bool PlayVideoWindow(const std::string& path, int x, int y, int w, int h, std::string* error) {
    CloseMovie();
    KeepRect(x, y, w, h);
    if (!OpenWindowMovie(path, 2, error)) return false;
    PlaceMovieWindow();
    Pump(3);
    platform::SetMoviePlayerGain(MovieState.window_player, MillibelGain(MovieState.ds_next_volume));
    platform::PlayMovieArea(MovieState.window_area, 0, -1, false);
    Pump(3);
    MovieState.ds_next_volume = 1000;
    return true;
}

}  // namespace

bool PlayMovie(const std::string& path, int x, int y, int w, int h, std::string* error) {
    bool ok = true;
    if (MovieState.engine == 1) {
        if (SameFileOpen(path)) {
            // The play command again: on from where it stands, or from the
            // start once it is at its end.
            const uint32_t area = MovieState.window_area;
            if (!platform::IsMovieAreaPlaying(area)) {
                platform::TMovieInfo info;
                platform::GetMoviePlayerInfo(MovieState.window_player, &info);
                int64_t from = platform::MovieAreaPosition(area);
                if (from >= info.duration_ms) from = 0;
                platform::PlayMovieArea(area, from, -1, false);
            }
            MovieState.mci_next_volume = 1000;
        } else if ((ok = OpenMciWindow(path, x, y, w, h, true, error))) {
            platform::PlayMovieArea(MovieState.window_area, 0, -1, false);
            Pump(3);
            MovieState.mci_next_volume = 1000;
        }
    } else if (MovieState.engine == 2) {
        ok = PlayVideoWindow(path, x, y, w, h, error);
    }
    StartTracker();
    return ok;
}

bool PlayMovieSegment(const std::string& path, int x, int y, int w, int h, int32_t from_ms, int32_t to_ms,
                      std::string* error) {
    bool ok = true;
    if (MovieState.engine == 1) {
        // Another file than the open one is opened anew (the open window
        // would play its own file otherwise).
        if (!SameFileOpen(path)) ok = OpenMciWindow(path, x, y, w, h, false, error);
        if (ok) {
            platform::PlayMovieArea(MovieState.window_area, std::max(from_ms, 0), std::max(to_ms, 0), false);
            MovieState.mci_next_volume = 1000;
        }
    } else if (MovieState.engine == 2) {
        MovieState.ds_next_volume = 1000;
    }
    StartTracker();
    return ok;
}

bool PlayMovieLoop(const std::string& path, int x, int y, int w, int h, std::string* error) {
    bool ok = true;
    if (MovieState.engine == 1) {
        if ((ok = OpenMciWindow(path, x, y, w, h, false, error))) {
            platform::PlayMovieArea(MovieState.window_area, 0, -1, true);
            MovieState.mci_next_volume = 1000;
        }
    } else if (MovieState.engine == 2) {
        MovieState.ds_next_volume = 1000;
    }
    StartTracker();
    return ok;
}

void SetMovieVolume(int32_t volume) { MovieState.mci_next_volume = MovieState.ds_next_volume = volume; }

void CloseVideo() {
    if (MovieState.window_engine == 2) {
        Park();
        InvalidateClient();
        Pump(3);
        CloseWindowMovie();
    }
    ClosePageMovie();
}

void CloseMovie() {
    if (MovieState.timer_set) {
        if (platform::HWND main = engine::GetMainWindow()) platform::KillTimer(main, kMovieTimerId);
        MovieState.timer_set = false;
    }
    engine::RemoveMessageHandler(OnMovieTimer);
    CloseVideo();
    CloseWindowMovie();
}

int IsMoviePlaying() {
    if (MovieState.window_engine == 2 && platform::IsMovieAreaPlaying(MovieState.window_area)) return 1;
    if (MovieState.player && !platform::IsMoviePlayerAtEnd(MovieState.player)) return 1;
    if (MovieState.window_engine == 1 && platform::IsMovieAreaPlaying(MovieState.window_area)) return 1;
    return 0;
}

void ValidateMovieRect() {
    if (MovieState.hidden || !MovieState.window_area) return;
    const RECT r = Mapped();
    if (platform::HWND main = engine::GetMainWindow()) platform::ValidateRect(main, &r);
}

void PlaceMovieWindow() {
    if (MovieState.hidden || !MovieState.window_area) return;
    platform::MoveMovieArea(MovieState.window_area, Mapped());
}

void HideMovie() {
    MovieState.hidden = true;
    Park();
    InvalidateClient();
}

void ShowMovie() {
    MovieState.hidden = false;
    PlaceMovieWindow();
}

int OnMovieTimer(platform::HWND, platform::UINT message, platform::WPARAM wParam, platform::LPARAM) {
    if (message == platform::WM_TIMER && wParam == kMovieTimerId && !MovieState.hidden) PlaceMovieWindow();
    return 0;
}

}  // namespace audio
