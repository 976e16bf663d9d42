/*
 * Checks picture sizes, sets up the pixel buffers that decoders fill, and reads a stream into
 * memory up to a limit.
 */
#include "graphics/images/picture_data.h"

namespace graphics {

bool PictureSizeAllowed(int64_t width, int64_t height) {
    if (width < 1 || height < 1 || width > kMaxPictureSide || height > kMaxPictureSide) return false;
    // The wider 24-bit stride is used for both formats: a width of 5 takes 16 bytes a row in
    // 24-bit but 8 in 8-bit.
    return Stride24(width) * height <= kMaxPictureBytes;
}

bool AllocatePicture(TPictureData& picture, int width, int height, bool is8bit, bool withAlpha) {
    if (!PictureSizeAllowed(width, height)) return false;
    picture.width = width;
    picture.height = height;
    picture.is8bit = is8bit;
    picture.stride = static_cast<int>(is8bit ? Stride8(width) : Stride24(width));
    picture.pixels.assign(static_cast<size_t>(picture.stride) * static_cast<size_t>(height), 0);
    picture.hasAlpha = withAlpha;
    picture.alphaStride = static_cast<int>(Stride8(width));
    if (withAlpha) {
        picture.alpha.assign(static_cast<size_t>(picture.alphaStride) * static_cast<size_t>(height), 0);
    } else {
        picture.alpha.clear();
    }
    return true;
}

bool ReadRestOfStream(FILE* file, std::vector<uint8_t>& bytes, size_t limit) {
    bytes.clear();
    uint8_t chunk[65536];
    for (;;) {
        size_t got = std::fread(chunk, 1, sizeof chunk, file);
        // A chunk over the limit is refused before it is stored, so bytes.size() never passes
        // limit and the subtraction cannot wrap.
        if (got > limit - bytes.size()) return false;
        bytes.insert(bytes.end(), chunk, chunk + got);
        // A short read means end of stream or an error, and ferror tells which.
        if (got < sizeof chunk) return std::ferror(file) == 0;
    }
}

}  // namespace graphics
