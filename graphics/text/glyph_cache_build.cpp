// The start-up builder: up to two glyph caches named by definition keys,
// made from a built-in list of characters so the first screens of text need
// no font work, and written under "savedata".
#include "graphics/text/glyph_cache_build.h"

#include <algorithm>
#include <cstring>

#include "engine/config/deffile.h"
#include "engine/config/settings.h"
#include "graphics/text/glyph_cache.h"
#include "graphics/text/glyph_cache_file.h"
#include "graphics/text/text_render.h"
#include "graphics/text/text_style.h"
#include "platform/gdi_text.h"

namespace graphics {

namespace {

// The symbols of the list that are neither kana nor kanji, as CP932 codes.
constexpr uint16_t kSymbols[] = {0x8140, 0x8141, 0x8142, 0x8145, 0x8146, 0x8148, 0x8149, 0x814A, 0x8158, 0x815B, 0x815C,
                                 0x8160, 0x8163, 0x8167, 0x8168, 0x8169, 0x816A, 0x816F, 0x8170, 0x8175, 0x8176, 0x8177,
                                 0x8178, 0x8181, 0x8183, 0x8184, 0x8193, 0x8195, 0x8199, 0x81F4, 0x8297,
                                 // 〝〟
                                 0x8780, 0x8781};

bool IsTrail(int t) { return t >= 0x40 && t <= 0xFC && t != 0x7F; }

}  // namespace

const std::vector<uint16_t>& BuiltinGlyphList() {
    static const std::vector<uint16_t> list = [] {
        std::vector<uint16_t> v(std::begin(kSymbols), std::end(kSymbols));
        for (int c = 0x829F; c <= 0x82F1; ++c) v.push_back(static_cast<uint16_t>(c));  // ぁ-ん
        for (int c = 0x8340; c <= 0x8396; ++c)                                           // ァ-ヶ
            if (c != 0x837F) v.push_back(static_cast<uint16_t>(c));
        // JIS level 1 kanji, 889F-9872.
        for (int c = 0x889F; c <= 0x9872; ++c)
            if (IsTrail(c & 0xFF)) v.push_back(static_cast<uint16_t>(c));
        std::sort(v.begin(), v.end());
        return v;
    }();
    return list;
}

namespace {

// The builder's own font, context and render page.
struct Builder {
    platform::HFONT font = nullptr;
    platform::HDC dc = nullptr;
    std::vector<uint8_t> page;
    platform::HBITMAP bitmap = nullptr;
    int width = 0, height = 0;

