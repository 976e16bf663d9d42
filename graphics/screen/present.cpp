#include "graphics/screen/present.h"

namespace graphics {

namespace {

TPage* front_page = nullptr;

// A front page that is freed is no longer shown.
void DropFreedFrontPage(TPage* page) {
    if (page == front_page) front_page = nullptr;
}

}  // namespace

void SetFrontPage(TPage* page) {
    AddPageFreeHook(DropFreedFrontPage);
    front_page = page;
}

TPage* GetFrontPage() { return front_page; }

}  // namespace graphics
