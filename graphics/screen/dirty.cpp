#include "graphics/screen/dirty.h"

namespace graphics {

// The composition's grids are not built yet: a page with no grid has nothing
// to mark, which is every page for now.
void MarkDirtyRect(TPage*, const TRect&) {}

}  // namespace graphics
