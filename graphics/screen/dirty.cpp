// Dirty grids and the marking that follows sprites from page to page.
#include "graphics/screen/dirty.h"

#include <algorithm>

#include "engine/config/settings.h"
#include "graphics/screen/present.h"
#include "graphics/screen/sprite_view.h"

namespace graphics {

TDirtyGrid* DirtyGridList = nullptr;

namespace {

TSpriteSource sprites;
int update_freeze = 0;
bool free_hook_added = false;

// Deletes the grid as well, so a loop over the list has to read g->next before calling this.
void Unlink(TDirtyGrid* g) {
    if (g->prev) g->prev->next = g->next;
    else DirtyGridList = g->next;
    if (g->next) g->next->prev = g->prev;
    delete g;
}

// A freed page takes its grid with it, so no grid points at freed memory.
void DropGridOfFreedPage(TPage* page) {
    for (TDirtyGrid* g = DirtyGridList; g;) {
        TDirtyGrid* next = g->next;
        if (g->page == page) Unlink(g);
        g = next;
    }
}

// The grid comes back unlinked; the caller puts it at the head or the tail. The first grid ever
// made also registers the hook that drops grids of freed pages.
TDirtyGrid* NewGrid(TPage* page, int users) {
    if (!free_hook_added) {
        AddPageFreeHook(DropGridOfFreedPage);
        free_hook_added = true;
    }
    int cw, ch;
    GetDirtyCellSize(&cw, &ch);
    auto* g = new TDirtyGrid();
    g->page = page;
    g->users = users;
    // Rounded up so a partial cell at the edge is covered. A client width of 800 gives cells of 50
    // x 89, so a page of 800 x 600 gets 16 columns and 7 rows.
    g->columns = (cw + page->width - 1) / cw;
    g->rows = (ch + page->height - 1) / ch;
    g->cells.assign(static_cast<size_t>(g->columns) * g->rows, 0);
    return g;
}

// Pages on the current marking path: a page that sprites show on each other
// in a cycle is not entered again.
std::vector<const TPage*> marking_path;

// The end cell is that of the last pixel inside the rect: with 50 pixel cells, x 40 and width 20
// end at pixel 59 and mark columns 0 and 1. Rounding toward zero lets a rect just left of the page
// mark column 0 too, which costs only a redraw.
void MarkOnGrid(TDirtyGrid* g, const TRect& r) {
    int cw, ch;
    GetDirtyCellSize(&cw, &ch);
    g->dirty = 1;
    // Truncating division, as the cells were always found.
    const int64_t c0 = std::max<int64_t>(r.x / cw, 0), r0 = std::max<int64_t>(r.y / ch, 0);
    const int64_t c1 = std::min<int64_t>((int64_t{r.x} + r.w - 1) / cw, g->columns - 1);
    const int64_t r1 = std::min<int64_t>((int64_t{r.y} + r.h - 1) / ch, g->rows - 1);
    for (int64_t row = r0; row <= r1; ++row)
        for (int64_t col = c0; col <= c1; ++col) g->cells[static_cast<size_t>(row * g->columns + col)] = 1;
}

// Added in 64 bits and held to the int range, so far-off sprites cannot wrap round to a visible
// place.
TRect Offset(const TRect& r, int64_t dx, int64_t dy) {
    auto clamp = [](int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    return TRect{clamp(r.x + dx), clamp(r.y + dy), r.w, r.h};
}

}  // namespace

void SetSpriteSource(TSpriteSource source) { sprites = std::move(source); }

void EachSprite(bool tail_first, const std::function<void(const TSpriteView&)>& visit) {
    if (sprites.each) sprites.each(tail_first, visit);
}

// The sprites are chosen in one walk and updated after it, so no update runs while the list is
// being walked. The collected pointers must stay valid until their turn.
void UpdateSprites(const std::function<bool(const TSpriteView&)>& which) {
    if (!sprites.each || !sprites.update) return;
    std::vector<void*> chosen;
    sprites.each(false, [&](const TSpriteView& s) {
        if (which(s)) chosen.push_back(s.sprite);
    });
    for (void* sprite : chosen) sprites.update(sprite);
}

void GetDirtyCellSize(int* cell_width, int* cell_height) {
    // At least 1, so a window without width still gives cells that can be divided by.
    int w = std::max(1, engine::GetClientWidth());
    *cell_width = std::max(1, (w + 15) / 16);
    *cell_height = std::max(1, (w + 8) / 9);
}

void MarkDirtyRect(TPage* page, const TRect& r) {
    // Marks made during a lock are dropped, not saved up; what was drawn meanwhile must be marked
    // again afterwards.
    if (update_freeze != 0 || !page) return;
    if (std::find(marking_path.begin(), marking_path.end(), page) != marking_path.end()) return;
    if (TDirtyGrid* g = FindDirtyGrid(page)) MarkOnGrid(g, r);
    marking_path.push_back(page);
    // Collected first: marking a destination may run this walk again.
    std::vector<std::pair<TPage*, TRect>> onward;
    EachSprite(false, [&](const TSpriteView& s) {
        if (!s.dest || s.dest == page) return;
        // A change of a page's alpha page alters the sprite's look as much as a change of the page
        // itself.
        const bool from_source = s.source && (s.source == page || s.source->alphaPage == page);
        if (!s.transform) {
            if (from_source)
                onward.emplace_back(s.dest, Offset(r, int64_t{s.x} - s.source_rect.x, int64_t{s.y} - s.source_rect.y));
        } else if (s.work && s.work == page) {
            // The work page is shown from its own corner, so its position alone is added and no
            // source origin is taken off.
            onward.emplace_back(s.dest, Offset(r, s.work_rect.x, s.work_rect.y));
        } else if (from_source) {
            // Where a source pixel lands after the transform is not worked out; the whole
            // destination is marked, and MarkOnGrid cuts the size to the grid.
            onward.emplace_back(s.dest, TRect{0, 0, 9999, 9999});
            if (s.stamp) *s.stamp = 0;  // the work page is rebuilt
        }
    });
    for (auto& [dest, rect] : onward) MarkDirtyRect(dest, rect);
    marking_path.pop_back();
}

TDirtyGrid* FindDirtyGrid(const TPage* page) {
    for (TDirtyGrid* g = DirtyGridList; g; g = g->next)
        if (g->page == page) return g;
    return nullptr;
}

// Does not look for an existing grid, so the caller checks with FindDirtyGrid first to keep one
// grid per page.
TDirtyGrid* CreateFrontPageGrid(int users) {
    TPage* front = GetFrontPage();
    if (!front) return nullptr;
    TDirtyGrid* g = NewGrid(front, users);
    TDirtyGrid* tail = DirtyGridList;
    while (tail && tail->next) tail = tail->next;
    g->prev = tail;
    if (tail) tail->next = g;
    else DirtyGridList = g;
    return g;
}

TDirtyGrid* AddDirtyGridUser(TPage* page) {
    if (!page) return nullptr;
    if (TDirtyGrid* g = FindDirtyGrid(page)) {
        ++g->users;
        return g;
    }
    TDirtyGrid* g = NewGrid(page, 1);
    g->next = DirtyGridList;
    if (DirtyGridList) DirtyGridList->prev = g;
    DirtyGridList = g;
    return g;
}

void RemoveDirtyGridUser(TPage* page) {
    // Only counts down. A user added again before the next FreeUnusedDirtyGrids finds the same
    // grid with its marks.
    if (TDirtyGrid* g = FindDirtyGrid(page)) --g->users;
}

void FreeUnusedDirtyGrids() {
    for (TDirtyGrid* g = DirtyGridList; g;) {
        TDirtyGrid* next = g->next;
        if (!g->keep && g->users <= 0) Unlink(g);
        g = next;
    }
}

void KeepAllDirtyGrids() {
    // Reaches the grids that exist now; one made later starts unkept.
    for (TDirtyGrid* g = DirtyGridList; g; g = g->next) g->keep = 1;
}

int CountDirtyGrids() {
    int n = 0;
    for (TDirtyGrid* g = DirtyGridList; g; g = g->next) ++n;
    return n;
}

int GetUpdateFreeze() { return update_freeze; }
// A counter, so nested locks need as many unlocks before marking resumes.
void LockScreen() { ++update_freeze; }
void UnlockScreen() { --update_freeze; }
void SetUpdateFreeze(int value) { update_freeze = value; }

}  // namespace graphics
