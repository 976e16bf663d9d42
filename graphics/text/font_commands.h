// The command families of the text renderer.
#pragma once

namespace graphics {

// "fonts": font_antialias, load_font, fontout and its companions.
void RegisterFontCommands();
// "glyph caches": font_cache_select.
void RegisterGlyphCacheCommands();

}  // namespace graphics
