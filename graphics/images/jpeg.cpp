/*
 * Serves JPEG sizes from one remembered header and decodes pixels straight into a new page. Size
 * queries read a header only when the name changes; a load reads the file itself and leaves its
 * header behind for later size queries.
 */
#include "graphics/images/jpeg.h"

#include <string>

#include "engine/files/ffopen.h"
#include "graphics/images/jpeg_decode.h"

namespace graphics {

namespace {

struct LastJpegHeader {
    std::string name = "NonCached";
    TJpegHeader header;
};
LastJpegHeader last_jpeg;

// A missing file is not handed to the named-file layer, which would stop the
// game over it.
FILE* OpenJpegFile(const char* name) {
    return engine::IsNamedFilePresent(name) ? engine::Ffopen(name) : nullptr;
}

}  // namespace

void ReadJpegHeader(const char* name) {
    if (last_jpeg.name == name) return;
    // The name is stored before the file is opened, so an unreadable file reports 0 by 0 without
    // another attempt.
    last_jpeg.name = name;
    last_jpeg.header = TJpegHeader{};
    FILE* file = OpenJpegFile(name);
    if (!file) return;
    ReadJpegHeaderFrom(file, last_jpeg.header);
    std::fclose(file);
}

void ForgetJpegHeader() { last_jpeg = LastJpegHeader{}; }

int GetJpegWidth(const char* name) {
    ReadJpegHeader(name);
    return last_jpeg.header.width;
}

int GetJpegHeight(const char* name) {
    ReadJpegHeader(name);
    return last_jpeg.header.height;
}

TPage* LoadJpeg(const char* name) {
    FILE* file = OpenJpegFile(name);
    if (!file) return nullptr;
    TPage* page = nullptr;
    TJpegHeader header;
    // The decoder calls back once the size is known and accepted, then writes its rows through the
    // returned pointer and stride.
    bool decoded = DecodeJpegFrom(file, header, [&page](int width, int height, int& stride) -> uint8_t* {
        page = CreatePage24Raw(width, height, 0);
        if (!page) return nullptr;
        stride = page->stride;
        return page->bits;
    });
    std::fclose(file);
    // A positive width means the header was read, even if the pixels failed.
    if (header.width > 0) {
        // The header just read serves the size queries of this file.
        last_jpeg.name = name;
        last_jpeg.header = header;
    }
    if (!decoded) {
        FreePage(page, 1);
        return nullptr;
    }
    return page;
}

}  // namespace graphics
