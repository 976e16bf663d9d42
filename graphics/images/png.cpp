#include "graphics/images/png.h"

#include <string>

#include "engine/files/ffopen.h"
#include "graphics/images/picture_names.h"
#include "graphics/images/picture_pages.h"
#include "graphics/images/png_decode.h"
#include "platform/message_box.h"
#include "platform/sjis.h"

namespace graphics {

namespace {

// "PNG エラー" in code page 932.
constexpr const char* kPngErrorText = "PNG \x83\x47\x83\x89\x81\x5B";

struct Size {
    int width = 0;
    int height = 0;
};

struct LastPngHeader {
    bool valid = false;
    std::string name;  // lower-cased
    bool hasColour = false;
    Size colour;
    bool hasAlpha = false;
    Size alpha;
};

struct LastPngPicture {
    bool valid = false;
    std::string name;  // lower-cased
    TPage* colour = nullptr;
    TPage* alpha = nullptr;
};

LastPngHeader last_header;
LastPngPicture last_picture;
int last_result = kPngOk;

void ForgetFreedPage(TPage* page) {
    if (last_picture.colour == page) last_picture.colour = nullptr;
    if (last_picture.alpha == page) last_picture.alpha = nullptr;
}

// Opens the named file for a read, or throws "not opened". A missing file is
// not handed to the named-file layer, which would stop the game over it.
FILE* OpenPngFile(const char* name) {
    FILE* file = engine::IsNamedFilePresent(name) ? engine::Ffopen(name) : nullptr;
    if (!file) throw kPngNotOpened;
    return file;
}

// The readers' edge: the outcome is caught here, the file closed, and a
// failure shown once, in a box of its own (no owner, the text as caption).
int FinishPngRead(FILE* file, TPngResult result, const char* name) {
    if (file) std::fclose(file);
    last_result = result;
    if (result == kPngOk) return 0;
    // Both memories now know the file as one without pages or sizes, so
    // neither the size queries nor a load show the box for it again. A header
    // read before the data failed leaves no size behind either.
    last_header = LastPngHeader{};
    last_header.valid = true;
    last_header.name = platform::FoldLower(name);
    if (!platform::EqualNoCase(name, last_picture.name)) {
        TPage* oldColour = last_picture.colour;
        TPage* oldAlpha = last_picture.alpha;
        last_picture = LastPngPicture{};
        FreePage(oldColour, 1);
        FreePage(oldAlpha, 1);
        last_picture.valid = true;
        last_picture.name = platform::FoldLower(name);
    }
    platform::MessageBox(nullptr, kPngErrorText, kPngErrorText, platform::MB_OK | platform::MB_ICONERROR);
    return -1;
}

}  // namespace

int LastPngResult() { return last_result; }

void ForgetPngMemories() {
    TPage* colour = last_picture.colour;
    TPage* alpha = last_picture.alpha;
    last_picture = LastPngPicture{};
    last_header = LastPngHeader{};
    last_result = kPngOk;
    FreePage(colour, 1);
    FreePage(alpha, 1);
}

int ReadPngHeader(const char* name) {
    if (last_header.valid && platform::EqualNoCase(name, last_header.name)) return 0;
    last_header = LastPngHeader{};
    last_header.valid = true;
    last_header.name = platform::FoldLower(name);
    FILE* file = nullptr;
    try {
        file = OpenPngFile(name);
        TPngHeader header = ReadPngHeaderFrom(file);
        last_header.hasColour = true;
        last_header.colour = {header.width, header.height};
        if (header.HasAlphaPage()) {
            last_header.hasAlpha = true;
            last_header.alpha = {header.width, header.height};
        }
    } catch (TPngResult result) {
        return FinishPngRead(file, result, name);
    }
    return FinishPngRead(file, kPngOk, name);
}

namespace {

// A kept page of the memory is taken over by the next picture of its size:
// freeing the pair and making a new one for every picture hands the memory
// back to the system and faults the fresh pages in one by one, which costs
// as much as a good part of the decode. What is not taken is freed.
TPage* ReuseOrCreate(TPage*& old, int width, int height, bool is8bit) {
    TPage* page = old;
    old = nullptr;
    if (page && page->width == width && page->height == height && (page->is8bit != 0) == is8bit) return page;
    FreePage(page, 1);
    return is8bit ? CreatePage8Raw(width, height, 1) : CreatePage24Raw(width, height, 1);
}

}  // namespace

int DecodePng(const char* name) {
    AddPageFreeHook(ForgetFreedPage);
    if (last_picture.valid && platform::EqualNoCase(name, last_picture.name)) return 0;
    TPage* oldColour = last_picture.colour;
    TPage* oldAlpha = last_picture.alpha;
    last_picture = LastPngPicture{};
    last_picture.valid = true;
    last_picture.name = platform::FoldLower(name);
    FILE* file = nullptr;
    try {
        file = OpenPngFile(name);
        // Decoded straight into the kept pages of the memory.
        DecodePngFrom(file, [&oldColour, &oldAlpha](const TPngHeader& header, TPngRows& rows) {
            last_picture.colour = ReuseOrCreate(oldColour, header.width, header.height, false);
            if (!last_picture.colour) return false;
            rows.colour = last_picture.colour->bits;
            rows.colourStride = last_picture.colour->stride;
            if (header.HasAlphaPage()) {
                last_picture.alpha = ReuseOrCreate(oldAlpha, header.width, header.height, true);
                if (!last_picture.alpha) return false;
                rows.alpha = last_picture.alpha->bits;
                rows.alphaStride = last_picture.alpha->stride;
            }
            return true;
        });
    } catch (TPngResult result) {
        // No half picture stays behind, nor the one before.
        TPage* colour = last_picture.colour;
        TPage* alpha = last_picture.alpha;
        last_picture.colour = last_picture.alpha = nullptr;
        FreePage(colour, 1);
        FreePage(alpha, 1);
        FreePage(oldColour, 1);
        FreePage(oldAlpha, 1);
        return FinishPngRead(file, result, name);
    }
    FreePage(oldColour, 1);
    FreePage(oldAlpha, 1);
    return FinishPngRead(file, kPngOk, name);
}

int PngExists(const char* name) {
    TPictureRequest request = ResolvePictureRequest(name);
    if (!request.alpha) return engine::IsNamedFilePresent(name);
    if (!engine::IsNamedFilePresent(request.file.c_str())) return 0;
    ReadPngHeader(request.file.c_str());
    return last_header.hasAlpha ? 1 : 0;
}

int GetPngWidth(const char* name) {
    TPictureRequest request = ResolvePictureRequest(name);
    ReadPngHeader(request.file.c_str());
    return request.alpha ? last_header.alpha.width : last_header.colour.width;
}

int GetPngHeight(const char* name) {
    TPictureRequest request = ResolvePictureRequest(name);
    ReadPngHeader(request.file.c_str());
    return request.alpha ? last_header.alpha.height : last_header.colour.height;
}

TPage* LoadPng(const char* name) {
    TPictureRequest request = ResolvePictureRequest(name);
    DecodePng(request.file.c_str());
    return CopyPage(request.alpha ? last_picture.alpha : last_picture.colour, 0);
}

}  // namespace graphics
