/*
 * Asks fontconfig for the scalable Japanese fonts, folds their styles into one entry per CP932
 * family name and keeps the result for later callers. ListJapaneseFontFamilies hands out a copy of
 * the cached list and runs BuildList again only when the font set generation differs from the one
 * stored with it. The cache has no lock of its own: both public functions take fonts::Lock()
 * first, which the fonts:: calls need as well.
 */
#include "platform/font_list.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/font_faces.h"
#include "platform/sjis.h"

namespace platform {

namespace {

struct ListCache {
    bool built = false;
    unsigned generation = 0;
    int builds = 0;
    std::vector<FontFamilyInfo> families;
};

ListCache& Cache() {
    static ListCache cache;
    return cache;
}

bool IsFixedSpacing(int spacing) { return spacing == FC_MONO || spacing == FC_DUAL || spacing == FC_CHARCELL; }

// The family name whose language is Japanese, else the first one.
const char* JapaneseFamilyName(FcPattern* font) {
    // The strings belong to the pattern, so the returned pointer is good only until the font set
    // holding it is destroyed.
    FcChar8* first = nullptr;
    FcChar8* family = nullptr;
    for (int n = 0; FcPatternGetString(font, FC_FAMILY, n, &family) == FcResultMatch; ++n) {
        if (!family) continue;
        if (!first) first = family;
        FcChar8* lang = nullptr;
        if (FcPatternGetString(font, FC_FAMILYLANG, n, &lang) == FcResultMatch && lang &&
            std::strcmp(reinterpret_cast<const char*>(lang), "ja") == 0)
            return reinterpret_cast<const char*>(family);
    }
    return reinterpret_cast<const char*>(first);
}

std::vector<FontFamilyInfo> BuildList(FcConfig* config) {
    std::vector<FontFamilyInfo> out;
    if (!config) return out;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, FC_SPACING, nullptr);
    FcFontSet* set = FcFontList(config, pattern, objects);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    if (!set) return out;
    // A family whose styles differ in spacing counts as fixed when any of
    // them is, so the answer does not hang on fontconfig's order.
    std::map<std::string, bool> byName;
    for (int i = 0; i < set->nfont; ++i) {
        const char* utf8 = JapaneseFamilyName(set->fonts[i]);
        if (!utf8) continue;
        auto name = Utf8ToCp932Strict(utf8);
        // 31 bytes is the longest name that fits lfFaceName with its NUL.
        if (!name || name->empty() || name->size() >= 32) continue;
        // Stays as it is when the font states no spacing, so such a font counts as proportional.
        int spacing = FC_PROPORTIONAL;
        FcPatternGetInteger(set->fonts[i], FC_SPACING, 0, &spacing);
        byName[*name] = byName[*name] || IsFixedSpacing(spacing);
    }
    FcFontSetDestroy(set);
    // The map iterates in key order, which gives the promised sorting by bytes.
    for (const auto& [name, fixed] : byName) out.push_back({name, fixed});
    return out;
}

}  // namespace

std::vector<FontFamilyInfo> ListJapaneseFontFamilies() {
    std::lock_guard<std::mutex> guard(fonts::Lock());
    ListCache& cache = Cache();
    unsigned generation = fonts::FontSetGeneration();
    if (!cache.built || cache.generation != generation) {
        cache.families = BuildList(fonts::Config());
        cache.generation = generation;
        cache.built = true;
        ++cache.builds;
    }
    return cache.families;
}

int FontFamilyListBuilds() {
    std::lock_guard<std::mutex> guard(fonts::Lock());
    return Cache().builds;
}

}  // namespace platform
