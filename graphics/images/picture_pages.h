// Pages made from decoded pictures, and page copies for the readers' and the
// cache's memories.
#pragma once

#include "graphics/images/picture_data.h"
#include "graphics/pages/page.h"

namespace graphics {

// The colour page of a picture (8-bit pictures with their palette); null when
// no page can be made.
TPage* MakeColourPage(const TPictureData& picture, int keep);
// The picture's inverted alpha as an 8-bit page with the grey palette; null
// when the picture has no alpha.
TPage* MakeAlphaPage(const TPictureData& picture, int keep);
// A new page of the same size and format with the pixels and palette copied.
TPage* CopyPage(const TPage* page, int keep);

}  // namespace graphics
