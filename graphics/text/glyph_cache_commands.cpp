// The "glyph caches" family: font_cache_select.
#include "engine/vm/builtin.h"
#include "graphics/pages/command_args.h"
#include "graphics/text/font_commands.h"
#include "graphics/text/glyph_cache_file.h"
#include "graphics/text/text_style.h"

namespace graphics {

namespace {

int FontCacheSelect(int32_t argc, int) {
    TCommandArgs a{argc};
    // The script gives the height before the width, the order SelectGlyphCache takes them in. A
    // size outside 1 to 512 closes the current cache and selects none, and the command still
    // returns 0.
    SelectGlyphCache(WritingFace(a.Text(1)), a.Int(2), a.Int(3));
    return Result(0);
}

}  // namespace

void RegisterGlyphCacheCommands() {
    static const engine::TBuiltinRow kRows[] = {
        {0x098399f2, "font_cache_select", engine::TBuiltinKind::kOrdinary, FontCacheSelect},
    };
    engine::RegisterBuiltinRows(kRows);
}

}  // namespace graphics
