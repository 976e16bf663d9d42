/*
 * Turns picture names into files and files into pages, asking the decoded-image cache first and
 * decoding by extension on a miss. Decoded pages are offered to the cache as copies, while the
 * decoded page itself goes to the caller. A 24-bit engine picture may name a base picture, so
 * loading can recurse from LoadDifferencePicture through ApplyDifferenceImage and LoadImageShared
 * back to LoadDifferencePicture. The chain of names being loaded and the cycle flag are shared by
 * that recursion and stop it from running forever. A page from LoadImageShared must go back
 * through ReleaseSharedImage.
 */
#include "graphics/images/picture_lookup.h"

#include <algorithm>
#include <vector>

#include "engine/files/ffopen.h"
#include "engine/system/msgbox.h"
#include "graphics/images/bmp.h"
#include "graphics/images/image_cache.h"
#include "graphics/images/jpeg.h"
#include "graphics/images/picture_names.h"
#include "graphics/images/picture_pages.h"
#include "graphics/images/png.h"
#include "graphics/images/rc_picture.h"
#include "platform/sjis.h"

namespace graphics {

namespace {

// The last name that was found and its file, which spares the file tests when one command asks
// about the same picture several times. It goes stale when files change, hence
// ForgetImageFileQuery.
struct LastQuery {
    bool valid = false;
    std::string name;
    std::string file;
};
LastQuery last_query;

bool IsCommonFormat(const std::string& extension) {
    return extension == ".png" || extension == ".bmp" || extension == ".jpg";
}

// The difference pictures being loaded, outermost first: a base that is one
// of them is a cycle, and the whole chain then gives no page.
std::vector<std::string> difference_chain;
// Tells a base lost to a cycle from one that merely failed to decode, since both come back as a
// null page. It is cleared when an outermost load starts, not when a nested one does.
bool difference_cycle = false;
// Far more nesting than any game uses; deeper chains are treated as cycles.
constexpr size_t kMaxDifferenceDepth = 32;

bool InDifferenceChain(const std::string& name) {
    for (const std::string& loading : difference_chain) {
        if (platform::EqualNoCase(loading, name)) return true;
    }
    return false;
}

// Loads a 24-bit engine picture and applies its base; null on a cycle.
TPage* LoadDifferencePicture(const char* file) {
    std::string name = PictureNamePart(file);
    if (difference_chain.empty()) difference_cycle = false;
    // If a has base b and b has base a, the chain is a, b when b's base is checked. That check
    // fails, b is freed and comes back null, and the flag then makes a's load fail too.
    if (InDifferenceChain(name) || difference_chain.size() >= kMaxDifferenceDepth) {
        difference_cycle = true;
        return nullptr;
    }
    // The name must be on the chain before the base is applied, because ApplyDifferenceImage looks
    // there for cycles. It comes off again before either return.
    difference_chain.push_back(name);
    TPage* page = LoadRct(file);
    bool applied = !page || ApplyDifferenceImage(page);
    difference_chain.pop_back();
    if (!applied) {
        FreePage(page, 1);
        return nullptr;
    }
    return page;
}

// Decodes a file by its extension (compared exactly); null when it gives no
// page.
TPage* DecodeByExtension(const char* file) {
    std::string extension = PictureExtension(file);
    if (extension == ".png") return LoadPng(file);
    if (extension == ".bmp") return LoadBmp(file);
    if (extension == ".jpg") return LoadJpeg(file);
    // The common formats have returned by now, so IsImage24Bit cannot call back into this
    // function; it answers from the cache or from the ".rct" extension.
    if (IsImage24Bit(file)) return LoadDifferencePicture(file);
    return LoadRc8(file);
}

}  // namespace

// Folder and extension are dropped first, so "bg\\title.bmp" is looked up as "title" and gives
// "title.png" if that exists. The cache comes before the remembered query, and the file tests come
// last.
int ResolveImageFile(const char* picture, std::string& file) {
    std::string name = PictureNamePart(picture);
    if (const TImageCacheEntry* entry = FindImageCacheEntry(name)) {
        file = entry->name + entry->extension;
        return 0;
    }
    if (last_query.valid && platform::EqualNoCase(name, last_query.name)) {
        file = last_query.file;
        return 0;
    }
    last_query.valid = true;
    last_query.name = name;
    struct Candidate {
        const char* extension;
        int (*exists)(const char*);
    };
    static const Candidate candidates[] = {
        {".png", PngExists}, {".bmp", BmpExists}, {".jpg", engine::IsNamedFilePresent},
        {".rct", engine::IsNamedFilePresent}, {".rc8", engine::IsNamedFilePresent},
    };
    for (const Candidate& candidate : candidates) {
        std::string tried = name + candidate.extension;
        if (candidate.exists(tried.c_str())) {
            last_query.file = tried;
            file = tried;
            return 0;
        }
    }
    // A miss is not remembered, so the next call tests the files again. The retry loop in
    // ResolveOrReport depends on this to notice a file that has since appeared.
    last_query = LastQuery{};
    file = name;
    return -1;
}

void ForgetImageFileQuery() { last_query = LastQuery{}; }

int IsImage24Bit(const char* file) {
    if (const TImageCacheEntry* entry = FindImageCacheEntry(PictureNamePart(file))) {
        return entry->page->is8bit ? 0 : 1;
    }
    std::string extension = PictureExtension(file);
    if (IsCommonFormat(extension)) {
        TPage* page = DecodeByExtension(file);
        if (!page) return 0;
        int is24 = page->is8bit ? 0 : 1;
        // The decoding work is kept for the load that usually follows this query. A file that
        // gives no page answers 0, the same as an 8-bit picture.
        CacheImageCopy(page, file);
        FreePage(page, 1);
        return is24;
    }
    return extension == ".rct" ? 1 : 0;
}

TPage* LoadImage(const char* file) {
    if (TImageCacheEntry* entry = FindImageCacheEntry(PictureNamePart(file))) {
        CountImageCacheRequest(true);
        TouchImageCacheEntry(entry);
        TPage* copy = CopyPage(entry->page, 0);
        // Trimming waits until the copy is made, because it may drop the entry being read.
        TrimImageCache();
        return copy;
    }
    CountImageCacheRequest(false);
    TPage* page = DecodeByExtension(file);
    if (page) CacheImageCopy(page, file);
    return page;
}

TPage* LoadImageShared(const char* file) {
    if (TImageCacheEntry* entry = FindImageCacheEntry(PictureNamePart(file))) {
        CountImageCacheRequest(true);
        TouchImageCacheEntry(entry);
        // Pins are counted, so one cached picture can be in use several times at once, and each
        // use needs its own release.
        ++entry->pins;
        return entry->page;
    }
    CountImageCacheRequest(false);
    TPage* page = DecodeByExtension(file);
    if (page) CacheImageCopy(page, file);
    return page;
}

// True also covers the cases where there is nothing to apply or the base cannot be had; the page
// then keeps its red pixels. False is kept for cycles.
bool ApplyDifferenceImage(TPage* page) {
    // Taken now: loading the base replaces the remembered name.
    std::string base = GetDifferenceBaseName();
    if (base.empty() || !page || page->is8bit) return true;
    if (InDifferenceChain(PictureNamePart(base))) {
        difference_cycle = true;
        return false;
    }
    if (!engine::IsNamedFilePresent(base.c_str())) {
        // "差分元画像[%s]が存在しません"
        engine::ShowRetryCancelBox("\x8D\xB7\x95\xAA\x8C\xB3\x89\xE6\x91\x9C[%s]\x82\xAA\x91\xB6\x8D\xDD\x82\xB5\x82\xDC\x82\xB9\x82\xF1",
                                   base.c_str());
        return true;
    }
    TPage* basePage = LoadImageShared(base.c_str());
    if (!basePage) return !difference_cycle;
    if (!basePage->is8bit) {
        // A smaller base replaces only the pixels it covers.
        const int width = std::min(page->width, basePage->width);
        const int height = std::min(page->height, basePage->height);
        for (int y = 0; y < height; ++y) {
            uint8_t* row = page->Row(y);
            const uint8_t* baseRow = basePage->Row(y);
            for (int x = 0; x < width; ++x) {
                uint8_t* p = row + 3 * x;
                // Bytes run blue, green, red, so just the exact value 0, 0, 255 is replaced; a red
                // of 254 stays as drawn.
                if (p[0] == 0 && p[1] == 0 && p[2] == 255) {
                    p[0] = baseRow[3 * x];
                    p[1] = baseRow[3 * x + 1];
                    p[2] = baseRow[3 * x + 2];
                }
            }
        }
    }
    ReleaseSharedImage(basePage);
    return true;
}

void ReleaseSharedImage(TPage* page) {
    if (!page) return;
    // The search goes by page address, not by name: after a miss the cache may hold a copy under
    // the same name, while this page is the separate decoded one that has to be freed.
    if (TImageCacheEntry* entry = FindImageCacheEntryByPage(page)) {
        if (entry->pins > 0) --entry->pins;
        TrimImageCache();
        return;
    }
    FreePage(page, 0);
}

}  // namespace graphics
