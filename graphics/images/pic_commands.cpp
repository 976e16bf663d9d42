// Picture commands: pages from picture files, picture queries, the picture
// key, and drawing a picture onto a page.
#include <string>

#include "engine/debug/error.h"
#include "engine/files/archive.h"
#include "engine/system/msgbox.h"
#include "engine/vm/builtin.h"
#include "graphics/images/bmp.h"
#include "graphics/images/image_cache.h"
#include "graphics/images/jpeg.h"
#include "graphics/images/picture_lookup.h"
#include "graphics/images/pic_commands.h"
#include "graphics/images/picture_names.h"
#include "graphics/images/png.h"
#include "graphics/images/rc_picture.h"
#include "graphics/pages/command_args.h"
#include "graphics/pages/page_commands.h"
#include "graphics/pages/page_texts.h"
#include "graphics/pages/pixels.h"
#include "graphics/screen/dirty.h"
#include "platform/platform.h"

namespace graphics {

using engine::ReportScriptError;

namespace {

// A picture that resolves and decodes, or null.
TPage* LoadNamedPicture(const std::string& name) {
    std::string file;
    if (ResolveImageFile(name.c_str(), file) != 0) return nullptr;
    return LoadImage(file.c_str());
}

// The page of page_create_file: the picture, or after the message a 1 x 1
// page (8-bit for an alpha name) so later commands on the handle work.
TPage* PageFromPicture(const std::string& name, bool* found) {
    TPage* page = LoadNamedPicture(name);
    *found = page != nullptr;
    if (page) return page;
    ReportScriptError("page_create_file : " PAGE_TEXT_NO_FILE, name.c_str());
    return IsAlphaName(name) ? CreatePage8(1, 1, 0) : CreatePage24(1, 1, 0);
}

int PageCreateFile(int32_t argc, int) {
    bool found;
    return Result(HandleResult(PageFromPicture(TCommandArgs{argc}.Text(1), &found)));
}

int PageCreateFileWithAlfa(int32_t argc, int) {
    const std::string name = TCommandArgs{argc}.Text(1);
    bool found;
    TPage* page = PageFromPicture(name, &found);
    if (!found) return Result(HandleResult(page));
    const std::string alpha_name = PictureNamePart(name) + "_";
    TPage* alpha = LoadNamedPicture(alpha_name);
    // An alpha picture must be 8-bit and of its picture's size; one that is
    // not is reported and an opaque alpha page stands in.
    if (alpha && !alpha->is8bit) {
        ReportScriptError("page_create_file_withalfa : " PAGE_TEXT_FILE_NOT_8, alpha_name.c_str());
        FreePage(alpha, 1);
        alpha = nullptr;
    } else if (alpha && (alpha->width != page->width || alpha->height != page->height)) {
        ReportScriptError("page_create_file_withalfa : " PAGE_TEXT_SIZE_DIFFERS);
        FreePage(alpha, 1);
        alpha = nullptr;
    }
    if (!alpha) alpha = CreatePage8(page->width, page->height, 0);
    page->alphaPage = alpha;
    page->ownsAlpha = 1;
    return Result(HandleResult(page));
}

int PicExists(int32_t argc, int) {
    std::string file;
    return Result(ResolveImageFile(TCommandArgs{argc}.Text(1).c_str(), file) == 0 ? 1 : 0);
}

}  // namespace

// A development run with a person to answer the box retries the lookup
// after each Retry; a run whose boxes nobody answers (headless, fuzzing, off
// the main thread) stops after one report, as release mode does.
bool RetryAfterReport() { return engine::CanWaitForBox() && !platform::IsHeadless(); }

bool ResolveOrReport(const std::string& name, std::string& file, const char* command) {
    while (ResolveImageFile(name.c_str(), file) != 0) {
        if (engine::GetReleaseMode() == 1) return false;
        ReportScriptError("%s : " PAGE_TEXT_NO_FILE, command, name.c_str());
        if (!RetryAfterReport()) return false;
    }
    return true;
}

namespace {

// The size of a resolved picture: its cache entry, else its format's query.
void PictureSize(const std::string& file, int* width, int* height) {
    if (const TImageCacheEntry* entry = FindImageCacheEntry(PictureNamePart(file))) {
        *width = entry->page->width;
        *height = entry->page->height;
        return;
    }
    const std::string extension = PictureExtension(file);
    const char* f = file.c_str();
    if (extension == ".png") *width = GetPngWidth(f), *height = GetPngHeight(f);
    else if (extension == ".bmp") *width = GetBmpWidth(f), *height = GetBmpHeight(f);
    else if (extension == ".jpg") *width = GetJpegWidth(f), *height = GetJpegHeight(f);
    else *width = GetRcWidth(f), *height = GetRcHeight(f);
}

int PicLen(int32_t argc, bool want_width) {
    const std::string name = TCommandArgs{argc}.Text(1);
    std::string file;
    // Both queries report with the width query's name.
    if (!ResolveOrReport(name, file, "pic_len_x")) return Result(1);
    int width = 0, height = 0;
    PictureSize(file, &width, &height);
    return Result(want_width ? width : height);
}
int PicLenX(int32_t argc, int) { return PicLen(argc, true); }
int PicLenY(int32_t argc, int) { return PicLen(argc, false); }

int PicKeySet(int32_t argc, int) {
    SetImageKey(TCommandArgs{argc}.Text(1).c_str());
    return Result(0);
}

// Draws the picture (through its alpha picture when there is one) and
// releases both.
void DrawPicture(TPage* picture, TPage* alpha, TRect s, TPage* page, TRect d) {
    if (ClipRectPair(picture, &s, page, &d) == 0) {
        if (alpha) {
            // The alpha picture serves as the picture's alpha page for this
            // one copy; a shared cached page gets its own link back.
            TPage* own = picture->alphaPage;
            picture->alphaPage = alpha;
            GrpCopyThroughAlpha(picture, s, page, d, 0);
            picture->alphaPage = own;
        } else {
            GrpCopy(picture, s, page, d);
        }
        MarkDirtyRect(page, d);
    }
    ReleaseSharedImage(alpha);
    ReleaseSharedImage(picture);
}

int PicUnpack(int32_t argc, int) {
    TCommandArgs a{argc};
    TPage* page = a.Page(1);
    const std::string name = a.Text(2);
    if (!page) {
        ReportScriptError("pic_unpack : " PAGE_TEXT_NO_PAGE);
        return Result(0);
    }
    std::string file;
    if (ResolveImageFile(name.c_str(), file) != 0) {
        ReportScriptError("pic_unpack : " PAGE_TEXT_NO_FILE, name.c_str());
        return Result(0);
    }
    if (IsImage24Bit(file.c_str()) && page->is8bit) {
        ReportScriptError("pic_unpack : " PAGE_TEXT_FILE_TO_8, name.c_str());
        return Result(0);
    }
    int width = 0, height = 0;
    PictureSize(file, &width, &height);
    TPage* picture = LoadImageShared(file.c_str());
    if (!picture) {
        ReportScriptError("pic_unpack : " PAGE_TEXT_NO_FILE, name.c_str());
        return Result(0);
    }
    TPage* alpha = nullptr;
    std::string alpha_file;
    if (ResolveImageFile((PictureNamePart(file) + "_").c_str(), alpha_file) == 0) {
        alpha = LoadImageShared(alpha_file.c_str());
        if (alpha && !alpha->is8bit) {
            // A 24-bit picture is no alpha picture; it is not used.
            ReleaseSharedImage(alpha);
            alpha = nullptr;
        }
    }
    const bool wrong_size = alpha && (alpha->width != picture->width || alpha->height != picture->height);
    if (wrong_size) ReportScriptError("pic_unpack : " PAGE_TEXT_SIZE_DIFFERS);
    else if (alpha && page->is8bit) ReportScriptError("pic_unpack : " PAGE_TEXT_ALPHA_FILE_TO_8, name.c_str());
    if (wrong_size || (alpha && page->is8bit)) {
        ReleaseSharedImage(alpha);
        ReleaseSharedImage(picture);
        return Result(0);
    }
    DrawPicture(picture, alpha, TRect{0, 0, width, height}, page, TRect{a.Int(3), a.Int(4), width, height});
    return Result(0);
}

}  // namespace

void RegisterPictureCommands() {
    using engine::RegisterBuiltin;
    constexpr auto O = engine::TBuiltinKind::kOrdinary;
    RegisterBuiltin(0xdad96289, "page_create_file", O, PageCreateFile);
    RegisterBuiltin(0x57efa275, "page_create_file_withalfa", O, PageCreateFileWithAlfa);
    RegisterBuiltin(0xd3c06820, "pic_exists", O, PicExists);
    RegisterBuiltin(0x539b07bc, "pic_len_x", O, PicLenX);
    RegisterBuiltin(0xce94e6ca, "pic_len_y", O, PicLenY);
    RegisterBuiltin(0x7a7b6ed4, "pic_key_set", O, PicKeySet);
    RegisterBuiltin(0x5eb974f7, "pic_unpack", O, PicUnpack);
}

}  // namespace graphics
