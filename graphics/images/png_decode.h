// The PNG glue around libpng: header and picture reading from an open stream.
// Library errors come back through libpng's error jump inside the C-facing
// helpers and leave them as result codes; nothing is thrown across libpng.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>

#include "graphics/images/picture_data.h"

namespace graphics {

// The outcome of a PNG read. The readers throw it from their steps and catch
// it at their edge (the system's one exception); it never crosses libpng.
enum TPngResult : int {
    kPngOk = 0,
    kPngNotOpened = 1,
    kPngNoReadStruct = 2,
    kPngNoInfoStruct = 3,
    kPngBadColorType = 4,
    kPngBadBitDepth = 5,
    kPngBadInterlace = 6,
    kPngLibraryError = 7,
};

struct TPngHeader {
    int width = 0;
    int height = 0;
    int bitDepth = 0;
    int colorType = 0;
    int interlace = 0;
    bool hasTransparency = false;  // a tRNS chunk that applies to the colour type
    // Whether the decoded picture has an alpha page: an alpha channel or tRNS.
    bool HasAlphaPage() const;
};

// Reads the header chunks of a PNG stream and checks that this reader decodes
// it (8-bit depth of the five colour types, no or Adam7 interlace). Throws
// TPngResult on every outcome other than success.
TPngHeader ReadPngHeaderFrom(FILE* file);
// Where decoded rows go: the top-left byte and row distance of the colour
// rows (3 bytes a pixel) and, for pictures with an alpha page, of the alpha
// rows (1 byte a pixel).
struct TPngRows {
    uint8_t* colour = nullptr;
    int colourStride = 0;
    uint8_t* alpha = nullptr;
    int alphaStride = 0;
};
// Given the checked header, fills the rows; false to stop.
using PngRowTarget = std::function<bool(const TPngHeader& header, TPngRows& rows)>;

// Decodes a PNG stream into blue-green-red pixels and, when the picture has
// transparency, its inverted alpha. Throws TPngResult on failure (the rows
// then hold a partial picture).
void DecodePngFrom(FILE* file, const PngRowTarget& target);
// The same into a picture record.
void DecodePngFrom(FILE* file, TPictureData& out);

}  // namespace graphics
