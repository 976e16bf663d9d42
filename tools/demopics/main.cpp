// demopics: writes the demo game's pictures, plain colour blocks whose
// colours the demo's screenshot test knows:
//   demo_logo.png   64 x 96, left half yellow, right half white (24-bit)
//   demo_logo_.idx  its alpha picture's indices for rctenc's 8-bit picture:
//                   0 (opaque) on the left, 128 on the right; grey.pal its
//                   palette
//   demo_photo.jpg  32 x 32, green
//   demo_tile.bgr   64 x 64 packed blue-green-red rows for rctenc: magenta
//                   above, cyan below
//   demopics PICTURES_FOLDER RAW_FOLDER
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

// jpeglib.h needs size_t and FILE first.
#include <jpeglib.h>
#include <png.h>

namespace {

bool WritePng(const std::string& path, const std::vector<uint8_t>& rows, int width, int height) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const size_t stride = static_cast<size_t>(width) * 3;
    for (int y = 0; y < height; ++y) png_write_row(png, rows.data() + stride * y);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0;
}

bool WriteJpeg(const std::string& path, const std::vector<uint8_t>& rgb, int width, int height) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    jpeg_compress_struct c;
    jpeg_error_mgr errors;
    c.err = jpeg_std_error(&errors);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = static_cast<JDIMENSION>(width);
    c.image_height = static_cast<JDIMENSION>(height);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 95, TRUE);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<uint8_t*>(rgb.data() + static_cast<size_t>(c.next_scanline) * width * 3);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    return std::fclose(f) == 0;
}

bool WriteRaw(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// Packed rows of pixels of `channels` bytes; colour(x, y) gives them.
template <class Colour>
std::vector<uint8_t> Pixels(int width, int height, int channels, Colour colour) {
    std::vector<uint8_t> out;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            auto c = colour(x, y);
            out.insert(out.end(), c.begin(), c.begin() + channels);
        }
    return out;
}

using Px = std::vector<uint8_t>;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: demopics PICTURES_FOLDER RAW_FOLDER\n");
        return 2;
    }
    const std::string pictures = argv[1], raw = argv[2];
    bool ok = WritePng(pictures + "/demo_logo.png",
                       Pixels(64, 96, 3, [](int x, int) { return x < 32 ? Px{255, 220, 0} : Px{255, 255, 255}; }), 64, 96);
    ok = ok && WriteRaw(raw + "/demo_logo_.idx", Pixels(64, 96, 1, [](int x, int) { return x < 32 ? Px{0} : Px{128}; }));
    ok = ok && WriteRaw(raw + "/grey.pal", Pixels(256, 1, 3, [](int x, int) {
                            const uint8_t v = static_cast<uint8_t>(x);
                            return Px{v, v, v};
                        }));
    ok = ok && WriteJpeg(pictures + "/demo_photo.jpg", Pixels(32, 32, 3, [](int, int) { return Px{40, 200, 80}; }), 32, 32);
    ok = ok && WriteRaw(raw + "/demo_tile.bgr",
                        Pixels(64, 64, 3, [](int, int y) { return y < 32 ? Px{200, 40, 200} : Px{200, 200, 40}; }));
    if (!ok) std::fprintf(stderr, "demopics: cannot write the pictures\n");
    return ok ? 0 : 1;
}
