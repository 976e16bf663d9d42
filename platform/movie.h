// Movie players on the FFmpeg libraries. A player decodes one on-disk file on
// a thread of its own into a short queue of BGR24 frames, and sends the sound
// to the movie audio input. The rest of the program only asks for the frame
// due at a time; it never sees a codec. Main thread only, unless said.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

constexpr int kMaxMovieSide = 4096;

struct TMovieInfo {
    int width = 0;
    int height = 0;
    int64_t duration_ms = 0;
    bool has_audio = false;
};

// Opens the file and starts decoding from its beginning. 0 when the file is
// not a movie that can be played (the reason in *error): nothing is left
// open then.
uint32_t OpenMoviePlayer(const std::string& disk_path, std::string* error);
bool GetMoviePlayerInfo(uint32_t player, TMovieInfo* info);
// Accurate seek: decoding goes on from the frame due at ms (the audio too).
bool SeekMoviePlayer(uint32_t player, int64_t ms);
// Where the movie stands by the clock: ms at the tick. Frames that fall
// behind it are dropped when nobody fetched them, so the sound goes on.
void SetMoviePlayerClock(uint32_t player, int64_t base_ms, uint32_t tick);
// Writes the newest decoded frame not after due_ms (top-down rows at the
// stride given) when it is not the one written last; false when nothing new
// was written.
bool TakeMoviePlayerFrame(uint32_t player, int64_t due_ms, uint8_t* pixels, int stride);
// Stops decoding and the sound where the movie stands; the frames decoded
// stay to be taken. A seek plays on.
void PauseMoviePlayer(uint32_t player);
// The whole file is decoded and its last frame was taken.
bool IsMoviePlayerAtEnd(uint32_t player);
// The movie's sound level, 0..1.
void SetMoviePlayerGain(uint32_t player, float gain);
// Stops the thread and frees everything; an unknown id is ignored.
void CloseMoviePlayer(uint32_t player);
void CloseAllMoviePlayers();
int CountMoviePlayers();

// Tests on the fake clock: a frame fetch waits until the frame due is
// decoded, so every fetch shows exactly the frame its time asks for.
void SetMovieFrameWaitForTests(bool wait);

}  // namespace platform
