// Points, fills and colour effects on rectangles of a page, and the colour
// makers.
#include <cstdint>

#include "engine/debug/error.h"
#include "engine/vm/builtin.h"
#include "graphics/pages/command_args.h"
#include "graphics/pages/page_commands.h"
#include "graphics/pages/page_texts.h"
#include "graphics/pages/pixels.h"
#include "graphics/screen/dirty.h"

namespace graphics {

using engine::ReportScriptError;

namespace {

// Channel c of a colour 0x00BBGGRR in pixel order (0 blue, 1 green, 2 red).
int Channel(int32_t colour, int c) { return (static_cast<uint32_t>(colour) >> (8 * (2 - c))) & 0xFF; }

// Takes x, y, width and height from four consecutive arguments, unchecked; MapChannels and Sepia
// clip the result before touching pixels.
TRect RectArgs(const TCommandArgs& a, int first) {
    return TRect{a.Int(first), a.Int(first + 1), a.Int(first + 2), a.Int(first + 3)};
}

// Applies fn(channel index, value) to each channel of every pixel of the
// clipped rect of a 24-bit page and marks it.
template <class Fn>
void MapChannels(TPage* page, TRect r, Fn fn) {
    // An empty intersection changes nothing and marks nothing; past this point r holds the clipped
    // rect.
    if (ClipRect(page, &r) != 0) return;
    for (int y = r.y; y < r.y + r.h; ++y) {
        uint8_t* p = page->Row(y) + 3 * static_cast<ptrdiff_t>(r.x);
        // The row pointer starts on a pixel boundary, so x % 3 is the channel. The cast keeps only
        // the low byte, so fn must return 0 to 255.
        for (int x = 0; x < 3 * r.w; ++x) p[x] = static_cast<uint8_t>(fn(x % 3, p[x]));
    }
    MarkDirtyRect(page, r);
}

// Returns the colour as 0x00BBGGRR, or -1 outside the page. A missing page gives 0, the same value
// as a black pixel.
int PointGet(int32_t argc, int) {
    TCommandArgs a{argc};
    TPage* page = a.Page(1);
    if (!page) {
        ReportScriptError("grp_point_get : " PAGE_TEXT_NO_PAGE);
        return Result(0);
    }
    const int32_t x = a.Int(2), y = a.Int(3);
    // Must come before the row address is formed, since x and y are raw script values.
    if (x < 0 || y < 0 || x >= page->width || y >= page->height) return Result(-1);
    const uint8_t* p = page->Row(y) + (page->is8bit ? x : 3 * static_cast<ptrdiff_t>(x));
    if (page->is8bit) {
        // The pixel byte is only an index, so the colour comes from the palette.
        const RgbQuad& q = page->palette[*p];
        return Result(q.red | q.green << 8 | q.blue << 16);
    }
    // Pixels lie in memory as blue, green, red, so the bytes are reversed to put red lowest.
    return Result(p[2] | p[1] << 8 | p[0] << 16);
}

int PointSet(int32_t argc, int) {
    TCommandArgs a{argc};
    TPage* page = a.Page(1);
    if (!page) {
        ReportScriptError("grp_point_set : " PAGE_TEXT_NO_PAGE);
        return Result(0);
    }
    const int32_t x = a.Int(2), y = a.Int(3), colour = a.Int(4);
    if (x < 0 || y < 0 || x >= page->width || y >= page->height) return Result(0);
    if (page->is8bit) {
        // Here the colour argument is a palette index cut to its low byte, whereas PointGet
        // returns the palette's colour, so the two do not round-trip on 8-bit pages.
        page->Row(y)[x] = static_cast<uint8_t>(colour);
    } else {
        uint8_t* p = page->Row(y) + 3 * static_cast<ptrdiff_t>(x);
        for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(Channel(colour, c));
    }
    MarkDirtyRect(page, TRect{x, y, 1, 1});
    return Result(0);
}

int BoxFill(int32_t argc, int) {
    TCommandArgs a{argc};
    if (TPage* page = a.Page(1)) GrpFillRect(page, RectArgs(a, 2), a.Int(6));
    else ReportScriptError("grp_boxfill : " PAGE_TEXT_NO_PAGE);
    return Result(0);
}

int ExtBoxFill(int32_t argc, int) {
    TCommandArgs a{argc};
    TPage* page = a.Page(1);
    if (!page) {
        ReportScriptError("grp_extboxfill : " PAGE_TEXT_NO_PAGE);
        return Result(0);
    }
    // Widened to 64 bits so that adding 1 to the largest int cannot overflow. The weight is then
    // held to 1..256: 127 gives 128, -5 gives 1 and 300 gives 256.
    const int64_t weight = int64_t{a.Int(7)} + 1;
    GrpBlendFillRect(page, RectArgs(a, 2), a.Int(6), static_cast<int>(weight < 1 ? 1 : weight > 256 ? 256 : weight));
    return Result(0);
}

// The 24-bit colour effects share their checks: a page, and not 8-bit.
TPage* EffectPage(const TCommandArgs& a, const char* command) {
    // A null result means the error has already been reported, so callers simply skip their work
    // and return 0.
    TPage* page = a.Page(1);
    if (!page) ReportScriptError("%s : " PAGE_TEXT_NO_PAGE, command);
    else if (page->is8bit) ReportScriptError("%s : " PAGE_TEXT_NO_256, command);
    else return page;
    return nullptr;
}

int MulBoxFill(int32_t argc, int) {
    TCommandArgs a{argc};
    if (TPage* page = EffectPage(a, "grp_mulboxfill")) {
        const int32_t colour = a.Int(6);
        // Adding 1 makes a colour channel of 255 keep the pixel exactly, while 0 gives black. For
        // example, channel 127 on a pixel of 200 gives (128 * 200) >> 8 = 100.
        MapChannels(page, RectArgs(a, 2), [&](int c, int p) { return ((Channel(colour, c) + 1) * p) >> 8; });
    }
    return Result(0);
}

int OverlayBoxFill(int32_t argc, int) {
    TCommandArgs a{argc};
    if (TPage* page = EffectPage(a, "grp_mulboxfill")) {
        const int32_t colour = a.Int(6);
        MapChannels(page, RectArgs(a, 2), [&](int ch, int p) {
            const int c = Channel(colour, ch);
            // Dark values are multiplied and bright ones screened, split at 128. With c = 100, p =
            // 50 gives 10000 / 255 = 39, and p = 200 gives 2 * (200 - 78 + 100) + 1 - 256 = 189.
            // The upper branch stays within 1..255, so the byte cast loses nothing.
            return p < 128 ? (2 * p * c) / 255 : (2 * (p - (p * c) / 255 + c) + 1) - 256;
        });
    }
    return Result(0);
}

int Reverse(int32_t argc, int) {
    TCommandArgs a{argc};
    if (TPage* page = EffectPage(a, "grp_reverse")) MapChannels(page, RectArgs(a, 2), [](int, int p) { return 255 - p; });
    return Result(0);
}

// Sepia of one blue, green, red triple: the brightness picks a colour between
// dark and light; with a strength the old colour keeps (h / 256) of itself.
void SepiaPixel(uint8_t* bgr, int32_t dark, int32_t light, bool strong, int h) {
    // Green counts four times, red twice and blue once, so l runs from 1 to 1786. It is taken
    // before the loop because the loop overwrites bgr.
    const int l = bgr[0] + 4 * bgr[1] + 2 * bgr[2] + 1;
    // k + l is 2049, so even with both colours at 255 the shift by 11 yields at most 255. Black
    // has k = 2048 and l = 1, which gives dark exactly.
    const int k = 2049 - l;
    for (int c = 0; c < 3; ++c) {
        const int s = (k * Channel(dark, c) + l * Channel(light, c)) >> 11;
        // The weights sum to 257: h = 256 returns the old value and h = 1 returns s.
        bgr[c] = static_cast<uint8_t>(strong ? (h * bgr[c] + (257 - h) * s) / 256 : s);
    }
}

int Sepia(int32_t argc, int) {
    TCommandArgs a{argc};
    TPage* page = a.Page(1);
    if (!page) {
        ReportScriptError("grp_sepia : " PAGE_TEXT_NO_PAGE);
        return Result(0);
    }
    TRect r = RectArgs(a, 2);
    // Clipping comes first, so a rect wholly off the page leaves the palette of an 8-bit page
    // alone too.
    if (ClipRect(page, &r) != 0) return Result(0);
    const int32_t dark = a.Int(6), light = a.Int(7);
    // The presence of argument 8, not its value, turns on the mix with the old colour; without it
    // h has no effect.
    const bool strong = a.Has(8);
    const int h = ClampByte(a.Int(8)) + 1;
    // Palette entries are shared by the whole page, so the rect does not limit the recolouring
    // here.
    if (page->is8bit) {
        // An 8-bit page changes through its palette.
        for (RgbQuad& q : page->info.colors) {
            // Copied into blue, green, red order so that SepiaPixel serves palette entries and
            // pixels alike.
            uint8_t bgr[3] = {q.blue, q.green, q.red};
            SepiaPixel(bgr, dark, light, strong, h);
            q.blue = bgr[0], q.green = bgr[1], q.red = bgr[2];
        }
    } else {
        for (int y = r.y; y < r.y + r.h; ++y) {
            uint8_t* p = page->Row(y) + 3 * static_cast<ptrdiff_t>(r.x);
            for (int x = 0; x < r.w; ++x) SepiaPixel(p + 3 * x, dark, light, strong, h);
        }
    }
    MarkDirtyRect(page, r);
    return Result(0);
}

int MakeRgb(int32_t argc, int) {
    TCommandArgs a{argc};
    // The first argument lands in the low byte, so 255, 128, 0 gives 0x000080FF.
    return Result(ClampByte(a.Int(1)) | ClampByte(a.Int(2)) << 8 | ClampByte(a.Int(3)) << 16);
}

int MakeRgba(int32_t argc, int) {
    TCommandArgs a{argc};
    // Built unsigned because a fourth value of 128 or more sets the top bit; the script then sees
    // a negative number, such as -16777216 for 0, 0, 0, 255.
    const uint32_t v = static_cast<uint32_t>(ClampByte(a.Int(1))) | static_cast<uint32_t>(ClampByte(a.Int(2))) << 8 |
                       static_cast<uint32_t>(ClampByte(a.Int(3))) << 16 | static_cast<uint32_t>(ClampByte(a.Int(4))) << 24;
    return Result(static_cast<int32_t>(v));
}

}  // namespace

// The handlers are local to this file, so a new command can be called from scripts only once it
// has a line here.
void RegisterFillCommands() {
    using engine::RegisterBuiltin;
    constexpr auto O = engine::TBuiltinKind::kOrdinary;
    RegisterBuiltin(0x4c310b4b, "grp_point_get", O, PointGet);
    RegisterBuiltin(0x7e277952, "grp_point_set", O, PointSet);
    RegisterBuiltin(0xd01be374, "grp_boxfill", O, BoxFill);
    RegisterBuiltin(0xfddf6c40, "grp_extboxfill", O, ExtBoxFill);
    RegisterBuiltin(0x61bae53c, "grp_mulboxfill", O, MulBoxFill);
    RegisterBuiltin(0x89b59d02, "grp_overlayboxfill", O, OverlayBoxFill);
    RegisterBuiltin(0x053fac99, "grp_reverse", O, Reverse);
    RegisterBuiltin(0xfd128a61, "grp_sepia", O, Sepia);
    RegisterBuiltin(0x924ee3eb, "make_rgb", O, MakeRgb);
    RegisterBuiltin(0x54ef8174, "make_rgba", O, MakeRgba);
}

}  // namespace graphics
