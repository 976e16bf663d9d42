/*
 * Turns an open PNG stream into a checked header, or into blue-green-red rows with inverted alpha,
 * by way of libpng. Both readers start in OpenPng, which creates the library structures, reads the
 * chunks before the pixels and refuses what the row loop cannot convert. The decode then copies
 * palette and transparency into plain arrays, asks the target for row memory and runs the row
 * loop. The Protected steps each set their own jump point and return a code, which Check turns
 * into a throw. Nothing is kept between calls, and the stream stays the caller's to close.
 */
#include "graphics/images/png_decode.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

namespace graphics {

bool TPngHeader::HasAlphaPage() const {
    return colorType == PNG_COLOR_TYPE_GRAY_ALPHA || colorType == PNG_COLOR_TYPE_RGB_ALPHA || hasTransparency;
}

namespace {

// Owns the library's read and info structures for one read; destroyed in a
// C++ frame, never in a frame that the error jump skips.
struct PngSession {
    // Both start null, so the destructor also works when OpenPng throws before one of them was
    // created.
    png_structp png = nullptr;
    png_infop info = nullptr;
    PngSession() = default;
    // A copy would destroy the same two structures a second time.
    PngSession(const PngSession&) = delete;
    PngSession& operator=(const PngSession&) = delete;
    ~PngSession() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

// Error callback: back to the setjmp of the step that called into libpng.
[[noreturn]] void OnPngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
// Empty on purpose of the read: after a warning libpng carries on, and without this callback it
// would print the text to stderr.
void OnPngWarning(png_structp, png_const_charp) {}

// One value per accepted colour type; it decides the bytes per pixel and the branch taken in
// ConvertPngPixel.
enum class PixelKind { Rgb, Rgba, Palette, Grey, GreyAlpha };

// Everything the row loop needs, as plain data: the protected steps below
// hold no object with a destructor, so the error jump may leave them.
struct RowJob {
    png_structp png;
    int width, height, interlace;
    PixelKind kind;
    // One row as libpng delivers it. The memory belongs to a vector in DecodePngFrom, which
    // outlives the row loop.
    uint8_t* row;
    TPngRows out;
    bool transparency;
    const uint8_t* palette;        // 256 entries of blue, green, red
    const uint8_t* paletteAlpha;   // 256 entries
    // Palette indexes from this count on have no stored alpha and come out opaque.
    int paletteAlphaCount;
    // The one transparent colour of an RGB or grey picture, in the file's red, green, blue order.
    int keyRed, keyGreen, keyBlue, keyGrey;
};

// The jump point is valid only while the function that called setjmp is still running, so each
// protected step sets it anew before its first library call.
int ProtectedReadInfo(png_structp png, png_infop info, FILE* file) {
    if (setjmp(png_jmpbuf(png))) return kPngLibraryError;
    png_init_io(png, file);
    // Sides beyond what a page may have are refused by the library itself.
    png_set_user_limits(png, kMaxPictureSide, kMaxPictureSide);
    // Reads up to the first image data, so the palette and tRNS chunks are known before any row is
    // decoded.
    png_read_info(png, info);
    return kPngOk;
}

int ProtectedUpdateInfo(png_structp png, png_infop info) {
    if (setjmp(png_jmpbuf(png))) return kPngLibraryError;
    // Must come before the info update, which makes png_get_rowbytes report the size of the
    // transformed rows. Only colour samples are swapped; palette indexes and grey values stay as
    // they are, which is why DecodePngFrom reorders the palette itself.
    png_set_bgr(png);
    png_read_update_info(png, info);
    return kPngOk;
}

// Converts one delivered pixel (after the BGR transformation) into the
// picture at (x, y); alpha is written only for pictures that have it.
inline void ConvertPngPixel(const RowJob& job, const uint8_t* src, int x, int y) {
    // The row offset is computed as ptrdiff_t so that a tall picture does not overflow int. With a
    // stride of 12, pixel (2, 1) starts at byte 12 + 6 = 18.
    uint8_t* dst = job.out.colour + static_cast<ptrdiff_t>(y) * job.out.colourStride + 3 * x;
    uint8_t* alpha = job.out.alpha ? job.out.alpha + static_cast<ptrdiff_t>(y) * job.out.alphaStride + x : nullptr;
    switch (job.kind) {
        case PixelKind::Palette: {
            const uint8_t* entry = job.palette + 3 * src[0];
            dst[0] = entry[0];
            dst[1] = entry[1];
            dst[2] = entry[2];
            // PNG alpha counts opacity and the output counts transparency, so a stored 255 becomes
            // 0 and a stored 0 becomes 255.
            if (job.transparency) {
                *alpha = src[0] < job.paletteAlphaCount ? static_cast<uint8_t>(255 - job.paletteAlpha[src[0]]) : 0;
            }
            break;
        }
        case PixelKind::Rgb:
            dst[0] = src[0];
            dst[1] = src[1];
            dst[2] = src[2];
            if (job.transparency) {
                // The source is already swapped, so its first byte is compared with blue: a key of
                // red 255, green 0, blue 0 matches the bytes 0, 0, 255.
                bool key = src[0] == job.keyBlue && src[1] == job.keyGreen && src[2] == job.keyRed;
                *alpha = key ? 255 : 0;
            }
            break;
        case PixelKind::Rgba:
            dst[0] = src[0];
            dst[1] = src[1];
            dst[2] = src[2];
            *alpha = static_cast<uint8_t>(255 - src[3]);
            break;
        case PixelKind::Grey:
            dst[0] = dst[1] = dst[2] = src[0];
            if (job.transparency) *alpha = src[0] == job.keyGrey ? 255 : 0;
            break;
        case PixelKind::GreyAlpha:
            dst[0] = dst[1] = dst[2] = src[0];
            *alpha = static_cast<uint8_t>(255 - src[1]);
            break;
    }
}

// Holds only for 8-bit samples, which OpenPng guarantees. Palette and grey pictures share the
// default of one byte.
int BytesPerPixel(PixelKind kind) {
    switch (kind) {
        case PixelKind::Rgb: return 3;
        case PixelKind::Rgba: return 4;
        case PixelKind::GreyAlpha: return 2;
        default: return 1;
    }
}

// Fills the target from top to bottom, or pass by pass for Adam7. A library error returns a code,
// and the pixels written until then stay in the target.
int ProtectedReadRows(const RowJob& job) {
    if (setjmp(png_jmpbuf(job.png))) return kPngLibraryError;
    const int bpp = BytesPerPixel(job.kind);
    if (job.interlace == PNG_INTERLACE_NONE) {
        for (int y = 0; y < job.height; ++y) {
            if (job.kind == PixelKind::Rgb && !job.transparency) {
                // Already in the page's order: straight into its row.
                png_read_row(job.png, job.out.colour + static_cast<ptrdiff_t>(y) * job.out.colourStride, nullptr);
                continue;
            }
            png_read_row(job.png, job.row, nullptr);
            for (int x = 0; x < job.width; ++x) ConvertPngPixel(job, job.row + bpp * x, x, y);
        }
        return kPngOk;
    }
    // Adam7, placed by the program: the library delivers each pass's reduced
    // rows in order and skips passes that hold no pixels.
    for (int pass = 0; pass < 7; ++pass) {
        // A pass covers only part of the grid: the second one starts at column 4, so a picture
        // four pixels wide has no columns in it.
        const int rows = static_cast<int>(PNG_PASS_ROWS(static_cast<png_uint_32>(job.height), pass));
        const int cols = static_cast<int>(PNG_PASS_COLS(static_cast<png_uint_32>(job.width), pass));
        // Reading a row for an empty pass would take one that belongs to the next pass and shift
        // everything after it.
        if (rows == 0 || cols == 0) continue;
        for (int r = 0; r < rows; ++r) {
            png_read_row(job.png, job.row, nullptr);
            // Pass index 2 starts at row 4, column 0, with steps of 8 rows and 4 columns, so its
            // row r = 1 and column c = 3 land at y = 4 + 8 = 12 and x = 12.
            const int y = static_cast<int>(PNG_PASS_START_ROW(pass)) + (r << PNG_PASS_ROW_SHIFT(pass));
            for (int c = 0; c < cols; ++c) {
                const int x = static_cast<int>(PNG_PASS_START_COL(pass)) + (c << PNG_PASS_COL_SHIFT(pass));
                ConvertPngPixel(job, job.row + bpp * c, x, y);
            }
        }
    }
    return kPngOk;
}

// The throw happens here, after the protected step has returned, so no exception has to unwind
// through libpng's frames.
void Check(int result) {
    if (result != kPngOk) throw static_cast<TPngResult>(result);
}

// Creates the structures, reads the header chunks and validates them.
TPngHeader OpenPng(PngSession& session, FILE* file) {
    if (!file) throw kPngNotOpened;
    // Each structure goes into the session as soon as it exists, so a throw from any later check
    // still releases it.
    session.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
    if (!session.png) throw kPngNoReadStruct;
    session.info = png_create_info_struct(session.png);
    if (!session.info) throw kPngNoInfoStruct;
    Check(ProtectedReadInfo(session.png, session.info, file));

    TPngHeader header;
    header.width = static_cast<int>(png_get_image_width(session.png, session.info));
    header.height = static_cast<int>(png_get_image_height(session.png, session.info));
    header.bitDepth = png_get_bit_depth(session.png, session.info);
    header.colorType = png_get_color_type(session.png, session.info);
    header.interlace = png_get_interlace_type(session.png, session.info);
    header.hasTransparency = png_get_valid(session.png, session.info, PNG_INFO_tRNS) != 0;
    // Refuses 16-bit samples and packed 1, 2 or 4-bit pixels alike, since the row loop takes one
    // byte per sample.
    if (header.bitDepth != 8) throw kPngBadBitDepth;
    switch (header.colorType) {
        case PNG_COLOR_TYPE_GRAY:
        case PNG_COLOR_TYPE_RGB:
        case PNG_COLOR_TYPE_PALETTE:
        case PNG_COLOR_TYPE_GRAY_ALPHA:
        case PNG_COLOR_TYPE_RGB_ALPHA: break;
        default: throw kPngBadColorType;
    }
    if (header.interlace != PNG_INTERLACE_NONE && header.interlace != PNG_INTERLACE_ADAM7) throw kPngBadInterlace;
    // The colour buffer must fit the page limits; the library's side limit
    // alone still allows more memory than a page may take.
    if (!PictureSizeAllowed(header.width, header.height)) throw kPngLibraryError;
    return header;
}

// The default stands for plain grey alone, because OpenPng has already refused colour types
// outside the five.
PixelKind KindOf(int colorType) {
    switch (colorType) {
        case PNG_COLOR_TYPE_RGB: return PixelKind::Rgb;
        case PNG_COLOR_TYPE_RGB_ALPHA: return PixelKind::Rgba;
        case PNG_COLOR_TYPE_PALETTE: return PixelKind::Palette;
        case PNG_COLOR_TYPE_GRAY_ALPHA: return PixelKind::GreyAlpha;
        default: return PixelKind::Grey;
    }
}

}  // namespace

// Leaves the stream behind the header chunks, and the session ends on return. A later decode needs
// the stream back at the PNG signature.
TPngHeader ReadPngHeaderFrom(FILE* file) {
    PngSession session;
    return OpenPng(session, file);
}

// The result is built in a local record and moved out only on success, so a throw leaves the
// caller's record empty and not half filled.
void DecodePngFrom(FILE* file, TPictureData& out) {
    out = TPictureData{};
    TPictureData picture;
    DecodePngFrom(file, [&picture](const TPngHeader& header, TPngRows& rows) {
        // A failed allocation stops the decode, which reports it as kPngLibraryError.
        if (!AllocatePicture(picture, header.width, header.height, false, header.HasAlphaPage())) return false;
        rows.colour = picture.pixels.data();
        rows.colourStride = picture.stride;
        rows.alpha = picture.hasAlpha ? picture.alpha.data() : nullptr;
        rows.alphaStride = picture.alphaStride;
        return true;
    });
    out = std::move(picture);
}

// The target is called once, after the header, palette and row size have passed their checks, so a
// picture refused earlier never touches the caller's memory.
void DecodePngFrom(FILE* file, const PngRowTarget& target) {
    PngSession session;
    TPngHeader header = OpenPng(session, file);
    Check(ProtectedUpdateInfo(session.png, session.info));

    RowJob job{};
    job.png = session.png;
    job.width = header.width;
    job.height = header.height;
    job.interlace = header.interlace;
    job.kind = KindOf(header.colorType);
    job.transparency = header.hasTransparency;

    // Entries the file does not list stay black and opaque, so any index is safe.
    uint8_t palette[256 * 3] = {};
    uint8_t paletteAlpha[256] = {};
    // The entries belong to libpng; they are copied in blue, green, red order to match the swapped
    // pixels.
    if (job.kind == PixelKind::Palette) {
        png_colorp entries = nullptr;
        int count = 0;
        if (png_get_PLTE(session.png, session.info, &entries, &count) && entries) {
            if (count > 256) count = 256;
            for (int i = 0; i < count; ++i) {
                palette[3 * i + 0] = entries[i].blue;
                palette[3 * i + 1] = entries[i].green;
                palette[3 * i + 2] = entries[i].red;
            }
        }
    }
    // For a palette picture the chunk gives one alpha per entry, from index 0 up; for RGB and grey
    // it gives a single colour key.
    if (job.transparency) {
        png_bytep alphas = nullptr;
        int count = 0;
        png_color_16p key = nullptr;
        png_get_tRNS(session.png, session.info, &alphas, &count, &key);
        if (job.kind == PixelKind::Palette && alphas) {
            if (count > 256) count = 256;
            if (count < 0) count = 0;
            std::memcpy(paletteAlpha, alphas, static_cast<size_t>(count));
            job.paletteAlphaCount = count;
        }
        if (key) {
            job.keyRed = key->red;
            job.keyGreen = key->green;
            job.keyBlue = key->blue;
            job.keyGrey = key->gray;
        }
    }
    job.palette = palette;
    job.paletteAlpha = paletteAlpha;

    size_t rowBytes = png_get_rowbytes(session.png, session.info);
    size_t needed = static_cast<size_t>(header.width) * static_cast<size_t>(BytesPerPixel(job.kind));
    // ConvertPngPixel reads this many bytes from the row buffer; a picture 10 pixels wide with an
    // alpha channel needs 40.
    if (rowBytes < needed) throw kPngLibraryError;
    // RGB rows may be written straight into the target, without the row buffer, so a longer row
    // would run past its place there.
    if (rowBytes > static_cast<size_t>(Stride24(header.width)) && job.kind == PixelKind::Rgb) throw kPngLibraryError;
    // Lives in this frame and not in ProtectedReadRows, so the error jump does not skip its
    // destructor.
    std::vector<uint8_t> row(rowBytes);
    job.row = row.data();
    // ConvertPngPixel writes alpha without a null check for such pictures, so a target that left
    // it out is refused here.
    if (!target(header, job.out) || !job.out.colour || (header.HasAlphaPage() && !job.out.alpha)) {
        throw kPngLibraryError;
    }
    Check(ProtectedReadRows(job));
}

}  // namespace graphics
