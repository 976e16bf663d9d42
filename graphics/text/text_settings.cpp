/*
 * Holds one record of hook pointers for the whole program and answers each query through its hook,
 * or with a fixed default while that hook is null.
 */
#include "graphics/text/text_settings.h"

namespace graphics {

namespace {
TTextSettingsHooks g_hooks;
}

// Replaces every hook at once, so one left null returns to its default.
void SetTextSettingsHooks(const TTextSettingsHooks& hooks) { g_hooks = hooks; }

int GetFontShadow() { return g_hooks.get_font_shadow ? g_hooks.get_font_shadow() : 1; }
int GetFuchidori() { return g_hooks.get_fuchidori ? g_hooks.get_fuchidori() : 1; }
int GetFontBold() { return g_hooks.get_font_bold ? g_hooks.get_font_bold() : 0; }
int IsProportionalFont() { return g_hooks.is_proportional_font ? g_hooks.is_proportional_font() : 0; }
int IsListedFontFace(std::string_view face) {
    return g_hooks.is_listed_font_face ? g_hooks.is_listed_font_face(face) : 0;
}

}  // namespace graphics
