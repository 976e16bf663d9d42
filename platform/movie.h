// Movie players on the FFmpeg libraries. A player decodes one on-disk file on
// a thread of its own into a short queue of BGR24 frames, and sends the sound
// to the movie audio input. The rest of the program only asks for the frame
// due at a time; it never sees a codec. Main thread only, unless said.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

constexpr int kMaxMovieSide = 4096;
// Frames a player holds decoded ahead at most.
constexpr int kMovieQueueFrames = 6;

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
// A buffer of the caller's memory for one frame: width * 3 bytes a row,
// top-down, height rows; owner is the caller's handle of the allocation.
struct TMovieFrameBuffer {
    uint8_t* pixels = nullptr;
    void* owner = nullptr;
};
// Lends the player buffers to decode into from now on (up to
// kMovieQueueFrames are used at once). The player gives each back through
// release when it closes; until then it is the player's.
void LendMoviePlayerBuffers(uint32_t player, const std::vector<TMovieFrameBuffer>& buffers,
                            void (*release)(void* owner));
// TakeMoviePlayerFrame into buffer->pixels, without a copy when the frame
// was decoded into a lent buffer: then *buffer, a buffer of the same size
// and release as the lent ones, becomes the player's, and the frame's
// buffer is handed back in its place.
bool ExchangeMoviePlayerFrame(uint32_t player, int64_t due_ms, TMovieFrameBuffer* buffer);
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
