// fontpage: draws a string with the player's GDI text calls into an 8-bit
// page at four times the size, as the renderer does before filtering, and
// writes it as a grey PNG. Headless; for looking at what a face draws.
//
//   fontpage FACE HEIGHT TEXT OUT.png [WIDTH [FONTFILE...]]
//
// FACE and TEXT are UTF-8 (converted to CP932); WIDTH is the character width
// (default HEIGHT / 2); FONTFILEs, when given, are the only fonts known.
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gdi_text.h"
#include "platform/sjis.h"

namespace {

bool WriteGreyPng(const char* path, const std::vector<uint8_t>& pixels, int width, int height) {
    FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) png_write_row(png, pixels.data() + static_cast<size_t>(y) * width);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: fontpage FACE HEIGHT TEXT OUT.png [WIDTH [FONTFILE...]]\n");
        return 2;
    }
    int height = std::atoi(argv[2]);
    int width = argc > 5 ? std::atoi(argv[5]) : height / 2;
    if (height < 1 || height > 512 || width < 1 || width > 512) {
        std::fprintf(stderr, "fontpage: height and width must be 1..512\n");
        return 2;
    }
    std::vector<std::string> files;
    for (int i = 6; i < argc; ++i) files.push_back(argv[i]);
    if (!files.empty()) platform::UseOnlyFontFiles(files);
    std::string face = platform::Utf8ToCp932(argv[1]);
    std::string text = platform::Utf8ToCp932(argv[3]);

    platform::LOGFONTA lf;
    lf.lfHeight = 4 * height;
    lf.lfWidth = 4 * width + (height % 2 ? 2 : 0);
    lf.lfWeight = 400;
    lf.lfCharSet = 1;
    lf.lfQuality = platform::NONANTIALIASED_QUALITY;
    std::strncpy(lf.lfFaceName, face.c_str(), platform::LF_FACESIZE - 1);
    platform::HFONT font = platform::CreateFontIndirectA(&lf);
    if (!font) {
        std::fprintf(stderr, "fontpage: no font for that size\n");
        return 1;
    }
    platform::HDC dc = platform::CreateCompatibleDC(nullptr);
    platform::SelectObject(dc, font);
    platform::SIZE size;
    platform::GetTextExtentPoint32A(dc, text.data(), static_cast<int>(text.size()), &size);
    int pageWidth = size.cx + 4 > 4 ? size.cx + 4 : 4;
    int pageHeight = 4 * height + 2;
    std::vector<uint8_t> pixels(static_cast<size_t>(pageWidth) * pageHeight, 255);
    platform::HBITMAP bitmap = platform::CreateBitmap8(pixels.data(), pageWidth, pageHeight, pageWidth);
    platform::SelectObject(dc, bitmap);
    platform::SetTextAlign(dc, platform::TA_CENTER | platform::TA_TOP);
    platform::SetBkMode(dc, platform::TRANSPARENT);
    platform::SetTextColor(dc, 0);
    platform::TextOutA(dc, pageWidth / 2, 1, text.data(), static_cast<int>(text.size()));
    std::printf("%s: %dx%d, extent %d, font file %s\n", argv[4], pageWidth, pageHeight, size.cx,
                platform::GetFontFile(font).path.c_str());
    bool ok = WriteGreyPng(argv[4], pixels, pageWidth, pageHeight);
    platform::DeleteDC(dc);
    platform::DeleteObject(bitmap);
    platform::DeleteObject(font);
    if (!ok) std::fprintf(stderr, "fontpage: could not write %s\n", argv[4]);
    return ok ? 0 : 1;
}
