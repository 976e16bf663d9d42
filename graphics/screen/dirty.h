// Dirty marking: every drawing operation ends by marking the rectangle it
// changed on its page; a change reaches the screen only through this marking.
#pragma once

#include "graphics/pages/page.h"

namespace graphics {

// Marks r (clipped to the page) dirty on the page and on every page on which
// a sprite shows it. Nothing is marked while the screen is locked.
void MarkDirtyRect(TPage* page, const TRect& r);

}  // namespace graphics
