// The frame limiter, the frame skip of the run loop, and the composition of
// a frame: sprites updated, dirty cells redrawn bottom to top, the front
// page's changed cells handed to the presentation.
#include <algorithm>
#include <cstdlib>

#include "engine/config/deffile.h"
#include "graphics/pages/pixels.h"
#include "graphics/screen/dirty.h"
#include "graphics/screen/present.h"
#include "graphics/screen/sprite_view.h"
#include "platform/clock.h"
#include "platform/paint.h"

namespace graphics {

namespace {

int frame_rate = 0;  // 0: not read yet
uint32_t last_frame = 0;
int skip_divisor = -1;

}  // namespace

void ResetFrameLimiter() {
    frame_rate = 0;
    last_frame = 0;
    skip_divisor = -1;
}

int AllowFrame(int force) {
    if (GetUpdateFreeze() != 0) return 0;
    if (frame_rate == 0) frame_rate = std::clamp(engine::GetDefInt("MAX_FPS", 1000), 1, 80);
    const uint32_t now = platform::timeGetTime();
    if (!force) {
        // Either direction counts, as the distance of the two readings.
        const int64_t apart = std::llabs(static_cast<int64_t>(platform::TimeDiff(last_frame, now)));
        if (apart < 1000 / frame_rate) return 0;
    }
    last_frame = now;
    return 1;
}

int FrameSkipDivisor() {
    if (skip_divisor < 0) {
        int v = engine::GetDefInt("AGGSKIP", 0);
        skip_divisor = v <= 0 ? 0 : std::min(v, 3) + 1;
    }
    return skip_divisor;
}

bool ShouldComposeFrame(uint32_t frame_count, bool forced_skip, int skip_suppress, bool skipping_waits) {
    if (forced_skip) return false;
    const int n = FrameSkipDivisor();
    if (n > 0 && skip_suppress == 0 && skipping_waits) return frame_count % static_cast<uint32_t>(n) == 0;
    return true;
}

void BlitSpriteRect(const TPage* sp, const TRect& sr, TPage* dp, const TRect& dr, int level) {
    if (!sp || !dp) return;
    switch (sp->drawMode) {
    case kDrawAdd: GrpAddCopy(sp, sr, dp, dr, level); return;
    case kDrawMultiply: GrpMultiplyCopy(sp, sr, dp, dr, level); return;
    case kDrawLighten: GrpLightenCopy(sp, sr, dp, dr, level); return;
    default: break;
    }
    if (sp->alphaPage) {
        GrpCopyThroughAlpha(sp, sr, dp, dr, level);
        return;
    }
    if (level != 0) GrpBlendCopy(sp, sr, dp, dr, level);
    else GrpCopy(sp, sr, dp, dr);
    if (TPage* da = dp->alphaPage) {
        // The blit covers its rect on the destination: make it opaque there.
        TRect r{dr.x, dr.y, sr.w, sr.h};
        if (level != 0) GrpBlendFillRect(da, r, 0, level);
        else GrpFillRect(da, r, 0);
    }
}

namespace {

// Where a sprite lands: source page, source origin and size, and position.
struct Placement {
    const TPage* page;
    TRect src;  // x, y origin and w, h size
    int x, y;
    int level;
};

bool Place(const TSpriteView& s, Placement* p) {
    if (s.transform && s.work) {
        *p = {s.work, TRect{0, 0, s.work_rect.w, s.work_rect.h}, s.work_rect.x, s.work_rect.y, s.alpha};
    } else if (s.transform) {
        // Not built yet, or nothing to build: the transformed picture
        // exists only in its work page.
        return false;
    } else if (s.smooth && s.smooth_work) {
        *p = {s.smooth_work, TRect{0, 0, s.source_rect.w, s.source_rect.h}, s.x, s.y, s.alpha};
    } else {
        TRect r = s.source_rect;
        if (!s.source || ClipRect(s.source, &r)) return false;
        *p = {s.source, r, s.x, s.y, s.alpha};
    }
    return p->page != nullptr;
}

}  // namespace

void RedrawDirtyCells(TDirtyGrid* grid) {
    if (!grid || !grid->dirty || !IsLivePage(grid->page)) return;
    grid->dirty = 0;
    TPage* page = grid->page;
    int cw, ch;
    GetDirtyCellSize(&cw, &ch);
    std::vector<Placement> below_to_top;
    EachSprite(true, [&](const TSpriteView& s) {
        Placement p;
        if (s.dest == page && s.hide == 0 && s.alpha != 255 && Place(s, &p)) below_to_top.push_back(p);
    });
    for (int row = 0; row < grid->rows; ++row) {
        for (int col = 0; col < grid->columns; ++col) {
            uint8_t& cell = grid->cells[static_cast<size_t>(row * grid->columns + col)];
            if (!cell) continue;
            cell = 0;
            const TRect c{col * cw, row * ch, std::min(cw, page->width - col * cw), std::min(ch, page->height - row * ch)};
            for (const Placement& p : below_to_top) {
                // Clip the placed rect to the cell, moving the source origin
                // with a cut on the left or top.
                int64_t sx = p.src.x, sy = p.src.y, w = p.src.w, h = p.src.h, x = p.x, y = p.y;
                if (x < c.x) sx += c.x - x, w -= c.x - x, x = c.x;
                if (y < c.y) sy += c.y - y, h -= c.y - y, y = c.y;
                w = std::min(w, int64_t{c.x} + c.w - x);
                h = std::min(h, int64_t{c.y} + c.h - y);
                if (w <= 0 || h <= 0) continue;
                TRect sr{static_cast<int>(sx), static_cast<int>(sy), static_cast<int>(w), static_cast<int>(h)};
                TRect dr{static_cast<int>(x), static_cast<int>(y), static_cast<int>(w), static_cast<int>(h)};
                TRect sc = sr, dc = dr;
                if (!ClipRectPair(p.page, &sc, page, &dc)) BlitSpriteRect(p.page, sc, page, dc, p.level);
            }
            InvalidatePageRect(&c);
        }
    }
}

void ComposeFrame() {
    TPage* front = GetFrontPage();
    UpdateSprites([&](const TSpriteView& s) { return s.dest != front; });
    if (GetUpdateFreeze() == 0) {
        for (TDirtyGrid* g = DirtyGridList; g; g = g->next)
            if (g->page != front) RedrawDirtyCells(g);
    }
    UpdateSprites([&](const TSpriteView& s) { return s.dest == front; });
    if (GetUpdateFreeze() == 0 && front) RedrawDirtyCells(FindDirtyGrid(front));
    FreeUnusedDirtyGrids();
    platform::GdiFlush();
}

}  // namespace graphics
