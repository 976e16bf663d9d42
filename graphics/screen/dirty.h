// Dirty grids and frame composition. Every drawing operation ends by marking
// the rectangle it changed on its page; the marking is carried to every page
// on which a sprite shows that page, and once per due frame the dirty cells
// are redrawn from the sprites and handed to the presentation. A change
// reaches the screen only through this marking. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "graphics/pages/page.h"

namespace graphics {

struct TDirtyGrid {
    TPage* page = nullptr;
    int users = 0;   // sprites drawing onto the page, +1 while it is the front page
    int dirty = 0;   // some cell was marked since the last redraw
    int columns = 0;
    int rows = 0;
    std::vector<uint8_t> cells;  // columns x rows, 1 = dirty
    int keep = 0;                // survives without users
    TDirtyGrid* prev = nullptr;
    TDirtyGrid* next = nullptr;
};

// Head of the grids, redrawn in list order.
extern TDirtyGrid* DirtyGridList;

// Cell size of every grid, both from the client width:
// ((w + 15) / 16) x ((w + 8) / 9).
void GetDirtyCellSize(int* cell_width, int* cell_height);

// Marks r on the page's grid (cells clamped to the grid) and, through the
// sprites, on every page that shows this page. Nothing while the screen is
// locked or for a null page.
void MarkDirtyRect(TPage* page, const TRect& r);

TDirtyGrid* FindDirtyGrid(const TPage* page);
// The current front page's grid with the given users, appended at the tail.
TDirtyGrid* CreateFrontPageGrid(int users);
// A sprite's destination: raises the grid's users, or makes the grid at the
// head with one user.
TDirtyGrid* AddDirtyGridUser(TPage* page);
// A sprite went away: lowers the users (the grid is freed at the next
// composition when unkept and unused).
void RemoveDirtyGridUser(TPage* page);
// Frees every unkept grid without users.
void FreeUnusedDirtyGrids();
void KeepAllDirtyGrids();
int CountDirtyGrids();

// The screen lock: while non-zero nothing is marked or composed.
int GetUpdateFreeze();
void LockScreen();    // screen_lock
void UnlockScreen();  // screen_unlock, no lower bound
void SetUpdateFreeze(int value);

// 1 when a frame may be composed now (MAX_FPS, system millisecond timer).
int AllowFrame(int force);
// The AGGSKIP divisor: 0 composes every frame, else 2, 3 or 4.
int FrameSkipDivisor();
// Whether the run loop composes an allowed frame.
bool ShouldComposeFrame(uint32_t frame_count, bool forced_skip, int skip_suppress, bool skipping_waits);
// Frame limiter and AGGSKIP are read once; tests read them again.
void ResetFrameLimiter();

void ComposeFrame();
void RedrawDirtyCells(TDirtyGrid* grid);
// One clipped piece of a sprite, by the source page's draw mode.
void BlitSpriteRect(const TPage* sp, const TRect& sr, TPage* dp, const TRect& dr, int level);

}  // namespace graphics
