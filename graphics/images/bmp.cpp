/*
 * Answers existence, size and load queries for BMP pictures from one remembered decode. A query
 * resolves its name to a base file and a colour or alpha choice, decodes that file unless it is
 * the remembered one, then uses the matching page. Both pages stay owned here, so loading hands
 * out a copy. A page freed elsewhere is dropped from the memory through the page free hook.
 */
#include "graphics/images/bmp.h"

#include <string>
#include <vector>

#include "engine/files/ffopen.h"
#include "graphics/images/bmp_decode.h"
#include "graphics/images/picture_names.h"
#include "graphics/images/picture_pages.h"
#include "platform/sjis.h"

namespace graphics {

namespace {

struct LastBmp {
    bool valid = false;
    std::string name;
    TPage* colour = nullptr;  // 24-bit, or the 8-bit page of an 8-bit file
    TPage* alpha = nullptr;   // 32-bit files with alpha bytes
};
LastBmp last_bmp;

void ForgetFreedPage(TPage* page) {
    if (last_bmp.colour == page) last_bmp.colour = nullptr;
    if (last_bmp.alpha == page) last_bmp.alpha = nullptr;
}

// The pointers are cleared before the pages are freed, so the free hook finds no match here.
void FreeLastPages() {
    TPage* colour = last_bmp.colour;
    TPage* alpha = last_bmp.alpha;
    last_bmp.colour = last_bmp.alpha = nullptr;
    FreePage(colour, 1);
    FreePage(alpha, 1);
}

// The file as it is, at most what the largest 32-bit picture can need.
constexpr size_t kMaxBmpFileBytes = static_cast<size_t>(kMaxPageBytes) * 2;

void EnsureBmp(const std::string& file) {
    if (last_bmp.valid && platform::EqualNoCase(file, last_bmp.name)) return;
    ReadBmpFile(file.c_str());
}

const TPage* RequestedPage(const char* name) {
    TPictureRequest request = ResolvePictureRequest(name);
    EnsureBmp(request.file);
    return request.alpha ? last_bmp.alpha : last_bmp.colour;
}

}  // namespace

void ReadBmpFile(const char* name) {
    AddPageFreeHook(ForgetFreedPage);
    // Name and validity are set before the file is opened, so a missing or undecodable file is
    // remembered too: repeated queries find null pages without another read until a different name
    // or ForgetBmpMemory.
    last_bmp.valid = true;
    last_bmp.name = name;
    FreeLastPages();
    // A missing file is no picture (the named-file layer would stop the game).
    if (!engine::IsNamedFilePresent(name)) return;
    FILE* file = engine::Ffopen(name);
    if (!file) return;
    std::vector<uint8_t> bytes;
    bool read = ReadRestOfStream(file, bytes, kMaxBmpFileBytes);
    std::fclose(file);
    TPictureData picture;
    if (!read || !DecodeBmp(bytes, picture)) return;
    last_bmp.colour = MakeColourPage(picture, 1);
    if (last_bmp.colour) last_bmp.alpha = MakeAlphaPage(picture, 1);
}

void ForgetBmpMemory() {
    FreeLastPages();
    last_bmp = LastBmp{};
}

// A plain name needs only the file's presence; an alpha name whose base file exists may cost a
// decode.
int BmpExists(const char* name) {
    TPictureRequest request = ResolvePictureRequest(name);
    if (!request.alpha) return engine::IsNamedFilePresent(name);
    if (!engine::IsNamedFilePresent(request.file.c_str())) return 0;
    EnsureBmp(request.file);
    return last_bmp.colour && !last_bmp.colour->is8bit && last_bmp.alpha ? 1 : 0;
}

int GetBmpWidth(const char* name) {
    const TPage* page = RequestedPage(name);
    return page ? page->width : 0;
}

int GetBmpHeight(const char* name) {
    const TPage* page = RequestedPage(name);
    return page ? page->height : 0;
}

TPage* LoadBmp(const char* name) { return CopyPage(RequestedPage(name), 0); }

}  // namespace graphics
