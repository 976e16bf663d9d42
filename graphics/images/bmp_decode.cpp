#include "graphics/images/bmp_decode.h"

#include <cstring>

namespace graphics {

namespace {

constexpr size_t kFileHeaderSize = 14;
constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiBitfields = 3;

struct BmpLayout {
    uint32_t headerSize = 0;
    int64_t width = 0;
    int64_t height = 0;   // magnitude
    bool topDown = false;
    int bits = 0;
    size_t paletteOffset = 0;  // from the start of the file
    size_t paletteEntrySize = 0;
    size_t paletteCount = 0;
    size_t pixelOffset = 0;
};

// Reads the bitmap header that starts at byte 14; false when a field does not
// fit the data or describes something this reader does not decode.
bool ReadLayout(std::span<const uint8_t> file, BmpLayout& layout) {
    const uint8_t* info = file.data() + kFileHeaderSize;
    size_t infoSpace = file.size() - kFileHeaderSize;
    if (infoSpace < 4) return false;
    layout.headerSize = ReadU32(info);
    if (layout.headerSize < 12 || layout.headerSize > infoSpace) return false;
    if (layout.headerSize == 12) {
        layout.width = ReadU16(info + 4);
        layout.height = ReadU16(info + 6);
        layout.bits = ReadU16(info + 10);
        layout.paletteEntrySize = 3;
        // A 12-byte header always lists 2^bits entries for the palette kinds.
        layout.paletteCount = layout.bits <= 8 ? (size_t{1} << layout.bits) : 0;
    } else {
        if (layout.headerSize < 16) return false;
        layout.width = static_cast<int32_t>(ReadU32(info + 4));
        int64_t height = static_cast<int32_t>(ReadU32(info + 8));
        layout.topDown = height < 0;
        layout.height = height < 0 ? -height : height;
        layout.bits = ReadU16(info + 14);
        uint32_t compression = layout.headerSize >= 20 ? ReadU32(info + 16) : kBiRgb;
        if (compression == kBiBitfields) {
            // Bit fields are read only in the one layout every writer uses for
            // 32 bits (blue, green, red, alpha bytes); the masks sit at 40..51
            // whether inside a larger header or right behind a 40-byte one.
            if (layout.bits != 32 || infoSpace < 52) return false;
            if (ReadU32(info + 40) != 0x00FF0000u || ReadU32(info + 44) != 0x0000FF00u ||
                ReadU32(info + 48) != 0x000000FFu) {
                return false;
            }
        } else if (compression != kBiRgb) {
            return false;  // run-length and other compressed data are not decoded
        }
        layout.paletteEntrySize = 4;
        uint32_t used = layout.headerSize >= 36 ? ReadU32(info + 32) : 0;
        if (used != 0) {
            layout.paletteCount = used;
        } else {
            layout.paletteCount = layout.bits <= 15 ? (size_t{1} << (layout.bits & 15)) : 0;
        }
    }
    if (layout.bits != 8 && layout.bits != 24 && layout.bits != 32) return false;
    layout.paletteOffset = kFileHeaderSize + layout.headerSize;
    uint32_t statedOffset = ReadU32(file.data() + 10);
    if (layout.bits != 8) {
        // A true-colour file's colour table is only a hint for palette
        // displays, of any length: it is never read, and the stated pixel
        // offset steps over it.
        if (statedOffset >= layout.paletteOffset && statedOffset <= file.size()) {
            layout.paletteCount = 0;
            layout.pixelOffset = statedOffset;
            return PictureSizeAllowed(layout.width, layout.height);
        }
    } else if (layout.paletteCount > 256) {
        return false;
    }
    size_t paletteEnd = layout.paletteOffset + layout.paletteCount * layout.paletteEntrySize;
    if (paletteEnd > file.size()) return false;
    if (layout.bits != 8) layout.paletteCount = 0;
    // The file header's pixel offset wins when it lies behind the palette: a
    // 40-byte header with bit fields has its masks in between.
    layout.pixelOffset = (statedOffset >= paletteEnd && statedOffset <= file.size()) ? statedOffset : paletteEnd;
    return PictureSizeAllowed(layout.width, layout.height);
}

size_t FileRowBytes(const BmpLayout& layout) {
    size_t w = static_cast<size_t>(layout.width);
    switch (layout.bits) {
        case 8: return (w + 3) & ~size_t{3};
        case 24: return (3 * w + 3) & ~size_t{3};
        default: return 4 * w;
    }
}

}  // namespace

bool DecodeBmp(std::span<const uint8_t> file, TPictureData& out) {
    out = TPictureData{};
    if (file.size() < kFileHeaderSize || file[0] != 'B' || file[1] != 'M') return false;
    BmpLayout layout;
    if (!ReadLayout(file, layout)) return false;
    size_t rowBytes = FileRowBytes(layout);
    size_t height = static_cast<size_t>(layout.height);
    if (rowBytes * height > file.size() - layout.pixelOffset) return false;

    int width = static_cast<int>(layout.width);
    bool is8bit = layout.bits == 8;
    if (!AllocatePicture(out, width, static_cast<int>(height), is8bit, layout.bits == 32)) return false;
    if (is8bit) {
        for (size_t i = 0; i < layout.paletteCount; ++i) {
            const uint8_t* entry = file.data() + layout.paletteOffset + i * layout.paletteEntrySize;
            out.palette[i * 4 + 0] = entry[0];
            out.palette[i * 4 + 1] = entry[1];
            out.palette[i * 4 + 2] = entry[2];
        }
    }
    bool anyAlpha = false;
    for (size_t r = 0; r < height; ++r) {
        size_t fileRow = layout.topDown ? r : height - 1 - r;
        const uint8_t* src = file.data() + layout.pixelOffset + fileRow * rowBytes;
        uint8_t* dst = out.Row(static_cast<int>(r));
        if (layout.bits == 8) {
            std::memcpy(dst, src, static_cast<size_t>(width));
        } else if (layout.bits == 24) {
            std::memcpy(dst, src, static_cast<size_t>(width) * 3);
        } else {
            uint8_t* alpha = out.AlphaRow(static_cast<int>(r));
            for (int x = 0; x < width; ++x) {
                dst[3 * x + 0] = src[4 * x + 0];
                dst[3 * x + 1] = src[4 * x + 1];
                dst[3 * x + 2] = src[4 * x + 2];
                uint8_t a = src[4 * x + 3];
                anyAlpha |= a != 0;
                alpha[x] = static_cast<uint8_t>(255 - a);
            }
        }
    }
    if (layout.bits == 32 && !anyAlpha) {
        // compatibility: a 32-bit file whose alpha bytes are all 0 was written
        // without transparency, not as a fully transparent picture.
        out.hasAlpha = false;
        out.alpha.clear();
    }
    return true;
}

}  // namespace graphics
