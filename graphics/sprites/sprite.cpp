// The sprite records, their list and ids, and the seams through which the
// composition and the page commands see them.
#include "graphics/sprites/sprite.h"

#include "engine/vm/vm_clock.h"
#include "graphics/pages/handles.h"
#include "graphics/pages/page_commands.h"
#include "graphics/screen/dirty.h"
#include "graphics/screen/present.h"
#include "graphics/screen/sprite_view.h"

namespace graphics {

TSprite* SpriteList = nullptr;

namespace {

HandleTable<TSprite> sprite_table;
// The bottom sprite. It is null exactly when SpriteList is, so list edits must keep both ends in
// step.
TSprite* tail = nullptr;
// Raised in CreateSprite and lowered in FreeRecord, so relinking a sprite to restack it leaves the
// count alone.
int sprite_count = 0;
bool seams_installed = false;

// Copies the sprite's state as it is now, so later changes to the record do not show in the view.
// The stamp is the exception: it points into the live record, so a write through it reaches the
// sprite, and the pointer dies with the sprite.
TSpriteView ViewOf(TSprite* s) {
    TSpriteView v;
    v.sprite = s;
    v.source = s->source;
    v.source_rect = s->src;
    v.dest = s->dest;
    v.x = s->x;
    v.y = s->y;
    v.alpha = s->alpha;
    v.hide = s->hide;
    v.transform = s->transform.on != 0;
    v.work = s->transform.work;
    v.work_rect = TRect{s->transform.work_x, s->transform.work_y, s->transform.work_w, s->transform.work_h};
    v.stamp = &s->transform.stamp;
    v.smooth = s->smooth.on != 0;
    v.smooth_work = s->smooth.work;
    return v;
}

void EachView(bool tail_first, const std::function<void(const TSpriteView&)>& visit) {
    // The next link is read before the visit: a visit may not free, but the
    // composition's update seam runs outside this walk.
    for (TSprite* s = tail_first ? tail : SpriteList; s;) {
        TSprite* following = tail_first ? s->prev : s->next;
        visit(ViewOf(s));
        s = following;
    }
}

// Drops a page being freed from every sprite that holds it, so nothing
// draws from or marks freed memory.
void ForgetFreedPage(TPage* page) {
    for (TSprite* s = SpriteList; s; s = s->next) {
        if (s->source == page) s->source = nullptr;
        if (s->dest == page) s->dest = nullptr;
        if (s->transform.work == page) {
            s->transform.work = nullptr;
            // A stamp of 0 asks for a rebuild; a leftover one would vouch for a work page that is
            // gone.
            s->transform.stamp = 0;
        }
        if (s->smooth.work == page) s->smooth.work = nullptr;
    }
}

TPage* SourceOfHandle(uint32_t id) {
    TSprite* s = SpriteFromHandle(id);
    return s ? s->source : nullptr;
}

bool ShowsPage(const TPage* page) { return IsSpriteSourcePage(page) != 0; }
bool DrawsOntoPage(const TPage* page) { return IsSpriteDestPage(page) != 0; }

// A work page goes with its alpha page.
void FreeWorkPage(TPage* page, int force) {
    if (!page) return;
    TPage* alpha = page->alphaPage;
    if (FreePage(page, force) == 0 && alpha && alpha != page) FreePage(alpha, force);
}

// Deletes the record, so callers must first copy out the work pages and release the destination's
// grid.
void FreeRecord(TSprite* s) {
    UnlinkSprite(s);
    --sprite_count;
    sprite_table.Remove(s->id);
    delete s;
}

}  // namespace

// Runs once until DestroyAllSprites clears the flag; CreateSprite calls it each time.
void InstallSpriteSeams() {
    if (seams_installed) return;
    seams_installed = true;
    SetSpriteSource({EachView, [](void* s) { UpdateSprite(static_cast<TSprite*>(s)); }});
    SetSpritePageQueries({ShowsPage, DrawsOntoPage, SourceOfHandle});
    AddPageFreeHook(ForgetFreedPage);
}

TSprite* SpriteListTail() { return tail; }

// The head and tail move only if they point at s, so unlinking a sprite that is in no list changes
// nothing.
void UnlinkSprite(TSprite* s) {
    if (s->prev) s->prev->next = s->next;
    else if (SpriteList == s) SpriteList = s->next;
    if (s->next) s->next->prev = s->prev;
    else if (tail == s) tail = s->prev;
    // Cleared links matter for reinsertion: InsertSpriteAbove does not set s->prev at the head,
    // and sets neither link in an empty list.
    s->prev = s->next = nullptr;
}

// Expects s to be unlinked with null links, and at, when given, to be in the list.
void InsertSpriteAbove(TSprite* s, TSprite* at) {
    if (!at) at = SpriteList;
    if (!at) {
        SpriteList = tail = s;
        return;
    }
    // The head has no previous sprite, so it needs its own case; the general path below
    // dereferences at->prev.
    if (at == SpriteList && s != at) {
        s->next = at;
        at->prev = s;
        SpriteList = s;
        return;
    }
    s->prev = at->prev;
    s->next = at;
    at->prev->next = s;
    at->prev = s;
}

void InsertSpriteBelow(TSprite* s, TSprite* at) {
    // Covers insertion at the bottom, including an empty list, where tail is null and s becomes
    // the head as well.
    if (!at || !at->next) {
        TSprite* bottom = at ? at : tail;
        s->prev = bottom;
        s->next = nullptr;
        if (bottom) bottom->next = s;
        else SpriteList = s;
        tail = s;
        return;
    }
    // Below one sprite is above the next: with A, B, C from the top, inserting below A goes above
    // B and gives A, s, B, C.
    InsertSpriteAbove(s, at->next);
}

TSprite* CreateSprite(TPage* source, int sx, int sy, int sw, int sh, TPage* dest) {
    InstallSpriteSeams();
    auto* s = new TSprite();
    s->id = sprite_table.Add(s);
    s->source = source;
    s->src = TRect{sx, sy, sw, sh};
    s->initial_x = sx;
    s->initial_y = sy;
    s->dest = dest;
    const uint32_t now = engine::GetVmTick();
    // Both tables count their first entry from creation, not from clock zero.
    s->frame.t.entry_start = now;
    s->alpha_anim.t.entry_start = now;
    // A new sprite founds its own group.
    s->group = s->id;
    InsertSpriteAbove(s, nullptr);
    ++sprite_count;
    // Paired with RemoveDirtyGridUser in FreeSprite and DestroyAllSprites; a path that frees
    // sprites without it would leave the grid with a user too many.
    AddDirtyGridUser(dest);
    return s;
}

void FreeSprite(TSprite* s) {
    if (!s || s->permanent) return;
    RemoveDirtyGridUser(s->dest);
    // Saved before FreeRecord deletes the sprite. The pages go last, when no list entry of this
    // sprite refers to them any more.
    TPage* work = s->transform.work;
    TPage* smooth = s->smooth.work;
    FreeRecord(s);
    FreeWorkPage(work, 0);
    FreeWorkPage(smooth, 0);
}

TSprite* SpriteFromHandle(uint32_t id) { return id == 0 ? nullptr : sprite_table.Find(id); }

int IsNotSprite(uint32_t id) { return SpriteFromHandle(id) ? 0 : 1; }

int IsSpriteSourcePage(const TPage* page) {
    if (!page) return 0;
    for (TSprite* s = SpriteList; s; s = s->next)
        if (s->source == page) return 1;
    return 0;
}

int IsSpriteDestPage(const TPage* page) {
    if (!page) return 0;
    for (TSprite* s = SpriteList; s; s = s->next)
        if (s->dest == page) return 1;
    return 0;
}

int CountSprites() { return sprite_count; }

void MakeSpritesPermanent() {
    // From here FreeSprite returns early for these sprites; ones created later start unmarked.
    for (TSprite* s = SpriteList; s; s = s->next) s->permanent = 1;
    KeepAllDirtyGrids();
}

// Stops the timed state of each sprite, moves it off the page and then tries to free it. Permanent
// sprites survive FreeSprite, so this reset is what they carry into the next game. Grids and pages
// are swept only after the loop, once the freed sprites no longer use them.
void ReleaseAllSprites() {
    for (TSprite* s = SpriteList; s;) {
        // Read first, because FreeSprite may delete s.
        TSprite* next = s->next;
        s->move.state = 0;
        s->frame.t.state = 0;
        s->alpha_anim.t.state = 0;
        s->rotation.state = 0;
        s->scale_x.t.state = 0;
        s->scale_y.t.state = 0;
        s->hide = 0;
        // A work page made before the start-up script ended is kept and
        // would outlive the sprite's use of it; it is rebuilt when needed.
        TPage* work = s->transform.work;
        // Detached before the free, so that FreeSprite does not free the same page again.
        s->transform.work = nullptr;
        s->transform.stamp = 0;
        FreeWorkPage(work, 1);
        s->x = s->y = kSpriteOffPage;
        if (s->transform.on) {
            // The position is the sprite's centre, so the work page's corner lies half its size
            // before it: a width of 200 gives 99900.
            s->transform.work_x = kSpriteOffPage - s->transform.work_w / 2;
            s->transform.work_y = kSpriteOffPage - s->transform.work_h / 2;
        }
        FreeSprite(s);
        s = next;
    }
    FreeUnusedDirtyGrids();
    // The sweep may have taken the front page's grid along with its last user, so it is created
    // again.
    if (GetFrontPage() && !FindDirtyGrid(GetFrontPage())) CreateFrontPageGrid(1);
    FreeUnkeptPages();
    SetUpdateFreeze(0);
}

void DestroyAllSprites() {
    // Takes the head until the list is empty. FreeRecord is called directly because FreeSprite
    // would refuse permanent sprites and the loop would never end.
    while (SpriteList) {
        TSprite* s = SpriteList;
        RemoveDirtyGridUser(s->dest);
        TPage* work = s->transform.work;
        TPage* smooth = s->smooth.work;
        FreeRecord(s);
        FreeWorkPage(work, 1);
        FreeWorkPage(smooth, 1);
    }
    // Lets the next CreateSprite install the seams again, after the two calls below have emptied
    // them.
    seams_installed = false;
    SetSpritePageQueries({});
    SetSpriteSource({});
}

void MarkSpriteArea(TSprite* s) {
    if (s->transform.on) {
        // The rectangle is in the work page's own coordinates, so it starts at (0, 0) and not at
        // work_x, work_y.
        MarkDirtyRect(s->transform.work, TRect{0, 0, s->transform.work_w, s->transform.work_h});
    } else {
        MarkDirtyRect(s->source, s->src);
    }
}

void MarkSpriteOnce(TSprite* s) {
    if (s->updated) return;
    MarkDirtyRect(s->source, s->src);
    s->updated = 1;
}

}  // namespace graphics
