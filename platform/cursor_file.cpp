// Reading .cur / .ico files: directory, entry, BITMAPINFOHEADER, colour
// bitmap (1, 4, 8, 24 or 32 bits) and the 1-bit AND mask, every read bounded.
#include "platform/cursor_file.h"

#include <cstdlib>

namespace platform {

namespace {

// Little-endian reads at byte offsets. U16 and U32 check nothing, so a caller must first have the
// range confirmed by Has. Has compares n with what is left after at, so a huge offset or size
// taken from the file cannot wrap around.
struct Reader {
    std::span<const uint8_t> data;
    bool Has(size_t at, size_t n) const { return at <= data.size() && n <= data.size() - at; }
    uint16_t U16(size_t at) const { return static_cast<uint16_t>(data[at] | (data[at + 1] << 8)); }
    uint32_t U32(size_t at) const {
        return static_cast<uint32_t>(data[at]) | (static_cast<uint32_t>(data[at + 1]) << 8) |
               (static_cast<uint32_t>(data[at + 2]) << 16) | (static_cast<uint32_t>(data[at + 3]) << 24);
    }
};

}  // namespace

namespace {

// The directory's entry count, 0 for a file that is no cursor or icon file.
int EntryCount(const Reader& r) {
    if (!r.Has(0, 6) || r.U16(0) != 0) return 0;
    const uint16_t type = r.U16(2);
    if (type != 1 && type != 2) return 0;
    // A 40-byte file that claims 5 entries counts as 2: the second entry ends at byte 38, a third
    // would need 54.
    int count = r.U16(4);
    // Entries beyond the data are not there.
    while (count > 0 && !r.Has(6 + 16 * static_cast<size_t>(count - 1), 16)) --count;
    return count;
}

// index must be below EntryCount, which has shown that this 16-byte entry lies inside the data.
// The entry's offset and size cut out one bitmap, whose header is checked before one pass fills in
// colours and a second settles transparency.
std::optional<CursorImage> DecodeEntry(const Reader& r, int index) {
    const size_t entry = 6 + 16 * static_cast<size_t>(index);
    CursorImage img;
    // Only type 2 keeps a hot spot in these two fields; for type 1 it stays at 0, 0.
    if (r.U16(2) == 2) {
        img.hotX = r.U16(entry + 4);
        img.hotY = r.U16(entry + 6);
    }
    uint32_t size = r.U32(entry + 8), offset = r.U32(entry + 12);
    const std::span<const uint8_t> data = r.data;
    // At least 40 bytes lets the header fields below be read without further checks, as the last
    // of them ends at byte 36.
    if (!r.Has(offset, size) || size < 40) return std::nullopt;
    Reader dib{data.subspan(offset, size)};
    uint32_t headerSize = dib.U32(0);
    int32_t width = static_cast<int32_t>(dib.U32(4));
    int32_t doubledHeight = static_cast<int32_t>(dib.U32(8));
    uint16_t bpp = dib.U16(14);
    uint32_t compression = dib.U32(16);
    uint32_t colorsUsed = dib.U32(32);
    // A PNG inside ends here: its first four bytes read as a header size of 0x474E5089, more than
    // the entry holds.
    if (headerSize < 40 || headerSize > size || compression != 0) return std::nullopt;
    // The stored height counts colour rows and mask rows together, so 64 means 32 visible rows,
    // and an odd number cannot be split.
    if (width <= 0 || width > 256 || doubledHeight <= 0 || doubledHeight > 512 || doubledHeight % 2) return std::nullopt;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return std::nullopt;
    int height = doubledHeight / 2;
    size_t paletteCount = bpp <= 8 ? (colorsUsed ? colorsUsed : (1u << bpp)) : 0;
    if (paletteCount > 256) return std::nullopt;
    size_t palette = headerSize;
    // Rows are padded to whole 4-byte units: 33 pixels of 24 bits are 792 bits, which take 100
    // bytes, and their mask row takes 8.
    size_t colorStride = ((static_cast<size_t>(width) * bpp + 31) / 32) * 4;
    size_t maskStride = ((static_cast<size_t>(width) + 31) / 32) * 4;
    size_t pixels = palette + paletteCount * 4;
    size_t mask = pixels + colorStride * height;
    // The palette lies before the pixels, so this check covers its entries too. Missing colour
    // data fails the image, while a mask cut short is only noted.
    if (!dib.Has(pixels, colorStride * height)) return std::nullopt;
    bool haveMask = dib.Has(mask, maskStride * height);
    img.width = width;
    img.height = height;
    img.argb.assign(static_cast<size_t>(width) * height, 0);
    bool anyAlpha = false;
    for (int y = 0; y < height; ++y) {
        size_t row = pixels + static_cast<size_t>(height - 1 - y) * colorStride;  // bottom-up
        for (int x = 0; x < width; ++x) {
            uint32_t b, g, red, a = 0xFF;
            if (bpp >= 24) {
                size_t p = row + static_cast<size_t>(x) * (bpp / 8);
                b = dib.data[p], g = dib.data[p + 1], red = dib.data[p + 2];
                if (bpp == 32) {
                    a = dib.data[p + 3];
                    // A 32-bit image whose alpha bytes are all 0 counts as having no alpha; taken
                    // literally it would be invisible.
                    anyAlpha = anyAlpha || a != 0;
                }
            } else {
                size_t bit = static_cast<size_t>(x) * bpp;
                // The leftmost pixel sits in the highest bits. With 4 bits, x = 3 starts at bit
                // 12: byte 1, shift 0, the low half.
                uint32_t idx = (dib.data[row + bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
                if (idx >= paletteCount) idx = 0;
                size_t q = palette + idx * 4;
                b = dib.data[q], g = dib.data[q + 1], red = dib.data[q + 2];
            }
            img.argb[static_cast<size_t>(y) * width + x] = (a << 24) | (red << 16) | (g << 8) | b;
        }
    }
    // Without an alpha channel the AND mask says what is transparent.
    if (!anyAlpha && haveMask) {
        for (int y = 0; y < height; ++y) {
            size_t row = mask + static_cast<size_t>(height - 1 - y) * maskStride;
            for (int x = 0; x < width; ++x) {
                bool transparent = (dib.data[row + x / 8] >> (7 - x % 8)) & 1;
                uint32_t& px = img.argb[static_cast<size_t>(y) * width + x];
                px = transparent ? 0 : (px | 0xFF000000u);
            }
        }
    } else if (!anyAlpha) {
        for (auto& px : img.argb) px |= 0xFF000000u;
    }
    return img;
}

}  // namespace

std::optional<CursorImage> DecodeCursorFile(std::span<const uint8_t> data) {
    Reader r{data};
    if (EntryCount(r) == 0) return std::nullopt;
    return DecodeEntry(r, 0);
}

std::optional<CursorImage> DecodeCursorFile(std::span<const uint8_t> data, int width, int height) {
    Reader r{data};
    const int count = EntryCount(r);
    if (count == 0 || width <= 0 || height <= 0 || width > 256 || height > 256) return std::nullopt;
    // The directory's sizes (0 stands for 256); the first of equals wins.
    int best = 0, best_distance = -1;
    for (int i = 0; i < count; ++i) {
        const size_t entry = 6 + 16 * static_cast<size_t>(i);
        const int w = r.data[entry] ? r.data[entry] : 256, h = r.data[entry + 1] ? r.data[entry + 1] : 256;
        // For 32 x 32, entries of 16 x 16 and 48 x 48 are both at distance 32, so the earlier one
        // is kept.
        const int distance = std::abs(w - width) + std::abs(h - height);
        if (best_distance < 0 || distance < best_distance) best = i, best_distance = distance;
    }
    // Only the chosen entry is tried; no other replaces it when it fails to decode. The bitmap's
    // own size may differ from the directory's, so that size decides about scaling.
    std::optional<CursorImage> img = DecodeEntry(r, best);
    if (!img || (img->width == width && img->height == height)) return img;
    // Nearest-pixel scaling keeps the mask's hard edges.
    CursorImage scaled;
    scaled.width = width;
    scaled.height = height;
    // The hot spot shrinks or grows with the picture, rounded down: 10 in a 48-wide image becomes
    // 6 at width 32.
    scaled.hotX = img->hotX * width / img->width;
    scaled.hotY = img->hotY * height / img->height;
    scaled.argb.resize(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            scaled.argb[static_cast<size_t>(y) * width + x] =
                img->argb[static_cast<size_t>(y * img->height / height) * img->width + x * img->width / width];
    return scaled;
}

}  // namespace platform
