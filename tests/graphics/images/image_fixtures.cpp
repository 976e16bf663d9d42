/*
 * Makes the pictures that image tests decode and brings the results into a form that can be
 * compared. TestPattern gives repeatable pixels, EncodePng turns them into a PNG in memory, and
 * PictureFolder puts files where the picture lookup finds them. The Magick functions run
 * ImageMagick's convert as a second opinion on the same files. PackedRows and the Magick readers
 * both return rows without padding, so a page and a reference compare as plain byte vectors.
 */
#include "tests/graphics/images/image_fixtures.h"

#include <png.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdio>
#include <stdexcept>

#include "engine/files/archive.h"
#include "platform/pathmap.h"
#include "tests/support/run_program.h"

namespace imagetest {

// The base directory is one global setting, so the old value is saved before it is replaced.
// Cached listings and remembered picture files belong to the previous folder and must go too, or a
// name could be answered from there.
PictureFolder::PictureFolder() : previous_(engine::GetArchiveBaseDirOnDisk()) {
    engine::SetArchiveBaseDirOnDisk(dir_.path.string());
    platform::ForgetFolderCache();
    ForgetPictureFiles();
}

// Puts back the directory found at construction, so nested folders must be destroyed in reverse
// order.
PictureFolder::~PictureFolder() {
    engine::SetArchiveBaseDirOnDisk(previous_);
    platform::ForgetFolderCache();
}

void PictureFolder::Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    testsupport::WriteFileBytes(dir_.path / name, bytes);
    // The folder listing the lookup cached is out of date now.
    platform::ForgetFolderCache();
}

// The same arguments give the same bytes, so a test can call this again in place of storing the
// pixels. The picture mixes flat, gradient and noise areas, in blocks 4 wide and 3 high that shift
// with the channel.
std::vector<uint8_t> TestPattern(int width, int height, int channels, uint32_t seed) {
    std::vector<uint8_t> out(static_cast<size_t>(width) * height * channels);
    uint32_t state = seed * 2654435761u + 1;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < channels; ++c) {
                // Advances for each byte, including those in flat and gradient blocks, so a noise
                // value depends on its position and the seed alone.
                state = state * 1103515245u + 12345u;
                uint8_t value;
                // At x 5, y 4, channel 1 this is (1 + 1 + 1) % 3 = 0, so the byte is 40 + 17 = 57.
                // A one-channel picture of at most 4 by 3 lies wholly in zone 0: its bytes are 17
                // whatever the seed.
                int zone = ((x / 4) + (y / 3) + c) % 3;
                if (zone == 0) value = static_cast<uint8_t>(40 * c + 17);           // flat
                else if (zone == 1) value = static_cast<uint8_t>(x * 7 + y * 3 + c);  // gradient
                else value = static_cast<uint8_t>(state >> 16);                       // noise
                out[(static_cast<size_t>(y) * width + x) * channels + c] = value;
            }
        }
    }
    return out;
}

namespace {

struct PngWriteBuffer {
    std::vector<uint8_t> bytes;
};

// libpng delivers the file in many pieces, so each is appended to what came before.
void WriteToBuffer(png_structp png, png_bytep data, png_size_t length) {
    auto* buffer = static_cast<PngWriteBuffer*>(png_get_io_ptr(png));
    buffer->bytes.insert(buffer->bytes.end(), data, data + length);
}

// Passed because libpng would otherwise use its default flush, which expects the I/O pointer to be
// a FILE.
void FlushNothing(png_structp) {}

int Channels(int colorType) {
    switch (colorType) {
        case PNG_COLOR_TYPE_RGB: return 3;
        case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
        case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
        default: return 1;
    }
}

}  // namespace

