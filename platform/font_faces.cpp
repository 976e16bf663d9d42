#include "platform/font_faces.h"

#include <fontconfig/fontconfig.h>
#include <hb-ft.h>

#include <cstdio>
#include <map>
#include <set>
#include <tuple>

#include "platform/sjis.h"
#include "resources/font_faces.h"

namespace platform::fonts {

namespace {

struct FamilyEntry {
    std::string name;  // CP932
    std::string path;
    int index = 0;
};

struct State {
    FT_Library library = nullptr;
    // Our own configuration, so the ImGui layer's and any process-wide one
    // are left alone.
    FcConfig* config = nullptr;
    // Read when the configuration is created, so it has to be set while config is null.
    bool onlyGiven = false;
    bool familiesBuilt = false;
    unsigned generation = 0;
    std::vector<FamilyEntry> added;      // fonts added for this run, first
    std::vector<FamilyEntry> installed;  // then the installed families
    // Keyed by path and face index. A null entry records a file that failed to open, so it is not
    // tried and reported again.
    std::map<std::pair<std::string, int>, std::shared_ptr<Face>> faces;
    std::map<std::tuple<std::string, int, bool>, std::shared_ptr<Face>> resolved;
    std::set<std::string> reported;
};

State& S() {
    static State s;
    return s;
}

void StartConfig(State& s) {
    if (s.config) return;
    // FcConfigCreate starts with no fonts at all; the other call reads the system's configuration
    // and its fonts.
    s.config = s.onlyGiven ? FcConfigCreate() : FcInitLoadConfigAndFonts();
    if (!s.config) std::fprintf(stderr, "fontconfig could not start; text draws nothing\n");
}

// Gives a value only when u is exactly as long as its first byte says. For E3 81 82, n is 3 and
// the first byte keeps its low four bits, 3; the next two bytes add six bits each, giving 0xC1 and
// then 0x3042.
std::optional<uint32_t> DecodeUtf8One(std::string_view u) {
    if (u.empty()) return std::nullopt;
    auto b = [&](size_t i) { return static_cast<uint8_t>(u[i]); };
    uint32_t c = b(0);
    size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    if (u.size() != n) return std::nullopt;
    if (n > 1) c &= (0x7F >> n);
    for (size_t i = 1; i < n; ++i) c = (c << 6) | (b(i) & 0x3F);
    return c;
}

void ReadSet(FcFontSet* set, std::vector<FamilyEntry>* out) {
    if (!set) return;
    for (int i = 0; i < set->nfont; ++i) {
        FcPattern* p = set->fonts[i];
        FcChar8* file = nullptr;
        if (FcPatternGetString(p, FC_FILE, 0, &file) != FcResultMatch || !file) continue;
        int index = 0;
        FcPatternGetInteger(p, FC_INDEX, 0, &index);
        FcChar8* family = nullptr;
        // A font can carry several family names, for example one per language, and gets an entry
        // for each, so it can be found by any of them. A name that CP932 cannot hold is left out.
        for (int n = 0; FcPatternGetString(p, FC_FAMILY, n, &family) == FcResultMatch; ++n) {
            if (!family) continue;
            auto name = Utf8ToCp932Strict(reinterpret_cast<const char*>(family));
            if (name) out->push_back({*name, reinterpret_cast<const char*>(file), index});
        }
    }
}

void BuildFamilies(State& s) {
    if (s.familiesBuilt) return;
    s.familiesBuilt = true;
    s.added.clear();
    s.installed.clear();
    StartConfig(s);
    if (!s.config) return;
    ReadSet(FcConfigGetFonts(s.config, FcSetApplication), &s.added);
    ReadSet(FcConfigGetFonts(s.config, FcSetSystem), &s.installed);
}

// Added fonts are searched first, so they win over an installed family of the same name. The
// pointer is good until BuildFamilies clears the lists.
const FamilyEntry* FindFamily(const State& s, std::string_view name) {
    for (const auto* list : {&s.added, &s.installed})
        for (const auto& e : *list)
            if (EqualNoCase(e.name, name)) return &e;
    return nullptr;
}

std::shared_ptr<Face> OpenFace(State& s, const std::string& path, int index) {
    auto key = std::make_pair(path, index);
    auto it = s.faces.find(key);
    if (it != s.faces.end()) return it->second;
    FT_Face ft = nullptr;
    if (FT_New_Face(Library(), path.c_str(), index, &ft) != 0 || !ft || !FT_IS_SCALABLE(ft)) {
        if (ft) FT_Done_Face(ft);
        std::fprintf(stderr, "font file %s could not be opened\n", path.c_str());
        s.faces[key] = nullptr;
        return nullptr;
    }
    auto face = std::make_shared<Face>();
    face->ft = ft;
    face->path = path;
    face->index = index;
    face->unitsPerEm = ft->units_per_EM > 0 ? ft->units_per_EM : 1;
    face->ascender = ft->ascender;
    // One entry for each 16-bit code, sized once, so the references GlyphOf returns stay valid as
    // more glyphs are looked up.
    face->glyphs.resize(65536);
    s.faces[key] = face;
    return face;
}

// The best match fontconfig offers for a family that is not installed, as
// long as it draws kana: a Latin stand-in would draw none of a game's text.
std::shared_ptr<Face> StandIn(State& s, const char* family) {
    if (!s.config) return nullptr;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
    FcConfigSubstitute(s.config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(s.config, pattern, &result);
    FcPatternDestroy(pattern);
    std::shared_ptr<Face> face;
    if (match) {
        FcCharSet* chars = nullptr;
        FcChar8* file = nullptr;
        int index = 0;
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        // 0x3042 is hiragana A, the test for kana. The strings and sets read here belong to match,
        // so the face is opened before match is destroyed.
        if (FcPatternGetCharSet(match, FC_CHARSET, 0, &chars) == FcResultMatch && chars &&
            FcCharSetHasChar(chars, 0x3042) && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
            file)
            face = OpenFace(s, reinterpret_cast<const char*>(file), index);
        FcPatternDestroy(match);
    }
    if (!face && s.reported.insert(family).second)
        std::fprintf(stderr, "no font draws %s and no Japanese stand-in was found: its text draws nothing\n", family);
    return face;
}

bool HoldsMinchoWord(std::string_view name) {
    std::string folded = FoldLower(name);
    for (const char* word : resources::kMinchoWords)
        if (FindText(folded, FoldLower(Utf8ToCp932(word))) != std::string_view::npos) return true;
    return false;
}

const char* TableFamily(std::string_view name, int pitch, bool widthZero) {
    for (const auto& alias : resources::kFaceAliases)
        if (EqualNoCase(name, Utf8ToCp932(alias.name))) return alias.family;
    // Pitch 2 is proportional, and so is pitch 0 when the width is zero; pitch 0 with a set width,
    // or another pitch, gives the fixed-width family.
    bool proportional = pitch == 2 || (pitch == 0 && widthZero);
    if (HoldsMinchoWord(name))
        return proportional ? resources::kProportionalMinchoFamily : resources::kMinchoFamily;
    return proportional ? resources::kProportionalGothicFamily : resources::kGothicFamily;
}

}  // namespace

// hbFace holds its own reference to ft, so the FreeType face is freed when the last reference is
// given up. The HarfBuzz objects are made only once a vertical glyph needs shaping.
Face::~Face() {
    if (hbFont) hb_font_destroy(hbFont);
    if (hbFace) hb_face_destroy(hbFace);
    if (ft) FT_Done_Face(ft);
}

// The functions here do not take this mutex themselves, so a caller that shares faces or the font
// set between threads has to hold it around its calls.
std::mutex& Lock() {
    static std::mutex m;
    return m;
}

FT_Library Library() {
    State& s = S();
    if (!s.library && FT_Init_FreeType(&s.library) != 0) s.library = nullptr;
    return s.library;
}

// A family whose file fails to open goes on to the table like a name not found. The answer, even a
// null one, is kept until the font set changes.
std::shared_ptr<Face> ResolveFace(std::string_view name, int pitch, bool widthZero) {
    State& s = S();
    auto key = std::make_tuple(std::string(name), pitch, widthZero);
    auto it = s.resolved.find(key);
    if (it != s.resolved.end()) return it->second;
    BuildFamilies(s);
    std::shared_ptr<Face> face;
    if (!name.empty())
        if (const FamilyEntry* e = FindFamily(s, name)) face = OpenFace(s, e->path, e->index);
    if (!face) {
        const char* family = TableFamily(name, pitch, widthZero);
        if (const FamilyEntry* e = FindFamily(s, family)) face = OpenFace(s, e->path, e->index);
        if (!face) face = StandIn(s, family);
    }
    s.resolved[key] = face;
    return face;
}

const Face::Glyph& GlyphOf(Face& face, uint32_t code) {
    Face::Glyph& g = face.glyphs[code & 0xFFFF];
    if (g.index != -2) return g;
    // Written before the lookup, so each early return below leaves a finished "no glyph" entry; -2
    // marks a code not yet asked for.
    g.index = 0;
    g.advance = 0;
    uint32_t cp = CodePointOf(code);
    // CodePointOf gives 0 for a code with no character, but 0 is also the right answer for code 0.
    if (cp == 0 && code != 0) return g;
    FT_UInt gi = FT_Get_Char_Index(face.ft, cp);
    if (gi == 0) return g;
    FT_Fixed advance = 0;
    if (FT_Get_Advance(face.ft, gi, FT_LOAD_NO_SCALE, &advance) != 0) return g;
    g.index = static_cast<int32_t>(gi);
    g.advance = static_cast<int32_t>(advance);
    return g;
}

int32_t VerticalGlyphOf(Face& face, uint32_t code) {
    if (face.vertical.empty()) face.vertical.assign(65536, -2);
    int32_t& v = face.vertical[code & 0xFFFF];
    if (v != -2) return v;
    const Face::Glyph& g = GlyphOf(face, code);
    v = g.index;
    if (g.index <= 0) return v;
    if (!face.hbFont) {
        // Over the FreeType face's own tables, with HarfBuzz's own metrics,
        // so shaping never touches the glyph slot or the size set on ft.
        face.hbFace = hb_ft_face_create_referenced(face.ft);
        face.hbFont = hb_font_create(face.hbFace);
    }
    hb_buffer_t* buffer = hb_buffer_create();
    const uint32_t cp = CodePointOf(code);
    hb_buffer_add_codepoints(buffer, &cp, 1, 0, 1);
    hb_buffer_guess_segment_properties(buffer);
    // The top-to-bottom direction makes HarfBuzz apply the font's vertical forms, such as turned
    // brackets; where the font has none, the plain glyph comes back.
    hb_buffer_set_direction(buffer, HB_DIRECTION_TTB);
    hb_buffer_set_language(buffer, hb_language_from_string("ja", -1));
    hb_shape(face.hbFont, buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
    // A character that shapes into anything but one glyph keeps its plain one.
    if (count == 1 && info[0].codepoint != 0) v = static_cast<int32_t>(info[0].codepoint);
    hb_buffer_destroy(buffer);
    return v;
}

bool SetPixelSize(Face& face, int width, int height) {
    if (face.sizeWidth == width && face.sizeHeight == height) return true;
    if (FT_Set_Pixel_Sizes(face.ft, static_cast<FT_UInt>(width), static_cast<FT_UInt>(height)) != 0) {
        // Forgets the recorded size, so a later request for the old one is set again instead of
        // being taken as in place.
        face.sizeWidth = face.sizeHeight = 0;
        return false;
    }
    face.sizeWidth = width;
    face.sizeHeight = height;
    return true;
}

uint32_t CodePointOf(uint32_t code) {
    // Built once, at the first call; codes that do not convert stay 0. The bytes 82 A0 are stored
    // at (0x82 << 8) | 0xA0 = 0x82A0 with the value 0x3042.
    static const std::vector<uint32_t> table = [] {
        std::vector<uint32_t> t(65536, 0);
        for (int b = 0; b < 256; ++b) {
            if (IsLeadByte(static_cast<uint8_t>(b))) continue;
            std::string one(1, static_cast<char>(b));
            if (auto u = Cp932ToUtf8Strict(one))
                if (auto cp = DecodeUtf8One(*u)) t[b] = *cp;
        }
        for (int lead = 0x81; lead <= 0xFC; ++lead) {
            if (!IsLeadByte(static_cast<uint8_t>(lead))) continue;
            for (int trail = 0x40; trail <= 0xFC; ++trail) {
                char two[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                if (auto u = Cp932ToUtf8Strict(std::string_view(two, 2)))
                    if (auto cp = DecodeUtf8One(*u)) t[(lead << 8) | trail] = *cp;
            }
        }
        return t;
    }();
    return table[code & 0xFFFF];
}

// The configuration stays owned here and UseOnlyFontFiles destroys it, so the pointer must not be
// kept across that call. Null when fontconfig could not start.
FcConfig* Config() {
    State& s = S();
    StartConfig(s);
    return s.config;
}

unsigned FontSetGeneration() { return S().generation; }

int AddFontFile(const std::string& path) {
    FT_Face probe = nullptr;
    // Face index -1 makes FreeType only check the file and report how many faces it holds.
    if (!Library() || FT_New_Face(Library(), path.c_str(), -1, &probe) != 0 || !probe) {
        std::fprintf(stderr, "font file %s is not a font FreeType can read\n", path.c_str());
        return 0;
    }
    int count = static_cast<int>(probe->num_faces);
    FT_Done_Face(probe);
    State& s = S();
    StartConfig(s);
    if (!s.config || !FcConfigAppFontAddFile(s.config, reinterpret_cast<const FcChar8*>(path.c_str()))) {
        std::fprintf(stderr, "font file %s could not be added\n", path.c_str());
        return 0;
    }
    // Makes the next ResolveFace that misses its cache read the lists again; opened faces are
    // kept, since they are keyed by path and index alone.
    s.familiesBuilt = false;
    s.resolved.clear();
    ++s.generation;
    return count > 0 ? count : 1;
}

// Starts the font set over with just these files; an empty list brings the system's fonts back.
// Faces that callers still hold live on through their shared_ptr.
void UseOnlyFontFiles(const std::vector<std::string>& paths) {
    State& s = S();
    s.resolved.clear();
    s.faces.clear();
    s.reported.clear();
    s.familiesBuilt = false;
    ++s.generation;
    if (s.config) FcConfigDestroy(s.config);
    s.config = nullptr;
    s.onlyGiven = !paths.empty();
    for (const auto& p : paths) AddFontFile(p);
}

}  // namespace platform::fonts
