// The front page: the page shown in the main window.
#pragma once

#include "graphics/pages/page.h"

namespace graphics {

void SetFrontPage(TPage* page);
TPage* GetFrontPage();

}  // namespace graphics
