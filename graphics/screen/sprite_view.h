// What the composition reads of the sprites. The sprite module registers a
// source that walks its list; until it does, there are no sprites.
#pragma once

#include <functional>

#include "graphics/pages/page.h"

namespace graphics {

struct TSpriteView {
    void* sprite = nullptr;      // the sprite record, passed back to update
    TPage* source = nullptr;     // source page and rect
    TRect source_rect;
    TPage* dest = nullptr;       // destination page and position
    int x = 0, y = 0;
    int alpha = 0;               // level: 0 opaque, 255 not drawn
    int hide = 0;                // hide counter; drawn only at 0
    bool transform = false;      // rotated or scaled through a work page
    TPage* work = nullptr;       // the transform's work page, or null
    TRect work_rect;             // where the work page lands on dest
    int* stamp = nullptr;        // validity stamp of the work page
    bool smooth = false;         // smooth animation through its own page
    TPage* smooth_work = nullptr;
};

struct TSpriteSource {
    // Calls visit for every sprite, from the head (top) to the tail, or from
    // the tail (bottom) to the head.
    std::function<void(bool tail_first, const std::function<void(const TSpriteView&)>& visit)> each;
    // UpdateSprite: timed moves, animation and transforms of one sprite.
    std::function<void(void* sprite)> update;
};

void SetSpriteSource(TSpriteSource source);

// The composition's walks; nothing without a source.
void EachSprite(bool tail_first, const std::function<void(const TSpriteView&)>& visit);
// UpdateSprite of every sprite (head to tail) that `which` selects.
void UpdateSprites(const std::function<bool(const TSpriteView&)>& which);

}  // namespace graphics
