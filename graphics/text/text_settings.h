// The user's text settings the renderer reads. They live in the shell's user
// settings, above graphics/, so they come through hooks; until the shell
// fills them the defaults stand: drop shadow and outline on, no bold, fixed
// pitch, no face listed by the scripts.
#pragma once

#include <string_view>

namespace graphics {

struct TTextSettingsHooks {
    int (*get_font_shadow)() = nullptr;        // FontShadow
    int (*get_fuchidori)() = nullptr;          // Fuchidori
    int (*get_font_bold)() = nullptr;          // FontBold
    int (*is_proportional_font)() = nullptr;   // the user chose a proportional font
    int (*is_listed_font_face)(std::string_view face) = nullptr;  // a face the scripts listed
};
void SetTextSettingsHooks(const TTextSettingsHooks& hooks);

int GetFontShadow();
int GetFuchidori();
int GetFontBold();
int IsProportionalFont();
int IsListedFontFace(std::string_view face);

}  // namespace graphics