    ~Builder() {
        if (dc) platform::DeleteDC(dc);
        if (bitmap) platform::DeleteObject(bitmap);
        if (font) platform::DeleteObject(font);
    }
    // The page only grows; a glyph's position on it is relative to its
    // middle, so its width never changes what a glyph looks like.
    void Ensure(int w, int h) {
        if (w <= width && h <= height) return;
        width = std::max(w, width);
        width += width & 1;
        height = std::max(h, height);
        page.assign(static_cast<size_t>(width) * height, 255);
        if (bitmap) platform::DeleteObject(bitmap);
        bitmap = platform::CreateBitmap8(page.data(), width, height, width);
        platform::SelectObject(dc, bitmap);
    }
};

void CreateGlyphCacheFont(Builder* b, std::string_view face, int h, int w, int proportional, bool vertical) {
    platform::LOGFONTA lf;
    lf.lfHeight = 4 * h;
    lf.lfWidth = 4 * w + (h % 2 ? 2 : 0);
    lf.lfEscapement = vertical ? -900 : 0;
    lf.lfWeight = 400;
    lf.lfCharSet = platform::SHIFTJIS_CHARSET;
    lf.lfQuality = platform::NONANTIALIASED_QUALITY;
    lf.lfPitchAndFamily = 0;
    std::memcpy(lf.lfFaceName, face.data(), std::min<size_t>(face.size(), platform::LF_FACESIZE - 1));
    const int pageWidth = 4 * lf.lfWidth;
    if (proportional) {
        lf.lfHeight = lf.lfHeight * -96 / 100;
        lf.lfWidth = 0;
    }
    b->font = platform::CreateFontIndirectA(&lf);
    b->dc = platform::CreateCompatibleDC(nullptr);
    if (b->font) platform::SelectObject(b->dc, b->font);
    platform::SetTextAlign(b->dc, platform::TA_CENTER | platform::TA_TOP);
    platform::SetBkMode(b->dc, platform::TRANSPARENT);
    platform::SetTextColor(b->dc, 0);
    // Turned in vertical writing: 4h across, the cell's top on its right edge.
    if (vertical) b->Ensure(4 * h, pageWidth);
    else b->Ensure(pageWidth, 4 * h);
}

// Draws one character of the list at four times the size, reduces the a
// columns it stores into a buffer of its own, and stores it.
void RenderCacheGlyph(TGlyphCache* cache, uint16_t code, int serif, Builder* b) {
    const char ch[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
    platform::SIZE size;
    if (!platform::GetTextExtentPoint32A(b->dc, ch, 2, &size)) return;
    const int a = (size.cx + 3) / 4;
    const int h = GlyphCacheRowHeight(*cache);
    if (a <= 0 || a > 255 || h <= 0) return;
    // Room for the 4a columns read left and right of the middle.
    b->Ensure(4 * a + 4, 4 * h);
    std::fill(b->page.begin(), b->page.end(), 255);
    const int mid = b->width / 2;
    platform::TextOutA(b->dc, mid + 1, 1, ch, 2);
    if (serif && !engine::GetFontCacheSmart()) {
        platform::TextOutA(b->dc, mid - 1, 1, ch, 2);
        platform::TextOutA(b->dc, mid + 1, -1, ch, 2);
        platform::TextOutA(b->dc, mid - 1, -1, ch, 2);
    }
    std::vector<uint8_t> glyph(static_cast<size_t>(a) * h);
    for (int r = 0; r < h; ++r)
        for (int x = 0; x < a; ++x)
            glyph[static_cast<size_t>(r) * a + x] =
                WeightedBlockMean(b->page.data() + static_cast<size_t>(4 * r) * b->width + (mid - 2 * a + 4 * x), b->width);
    const uint32_t index = static_cast<uint32_t>(ch[0] & 0xFF) + 256 * static_cast<uint32_t>(ch[1] & 0xFF);
    StoreGlyph(cache, index, a, glyph.data(), a);
}

// The vertical form: the character drawn down the turned page centred on
// its middle row, read as a rows of h bytes (its columns along the line).
void RenderCacheGlyphVertical(TGlyphCache* cache, uint16_t code, int serif, Builder* b) {
    const char ch[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
    platform::SIZE size;
    if (!platform::GetTextExtentPoint32A(b->dc, ch, 2, &size)) return;
    const int a = (size.cx + 3) / 4;
    const int h = GlyphCacheRowHeight(*cache);
    if (a <= 0 || a > 255 || h <= 0) return;
    // Room for the 4a rows read about the middle; the width stays 4h, so
    // the cell keeps its place on the right edge.
    b->Ensure(4 * h, 4 * a + 8);
    std::fill(b->page.begin(), b->page.end(), 255);
    const int right = b->width, mid = b->height / 2;
    platform::TextOutA(b->dc, right, mid + 1, ch, 2);
    if (serif && !engine::GetFontCacheSmart()) {
        platform::TextOutA(b->dc, right - 2, mid + 1, ch, 2);
        platform::TextOutA(b->dc, right, mid - 1, ch, 2);
        platform::TextOutA(b->dc, right - 2, mid - 1, ch, 2);
    }
    std::vector<uint8_t> glyph(static_cast<size_t>(a) * h);
    for (int r = 0; r < a; ++r)
        for (int x = 0; x < h; ++x)
            glyph[static_cast<size_t>(r) * h + x] =
                WeightedBlockMean(b->page.data() + static_cast<size_t>(mid - 2 * a + 4 * r) * b->width + 4 * x, b->width);
    const uint32_t index = static_cast<uint32_t>(ch[0] & 0xFF) + 256 * static_cast<uint32_t>(ch[1] & 0xFF);
    StoreGlyphVertical(cache, index, a, glyph.data(), h);
}

}  // namespace

int BuildGlyphCacheFromKeys(const char* suffix) {
    if (engine::GetLoadSaveDisable() == 1) return 0;
    auto key = [&](const char* k) { return std::string(k) + suffix; };
    char face[256];
    engine::GetDefString(key("FC_NAME").c_str(), face, sizeof face, "");
    if (!face[0]) return 0;
    TTextStyle style;
    SetStyleFace(&style, WritingFace(face));  // a face as a style holds it
    const std::string_view name(style.face);
    // Both builders store vertical glyphs in vertical writing: a horizontal
    // glyph under an "@" name would come back transposed.
    const bool vertical = IsVerticalWriting();
    const int h = engine::GetDefInt(key("FC_HEIGHT").c_str(), 0);
    const int w = engine::GetDefInt(key("FC_WIDTH").c_str(), 0);
    const int proportional = engine::GetDefInt(key("FC_PROPORTIONAL").c_str(), 0);
    if (h < 1 || h > 512 || w < 1 || w > 512) return 0;
    if (!FaceCanNameFile(name) || GlyphCacheFileExists(name, h, w)) return 0;
    TGlyphCache cache;
    ResetGlyphCache(&cache, name, 4 * w, 4 * h);
    Builder builder;
    CreateGlyphCacheFont(&builder, name, h, w, proportional, vertical);
    const int serif = IsSerifFace(name);
    for (uint16_t code : BuiltinGlyphList()) {
        if (vertical) RenderCacheGlyphVertical(&cache, code, serif, &builder);
        else RenderCacheGlyph(&cache, code, serif, &builder);
    }
    return WriteGlyphCacheFile(cache) ? 1 : 0;
}

void BuildGlyphCache() { BuildGlyphCacheFromKeys(""); }
void BuildSecondGlyphCache() { BuildGlyphCacheFromKeys("2"); }

}  // namespace graphics
