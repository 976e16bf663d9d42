// The script commands that create, query and release pages, load pictures
// into pages and draw on pages.
#pragma once

#include <cstdint>

#include "graphics/pages/page.h"

namespace graphics {

// Registers every page and picture command; start-up calls it once.
void RegisterPageCommands();

// The families RegisterPageCommands registers.
void RegisterPageLifeCommands();
void RegisterPictureCommands();
void RegisterFillCommands();
void RegisterCopyCommands();
void RegisterEffectCommands();

// What the page commands ask about sprites. The sprite module answers
// through SetSpritePageQueries; until it does, the composition's view of the
// sprites (sprite_view.h) answers the page questions and no handle is a
// sprite.
struct TSpritePageQueries {
    bool (*shows_page)(const TPage* page) = nullptr;        // some sprite's source page
    bool (*draws_onto_page)(const TPage* page) = nullptr;   // some sprite's destination page
    TPage* (*source_of_sprite)(uint32_t handle) = nullptr;  // null when the handle is no sprite
};
void SetSpritePageQueries(const TSpritePageQueries& queries);

bool PageShownBySprite(const TPage* page);
bool PageUnderSprite(const TPage* page);
// The source page of a live sprite handle, else null.
TPage* SpriteSourcePage(uint32_t handle);

// Frees the alpha page a page owns (not when kept or still drawn from or
// onto; it then stays alive, no longer owned) and clears the owns flag.
void ReleaseOwnedAlpha(TPage* page);

}  // namespace graphics
