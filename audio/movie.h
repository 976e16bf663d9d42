// Movie playback: movies decoded into a 24-bit page that scripts fetch frame
// by frame (page movies), the movie state, the lookup of movie files and the
// "movies" commands. The decoding itself is platform/movie.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "graphics/pages/page.h"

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
void SetVideoVolume(int32_t volume);
// Stops the page movie and frees its page.
void CloseVideo();
// Stops every movie.
void CloseMovie();
// 1 while a movie has not played to its end.
int IsMoviePlaying();

// The "movies" commands, the page-free hook and the close seams.
void RegisterMovieCommands();

// Tests: back to no movie and the defaults.
void ResetMoviesForTests();

}  // namespace audio
