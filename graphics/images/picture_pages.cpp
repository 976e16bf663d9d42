/*
 * Makes pages from decoded pictures and from other pages. Each maker creates a raw page of the
 * right format, passes keep on to it, copies the rows and, where needed, fills the palette; a page
 * that cannot be created gives null.
 */
#include "graphics/images/picture_pages.h"

#include <algorithm>
#include <cstring>

namespace graphics {

namespace {

// Equal strides allow a single copy, padding included, so both buffers must hold stride times
// height bytes. Otherwise rows go one by one, and callers pass the smaller stride as rowBytes so
// that neither row is overrun.
void CopyRows(uint8_t* dst, int dstStride, const uint8_t* src, int srcStride, int rowBytes, int height) {
    if (dstStride == srcStride) {
        std::memcpy(dst, src, static_cast<size_t>(dstStride) * static_cast<size_t>(height));
        return;
    }
    for (int y = 0; y < height; ++y) {
        std::memcpy(dst + static_cast<size_t>(y) * dstStride, src + static_cast<size_t>(y) * srcStride,
                    static_cast<size_t>(rowBytes));
    }
}

}  // namespace

TPage* MakeColourPage(const TPictureData& picture, int keep) {
    TPage* page = picture.is8bit ? CreatePage8Raw(picture.width, picture.height, keep)
                                 : CreatePage24Raw(picture.width, picture.height, keep);
    if (!page) return nullptr;
    CopyRows(page->bits, page->stride, picture.pixels.data(), picture.stride,
             std::min(page->stride, picture.stride), picture.height);
    if (picture.is8bit && page->palette) {
        for (int i = 0; i < 256; ++i) {
            // Palette entries are four bytes apart, so entry 2 is read from bytes 8 to 10; the
            // fourth byte is not taken over but set to 0.
            page->palette[i].blue = picture.palette[4 * i + 0];
            page->palette[i].green = picture.palette[4 * i + 1];
            page->palette[i].red = picture.palette[4 * i + 2];
            page->palette[i].reserved = 0;
        }
    }
    return page;
}

// Only pixels are written here; the palette stays as CreatePage8Raw set it.
TPage* MakeAlphaPage(const TPictureData& picture, int keep) {
    if (!picture.hasAlpha) return nullptr;
    TPage* page = CreatePage8Raw(picture.width, picture.height, keep);
    if (!page) return nullptr;
    CopyRows(page->bits, page->stride, picture.alpha.data(), picture.alphaStride,
             std::min(page->stride, picture.alphaStride), picture.height);
    return page;
}

// The alphaPage link of the source is not carried over to the copy.
TPage* CopyPage(const TPage* source, int keep) {
    if (!source) return nullptr;
    TPage* page = source->is8bit ? CreatePage8Raw(source->width, source->height, keep)
                                 : CreatePage24Raw(source->width, source->height, keep);
    if (!page) return nullptr;
    CopyRows(page->bits, page->stride, source->bits, source->stride, std::min(page->stride, source->stride),
             source->height);
    if (source->is8bit && page->palette && source->palette) {
        std::memcpy(page->palette, source->palette, sizeof(RgbQuad) * 256);
    }
    return page;
}

}  // namespace graphics
