// Movie areas: child areas of a window that show a movie player's picture
// over the client area, stretched to their rectangle. The movie runs by the
// multimedia clock; the frame due is taken whenever the backend polls
// events (the message pump), so the picture moves while the program waits
// in its run loop. SDL draws the areas over the client texture, under the
// menu band and ImGui, presenting each new frame; the headless backend
// composites them into its read-back. Main thread only.
#pragma once

#include <cstdint>

#include "platform/win32_types.h"

namespace platform {

// An area on the window showing the player (which it does not own); 0 for
// a dead window or player. It shows nothing until it is moved and played.
uint32_t CreateMovieArea(HWND parent, uint32_t player);
// The rectangle in client coordinates (right and bottom excluded).
bool MoveMovieArea(uint32_t area, const RECT& client);
bool GetMovieAreaRect(uint32_t area, RECT* client);
// Plays from from_ms (the player is sought there) to stop_ms (-1: the
// movie's end); with loop it starts again at from_ms each time it gets
// there. Without loop the player pauses there and its last frame stays.
bool PlayMovieArea(uint32_t area, int64_t from_ms, int64_t stop_ms, bool loop);
// 1 until the movie reached its stop (never with loop).
bool IsMovieAreaPlaying(uint32_t area);
// Where the movie stands (ms), by the clock while it plays.
int64_t MovieAreaPosition(uint32_t area);
// Forgets the area; the player stays open.
void DestroyMovieArea(uint32_t area);
int CountMovieAreas();

// Takes the due frame of every playing area; the message pump calls it.
void UpdateMovieAreas();

}  // namespace platform
