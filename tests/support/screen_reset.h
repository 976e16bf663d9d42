// Puts the screen back as the program starts it: no sprites (permanent ones
// too), no freeze, no presentation state, no dirty grids and no pages (tests
// and fuzz targets call it after each case).
#pragma once

#include "graphics/pages/page.h"
#include "graphics/screen/dirty.h"
#include "graphics/screen/present.h"
#include "graphics/screen/sprite_view.h"
#include "graphics/sprites/sprite.h"

namespace testsupport {

inline void FreeScreenState() {
    graphics::DestroyAllSprites();
    graphics::SetSpriteSource({});
    graphics::SetUpdateFreeze(0);
    graphics::ResetPresentation();
    while (graphics::DirtyGridList) {
        graphics::DirtyGridList->users = 0;
        graphics::DirtyGridList->keep = 0;
        graphics::FreeUnusedDirtyGrids();
    }
    graphics::FreeAllPages();
}

}  // namespace testsupport
