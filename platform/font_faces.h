// Internal to platform/: the one FreeType library and fontconfig
// configuration that every text drawer in platform/ shares, the faces opened
// from them, and the map from the face names games give to font files.
// Started on first use; needs no display.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <hb.h>

struct _FcConfig;

namespace platform::fonts {

// One opened font file face. Glyph lookups and advances are cached per
// CP932 code (lead << 8 | trail, or the byte).
struct Face {
    FT_Face ft = nullptr;
    std::string path;
    int index = 0;
    int unitsPerEm = 1;
    int ascender = 0;
    int sizeWidth = 0, sizeHeight = 0;  // pixel size last set on ft
    struct Glyph {
        int32_t index = -2;  // -2 not looked up, 0 absent
        int32_t advance = 0; // font units
    };
    std::vector<Glyph> glyphs;
    // Vertical forms: the glyph HarfBuzz shapes for a code set top to
    // bottom (the face's 'vert' substitutions), per CP932 code; -2 not yet
    // shaped. The shaper reads the tables of ft itself.
    std::vector<int32_t> vertical;
    hb_face_t* hbFace = nullptr;
    hb_font_t* hbFont = nullptr;
    ~Face();
};

// Every entry point below expects this lock held.
std::mutex& Lock();

FT_Library Library();

// The face for a logical font's name (CP932), pitch bits and whether its
// width is 0; resolved once per triple. Null when nothing can draw it.
std::shared_ptr<Face> ResolveFace(std::string_view name, int pitch, bool widthZero);

// The glyph of a CP932 code in the face: its FreeType index (0 when the code
// does not convert or the face lacks it) and its advance in font units.
const Face::Glyph& GlyphOf(Face& face, uint32_t code);
// The glyph a code stands as in vertical writing: its vertical form where
// the face has one, else its plain glyph (0 when none).
int32_t VerticalGlyphOf(Face& face, uint32_t code);
// Sets the face's pixel size when it differs from the last one set.
bool SetPixelSize(Face& face, int width, int height);

// The Unicode code point of a CP932 code; 0 when it does not convert.
uint32_t CodePointOf(uint32_t code);

// The configuration every lookup uses, started on first call; null when
// fontconfig could not start.
_FcConfig* Config();
// Counts the changes of the known font set (fonts added, the set replaced),
// so lists built from it know when to build again.
unsigned FontSetGeneration();

int AddFontFile(const std::string& path);
void UseOnlyFontFiles(const std::vector<std::string>& paths);

}  // namespace platform::fonts
