// The command families of the text renderer.
#pragma once

namespace graphics {

// "fonts": font_antialias, load_font, fontout and its companions.
void RegisterFontCommands();

}  // namespace graphics
