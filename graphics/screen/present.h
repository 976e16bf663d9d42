// Presentation of the front page: the view state (where and at what scale
// the front page appears in the client area, and the shake offset), window
// invalidation from changed page rects, the paint handler, and coordinate
// maps between the page and the client area. Main thread only.
#pragma once

#include <cstdint>

#include "graphics/pages/page.h"

namespace graphics {

struct TScreenView {
    double x_scale = 1.0, y_scale = 1.0;
    TPage* scaled = nullptr;  // kept 24-bit page of the display size while scaled
    int origin_x = 0, origin_y = 0;
    int shake_x = 0, shake_y = 0;
    int page_width = 800, page_height = 600;
    int display_width = 800, display_height = 600;
};
const TScreenView& GetScreenView();

// The presentation's own grid of the scaled view: 9 rows of 16 cells.
constexpr int kPresentRows = 9;
constexpr int kPresentColumns = 16;
bool PresentCellFlagged(int row, int column);

void SetFrontPage(TPage* page);
TPage* GetFrontPage();
// Every pixel of the front page black; nothing is marked.
void ClearFrontPage();
// The matching window area is invalidated; null = the whole page.
void InvalidatePageRect(const TRect* rect);
void SetScreenShake(int x, int y);
void ResetScreenShake();
// A scale of zero or less (or NaN) means unscaled.
void SetDisplayScale(int display_width, int display_height, double x_scale, double y_scale);
void SetDisplayOrigin(int x, int y);
// keep_origin: the view ends at (x, y); otherwise at (0, 0), as after
// SetDisplayScale.
void SetScreenView(int x, int y, int display_width, int display_height, double x_scale, double y_scale,
                   bool keep_origin);

int PageToClientX(int x);
int PageToClientY(int y);
int ClientToPageX(int x);
int ClientToPageY(int y);
int IsInsidePicture(int x, int y);
void GetVisiblePageRect(TRect* out);

// Seams for the display modes and movies, which arrive with their own code:
// the full-screen menu reveal offset, and the movie window's area that a
// paint leaves alone.
void SetMenuRevealOffsetSource(int (*source)());
void SetMovieRectValidator(void (*validate)());
// Set by the movies while one plays: losing the focus then does not end
// full screen (the display manager reads it).
void SetKeepFullScreenOnFocusLoss(int keep);
int GetKeepFullScreenOnFocusLoss();

// Frees the scaled page and forgets the view (tests, exit).
void ResetPresentation();

}  // namespace graphics
