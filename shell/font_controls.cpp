// The font lists of the font dialog and the font page: the listed faces,
// then the installed Japanese families under the selected face's pitch.
#include <cstring>

#include "engine/config/user_settings.h"
#include "platform/font_list.h"
#include "platform/sjis.h"
#include "shell/settings_controls.h"

namespace shell {

const int kFontBoxIds[4] = {1004, 1005, 1006, 1008};

namespace {

const char* const kFontBoxValues[4] = {"FontAnti", "FontShadow", "Fuchidori", "FontBold"};

bool IsListedNoCase(const std::string& name) {
    const engine::TUserSettings& u = engine::UserSettings;
    // Both bounds are needed: the count comes from the settings, while the array holds only
    // kListedFontFaces names.
    for (int i = 0; i < u.listed_face_count && i < engine::kListedFontFaces; ++i)
        if (platform::EqualNoCase(u.listed_faces[i], name)) return true;
    return false;
}

}  // namespace

// The order of the tests matters. A listed face is refused before the extra face is accepted, so
// it does not appear a second time among the installed ones; the extra face then passes whatever
// its pitch.
bool PassesFontFilter(const std::string& name, bool fixed, bool proportional_search) {
    // Vertical forms are reached through "@" by the text code, never chosen.
    if (name.empty() || name[0] == '@') return false;
    // Converted once, on the first call, because the family names are compared with it as CP932
    // bytes.
    static const std::string meiryo = platform::Utf8ToCp932("メイリオ");
    if (name == meiryo) return false;
    if (IsListedNoCase(name)) return false;
    if (platform::EqualNoCase(name, engine::UserSettings.extra_face)) return true;
    return proportional_search ? !fixed : fixed;
}

std::vector<TFontEntry> BuildFontEntries() {
    const engine::TUserSettings& u = engine::UserSettings;
    std::vector<TFontEntry> entries;
    // The listed faces go in first and unfiltered, marked true; the painter shows them without a
    // sample.
    for (int i = 0; i < u.listed_face_count && i < engine::kListedFontFaces; ++i)
        entries.push_back({u.listed_faces[i], true});
    const bool proportional = u.font_proportional != 0;
    for (const platform::FontFamilyInfo& f : platform::ListJapaneseFontFamilies())
        if (PassesFontFilter(f.name, f.fixed, proportional)) entries.push_back({f.name, false});
    return entries;
}

TFontControls OpenFontControls(bool page) {
    TFontControls c;
    c.page = page;
    c.entries = BuildFontEntries();
    // The first entry stands in when the stored face is not in the list; -1 means there is nothing
    // to select.
    c.current = c.entries.empty() ? -1 : 0;
    for (size_t i = 0; i < c.entries.size(); ++i)
        if (platform::EqualNoCase(c.entries[i].name, engine::UserSettings.font_face)) {
            c.current = static_cast<int>(i);
            break;
        }
    if (page)
        for (int b = 0; b < 4; ++b) c.boxes[b] = engine::ReadRegistryOnlySetting(kFontBoxValues[b]) != 0;
    return c;
}

void ResetFontControls(TFontControls& c) {
    // The plain dialog has no boxes, so a reset there changes nothing.
    if (!c.page) return;
    c.boxes[0] = c.boxes[1] = c.boxes[2] = 1;
    c.boxes[3] = 0;
}

// Stores the choice for good. The pitch setting is passed on unchanged with the face, and the four
// box values are written only for the page, so confirming the plain dialog leaves them as they
// were.
void ConfirmFontControls(const TFontControls& c) {
    // An empty list chose nothing: the face stays.
    if (c.current >= 0 && c.current < static_cast<int>(c.entries.size()))
        engine::SetSelectedFontFace(c.entries[c.current].name.c_str(), engine::UserSettings.font_proportional);
    if (c.page)
        for (int b = 0; b < 4; ++b) engine::WriteRegistryOnlySetting(kFontBoxValues[b], c.boxes[b] ? 1 : 0);
}

std::string FontSampleText() { return platform::Utf8ToCp932("文字サンプルです。１２３４"); }

std::string VerticalFontSampleText() {
    std::string text = platform::Utf8ToCp932("文ー字。】サンプルです。１２３４");
    // The cut counts bytes, two to each of these characters: 26 bytes keep 13 of the 16 and end
    // after the first digit. An odd number would split a character.
    return text.substr(0, 26);
}

std::string NoSampleText() { return "- No Sample -"; }

}  // namespace shell
