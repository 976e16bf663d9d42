// The free-text commands: the thread's style stack, its page, cursor,
// colours and font, and fontout; and the antialias switch and load_font.
#include <climits>
#include <filesystem>
#include <string>

#include "engine/debug/error.h"
#include "engine/files/archive.h"
#include "engine/vm/builtin.h"
#include "graphics/pages/command_args.h"
#include "graphics/screen/present.h"
#include "graphics/text/font_commands.h"
#include "graphics/text/text_render.h"
#include "graphics/text/text_settings.h"
#include "graphics/text/text_style.h"
#include "graphics/text/text_texts.h"
#include "platform/gdi_text.h"
#include "platform/pathmap.h"

namespace graphics {

using engine::ReportScriptError;

namespace {

// Saturates instead of wrapping: a cursor at 2147483640 advanced by 20 stops at 2147483647.
// Callers must do the addition in 64 bits for this to work.
int Clamp32(int64_t v) { return static_cast<int>(v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : v); }

// The style belongs to the running script thread, so the commands below do not touch the message
// window's style.
TTextStyle* Style() { return ThreadTextStyle(engine::CurrentThread()); }

int FontAntialias(int32_t argc, int) {
    TCommandArgs a{argc};
    AntialiasMode = a.Int(1);
    return Result(0);
}

// A plain file of the game folder (never an archive member).
std::optional<std::string> GameFile(const std::string& name) {
    auto path = platform::ResolvePath(name, engine::GetArchiveBaseDirOnDisk());
    // With an error code the file test answers false on a file system error instead of throwing.
    std::error_code ec;
    if (path && std::filesystem::is_regular_file(*path, ec)) return path;
    return std::nullopt;
}

int LoadFont(int32_t argc, int) {
    TCommandArgs a{argc};
    const std::string name = a.Text(1);
    auto path = GameFile(name);
    // The name is tried as given first and then inside the font folder, so a.ttf can be found as
    // font\a.ttf. If both fail the script gets an error report, yet the command still returns 0.
    if (!path) path = GameFile("font\\" + name);
    if (!path) {
        ReportScriptError("load_font: " TEXT_NO_FILE, name.c_str());
        return Result(0);
    }
    platform::AddFontResourceA(path->c_str());
    return Result(0);
}

int FontoutPush(int32_t, int) {
    PushThreadTextStyle(engine::CurrentThread());
    return Result(0);
}

int FontoutPop(int32_t, int) {
    PopThreadTextStyle(engine::CurrentThread());
    return Result(0);
}

int FontoutLocate(int32_t argc, int) {
    TCommandArgs a{argc};
    TTextStyle* s = Style();
    TPage* page = a.Page(1);
    if (!page) {
        ReportScriptError("fontout_locate: " TEXT_NO_OUTPUT_PAGE);
        // A bad page is reported, but the command goes on with the front page, so the style still
        // gets a page and the cursor is still set.
        page = GetFrontPage();
    }
    s->page = PageHandle(page);
    s->cursor_x = a.Int(2);
    s->cursor_y = a.Int(3);
    return Result(0);
}

int FontoutColor(int32_t argc, int) {
    TCommandArgs a{argc};
    TTextStyle* s = Style();
    s->colour = a.Int(1);
    s->shadow = a.Int(2, -1);
    return Result(0);
}

int FontoutFont(int32_t argc, int) {
    TCommandArgs a{argc};
    TTextStyle* s = Style();
    SetStyleFace(s, WritingFace(a.Text(1)));
    s->height = a.Int(2, 20);
    // Width and pitch keep their former values when the argument is missing, while the height
    // falls back to 20 and the proportional flag to the global setting.
    if (a.Has(3)) s->width = a.Int(3);
    if (a.Has(4)) s->pitch = a.Int(4);
    s->proportional = a.Has(5) ? a.Int(5) : IsProportionalFont();
    // Read from the style's face, so it must come after SetStyleFace.
    s->serif = IsSerifFace(s->face);
    // The match as it holds now; the renderer checks it again where used,
    // since a later font_cache_select may bring another cache.
    s->cache_match = 1;
    // The flag was set to 1 first, so an old 0 in the style passed here cannot influence the
    // answer.
    s->cache_match = UsesGlyphCache(*s, TextScale()) ? 1 : 0;
    return Result(0);
}

int Fontout(int32_t argc, int) {
    TCommandArgs a{argc};
    TTextStyle* s = Style();
    TPage* page = PageFromHandle(s->page);
    // The page may no longer exist, since the style holds only a handle. Here there is no fallback
    // to the front page: nothing is drawn and the cursor stays.
    if (!page) {
        ReportScriptError("fontout: " TEXT_NO_OUTPUT_PAGE);
        return Result(0);
    }
    const std::string text = a.Text(1);
    TRect changed;
    // Without a box the text is drawn at the cursor, which then moves on by the advance, so
    // successive calls continue the line.
    if (argc <= 2) {
        const int64_t advance = RenderText(s, page, text, &changed, 1);
        s->cursor_x = Clamp32(s->cursor_x + advance);
        return Result(0);
    }
    const int64_t w = a.Int(2), h = a.Int(3);
    const int align = a.Int(4, 0);
    const int savedY = s->cursor_y;
    const TTextMeasure m = MeasureText(*s, text, 0);
    // In a box 200 wide with the cursor at 100, text 120 wide starts at 180 for align -2, at 100
    // for -1 and at 140 for any other value. Text wider than the box gives a negative offset and
    // starts left of it.
    if (align == -2) s->cursor_x = Clamp32(s->cursor_x + w - m.total);
    else if (align != -1) s->cursor_x = Clamp32(s->cursor_x + (w - m.total) / 2);
    // Centres the text vertically: height 24 in a box of 40 moves it down by 8. The shift serves
    // this drawing only, and the saved y is put back below, whereas x stays after the text.
    s->cursor_y = Clamp32(s->cursor_y + (h - m.height) / 2);
    const int64_t advance = RenderText(s, page, text, &changed, 1);
    s->cursor_x = Clamp32(s->cursor_x + advance);
    s->cursor_y = savedY;
    return Result(0);
}

}  // namespace

void RegisterFontCommands() {
    // Installed before the rows are registered, so the hooks are in place by the time a script can
    // call a command that uses the thread's style.
    InstallTextStyleHooks();
    constexpr auto O = engine::TBuiltinKind::kOrdinary;
    static const engine::TBuiltinRow kRows[] = {
        {0x7d8b2c41, "font_antialias", O, FontAntialias},
        {0x877445ce, "load_font", O, LoadFont},
        {0xb75c3b5f, "fontout_push", O, FontoutPush},
        {0x9a661709, "fontout_pop", O, FontoutPop},
        {0x57f6310d, "fontout_locate", O, FontoutLocate},
        {0x90816c6e, "fontout_color", O, FontoutColor},
        {0xe186d19a, "fontout_font", O, FontoutFont},
        {0x35a89417, "fontout", O, Fontout},
    };
    engine::RegisterBuiltinRows(kRows);
}

}  // namespace graphics
