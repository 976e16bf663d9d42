// Fixtures for the picture tests: a folder the named-file layer reads from,
// PNG writing through libpng, ImageMagick as the outside decoder, and page
// read-back.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "graphics/images/bmp.h"
#include "graphics/images/jpeg.h"
#include "graphics/images/picture_lookup.h"
#include "graphics/images/png.h"
#include "graphics/pages/page.h"
#include "tests/support/test_support.h"

namespace imagetest {

// Forgets what the lookup and the decoders remember of their last files, so
// a test that writes a name an earlier test wrote reads its own file.
inline void ForgetPictureFiles() {
    graphics::ForgetImageFileQuery();
    graphics::ForgetPngMemories();
    graphics::ForgetBmpMemory();
    graphics::ForgetJpegHeader();
}

// A temporary folder that the named-file layer reads loose picture files from
// while it lives; what was remembered of earlier files is forgotten.
class PictureFolder {
public:
    PictureFolder();
    ~PictureFolder();
    PictureFolder(const PictureFolder&) = delete;
    PictureFolder& operator=(const PictureFolder&) = delete;
    std::filesystem::path Path(const std::string& name) const { return dir_.path / name; }
    void Write(const std::string& name, const std::vector<uint8_t>& bytes) const;

private:
    testsupport::TempDir dir_;
    std::string previous_;
};

// Deterministic pixel bytes: a pattern with flat areas, gradients and noise.
std::vector<uint8_t> TestPattern(int width, int height, int channels, uint32_t seed);

// Writes a PNG with libpng: pixels in the file's own channel order (RGB,
// RGBA, grey, grey+alpha, palette index), rows packed.
struct PngRecipe {
    int width = 1;
    int height = 1;
    int colorType = 2;  // PNG_COLOR_TYPE_*
    int bitDepth = 8;
    bool interlaced = false;
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> palette;       // RGB triples
    std::vector<uint8_t> paletteAlpha;  // tRNS for palettes
    bool hasKey = false;                // tRNS key colour / grey
    int keyRed = 0, keyGreen = 0, keyBlue = 0, keyGrey = 0;
};
std::vector<uint8_t> EncodePng(const PngRecipe& recipe);

// ImageMagick's decode of a file: packed blue-green-red rows, and the alpha
// channel as packed grey (255 opaque). Empty when convert fails.
std::vector<uint8_t> MagickBgr(const std::filesystem::path& file);
std::vector<uint8_t> MagickAlpha(const std::filesystem::path& file);
// Runs convert with arguments; true when it exits 0.
bool MagickConvert(const std::vector<std::string>& args);
bool HaveMagick();

// A page's pixels as packed rows (width * bytes per pixel each).
std::vector<uint8_t> PackedRows(const graphics::TPage* page);
// 255 - v for each byte.
std::vector<uint8_t> Inverted(const std::vector<uint8_t>& bytes);

}  // namespace imagetest