// Writes the recipe through libpng and returns the file's bytes. The pixels must hold height full
// rows, as the row pointers go straight into them.
std::vector<uint8_t> EncodePng(const PngRecipe& recipe) {
    PngWriteBuffer buffer;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<png_bytep> rows(recipe.height);
    // The depth is divided down to whole bytes, so it has to be 8 or 16. Nine RGBA pixels at 8
    // bits take 9 * 4 * 1 = 36.
    const size_t rowBytes = static_cast<size_t>(recipe.width) * Channels(recipe.colorType) * (recipe.bitDepth / 8);
    for (int y = 0; y < recipe.height; ++y) {
        rows[y] = const_cast<png_bytep>(recipe.pixels.data() + y * rowBytes);
    }
    std::vector<png_color> palette;
    for (size_t i = 0; i + 2 < recipe.palette.size(); i += 3) {
        palette.push_back(png_color{recipe.palette[i], recipe.palette[i + 1], recipe.palette[i + 2]});
    }
    // libpng reports errors by jumping back here. The vectors are built before this point, so the
    // jump skips no destructor, and the failure leaves as an exception.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("libpng write failed");
    }
    png_set_write_fn(png, &buffer, WriteToBuffer, FlushNothing);
    png_set_IHDR(png, info, recipe.width, recipe.height, recipe.bitDepth, recipe.colorType,
                 recipe.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    png_color_16 key{};
    key.red = static_cast<png_uint_16>(recipe.keyRed);
    key.green = static_cast<png_uint_16>(recipe.keyGreen);
    key.blue = static_cast<png_uint_16>(recipe.keyBlue);
    key.gray = static_cast<png_uint_16>(recipe.keyGrey);
    // Palette alpha wins over a transparent key if a recipe has both.
    if (!recipe.paletteAlpha.empty()) {
        png_set_tRNS(png, info, recipe.paletteAlpha.data(), static_cast<int>(recipe.paletteAlpha.size()), nullptr);
    } else if (recipe.hasKey) {
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    // Writes out the header chunks, so the palette and transparency must be set before it.
    png_write_info(png, info);
    if (recipe.interlaced) png_set_interlace_handling(png);
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return buffer.bytes;
}

namespace {

// Runs a command line made of arguments (quoted) and returns its output.
bool RunCapture(const std::vector<std::string>& args, std::vector<uint8_t>& output) {
    auto r = testsupport::RunProgram(args, {}, "", 120000, false);
    // Filled on failure too, so callers that use the bytes clear them when this returns false.
    output.assign(r.output.begin(), r.output.end());
    return r.exit_code == 0;
}

}  // namespace

bool HaveMagick() { return testsupport::HaveProgram("convert"); }

std::vector<uint8_t> MagickBgr(const std::filesystem::path& file) {
    std::vector<uint8_t> out;
    // The bgr format is bare samples on standard output, without header or padding. A failed run
    // gives an empty vector, which matches no real page.
    if (!RunCapture({"convert", file.string(), "-depth", "8", "bgr:-"}, out)) out.clear();
    return out;
}

std::vector<uint8_t> MagickAlpha(const std::filesystem::path& file) {
    std::vector<uint8_t> out;
    // Alpha comes as one byte per pixel with 255 opaque, the reverse of an alpha page; see
    // Inverted.
    if (!RunCapture({"convert", file.string(), "-alpha", "extract", "-depth", "8", "gray:-"}, out)) out.clear();
    return out;
}

bool MagickConvert(const std::vector<std::string>& args) {
    std::vector<std::string> full{"convert"};
    full.insert(full.end(), args.begin(), args.end());
    std::vector<uint8_t> ignored;
    return RunCapture(full, ignored);
}

std::vector<uint8_t> PackedRows(const graphics::TPage* page) {
    std::vector<uint8_t> out;
    if (!page) return out;
    // Copies just the pixel bytes and leaves out any padding: a 24-bit row of 37 pixels gives 111
    // bytes. A null page gives an empty vector.
    const size_t rowBytes = static_cast<size_t>(page->width) * page->BytesPerPixel();
    for (int y = 0; y < page->height; ++y) {
        const uint8_t* row = page->Row(y);
        out.insert(out.end(), row, row + rowBytes);
    }
    return out;
}

std::vector<uint8_t> Inverted(const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> out(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) out[i] = static_cast<uint8_t>(255 - bytes[i]);
    return out;
}

}  // namespace imagetest
