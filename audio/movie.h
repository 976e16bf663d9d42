// Movie playback: movies decoded into a 24-bit page that scripts fetch frame
// by frame (page movies), movies shown in a child area of the main window
// over a rectangle of the front page (window movies), the movie state, the
// lookup of movie files and the "movies" commands. The decoding itself is
// platform/movie.h, the child area platform/movie_area.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "graphics/pages/page.h"
#include "platform/win32_types.h"

namespace audio {

struct TMovieState {
    int engine = 0;  // 1 MCI-style window, 2 DirectShow-style window, 0 none
    // The page movie (the graph's place): its player and frame page.
    uint32_t player = 0;
    graphics::TPage* frame_page = nullptr;
    bool frame_page_lost = false;  // freed under the movie by someone else
    int loop = 0;
    int32_t start_ms = 0;
    int32_t end_ms = 0;
    uint32_t start_time = 0;
    int32_t mci_next_volume = 1000;
    int32_t ds_next_volume = 1000;
    // The window movie: its player and child area, the engine that started
    // it (1 or 2), its file, and its rectangle in page coordinates.
    uint32_t window_player = 0;
    uint32_t window_area = 0;
    int window_engine = 0;
    std::string window_file;
    bool window_failed = false;  // the last start found a file it could not play
    int32_t x = 0, y = 0, w = 0, h = 0;
    bool hidden = false;  // parked off screen while a system screen is open
    bool timer_set = false;
};
extern TMovieState MovieState;

// The engine from GetMoviePlayMethod: 1 and 2 kept, anything else none.
void SetMovieMethod(int method);
// The on-disk path of a movie: the name as a loose file under the game
// folder, else "movie\<name>"; never the archives.
std::optional<std::string> FindMovieFile(std::string_view name);

// Starts a page movie; false (the reason in *error) leaves none.
bool PlayMovieTexture(const std::string& disk_path, int loop, int32_t start_ms, int32_t end_ms, std::string* error);
// The frame page with the frame due now, or null when no page movie plays
// (a movie that ended without loop is closed here).
graphics::TPage* UpdateMovieTexture();
// The page movie's frame page and its player: pixel blocks of the page's
// layout lent to the player, when its rows are the frames' rows (no
// padding); and the frame due written into the page, or swapped in whole
// when it was decoded into a lent block. False when no new frame was due.
void LendFramePageBlocks(uint32_t player, const graphics::TPage* page);
bool TakeFrameIntoPage(uint32_t player, int64_t due_ms, graphics::TPage* page);
void SetVideoVolume(int32_t volume);
// Stops the page movie and frees its page, and a window movie of engine 2
// (the one player both share).
void CloseVideo();
// The page movie's part of CloseVideo.
void ClosePageMovie();
// Stops every movie.
void CloseMovie();
// 1 while a movie has not played to its end (a method-1 window movie: while
// it plays).
int IsMoviePlaying();

// Window movies of the engine in MovieState (1 or 2; other: nothing). The
// rectangle is in page coordinates. False (the reason in *error) when a
// file could not be played; the timer and tracker are set all the same.
bool PlayMovie(const std::string& disk_path, int x, int y, int w, int h, std::string* error);
bool PlayMovieLoop(const std::string& disk_path, int x, int y, int w, int h, std::string* error);
bool PlayMovieSegment(const std::string& disk_path, int x, int y, int w, int h, int32_t from_ms, int32_t to_ms,
                      std::string* error);
void SetMovieVolume(int32_t volume);
// The paint leaves the window movie's client rectangle alone.
void ValidateMovieRect();
// The child area to its mapped rectangle (after display changes).
void PlaceMovieWindow();
// Parked off screen while a system screen is open, and back.
void HideMovie();
void ShowMovie();
// The tracker of timer 0x10004: the area follows the view; never handled.
int OnMovieTimer(platform::HWND window, platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam);
constexpr uintptr_t kMovieTimerId = 0x10004;
constexpr uint32_t kMovieTimerMs = 500;

// The "movies" commands, the page-free hook and the close seams.
void RegisterMovieCommands();
void RegisterWindowMovieCommands();
// Tests: called inside a window movie's start, between the crash flag's
// "1" and its "0".
void SetMovieStartProbeForTests(void (*probe)());

// Tests: back to no movie and the defaults.
void ResetMoviesForTests();

}  // namespace audio
