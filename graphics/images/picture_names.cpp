/*
 * Splits picture file names and maps alpha names to their base pictures. Searches go through the
 * platform's text helpers because the second byte of a CP932 character can equal "\\" or "_",
 * which a plain byte search would take for a separator or an alpha mark.
 */
#include "graphics/images/picture_names.h"

#include "engine/files/ffopen.h"
#include "platform/sjis.h"

namespace graphics {

namespace {

// Start of the name part: behind the last "\\" or "/".
size_t NameStart(std::string_view file) {
    size_t back = platform::FindLastChar(file, '\\');
    size_t slash = platform::FindLastChar(file, '/');
    size_t start = 0;
    if (back != std::string_view::npos) start = back + 1;
    // The later separator wins, so "a/b\\c.png" starts its name at offset 4.
    if (slash != std::string_view::npos && slash + 1 > start) start = slash + 1;
    return start;
}

// Position of the extension's dot inside the name part, or npos.
size_t ExtensionDot(std::string_view file) {
    size_t start = NameStart(file);
    // Searching behind the folder keeps the dot of "v1.2/title" from counting as an extension.
    size_t dot = platform::FindLastChar(file.substr(start), '.');
    return dot == std::string_view::npos ? dot : start + dot;
}

// Position of the "_" of the last "_." in name + ".", or npos.
size_t LastAlphaMark(std::string_view name) {
    // The added dot lets a bare "face_" match at its end just as "face_.png" does.
    std::string dotted(name);
    dotted.push_back('.');
    size_t found = std::string::npos;
    for (size_t at = platform::FindText(dotted, "_."); at != std::string::npos;
         at = platform::FindText(dotted, "_.", at + 1)) {
        found = at;
    }
    return found;
}

}  // namespace

std::string PictureNamePart(std::string_view file) {
    size_t start = NameStart(file);
    size_t dot = ExtensionDot(file);
    return std::string(file.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
}

std::string PictureExtension(std::string_view file) {
    size_t dot = ExtensionDot(file);
    return dot == std::string_view::npos ? std::string() : std::string(file.substr(dot));
}

bool IsAlphaName(std::string_view name) { return LastAlphaMark(name) != std::string::npos; }

std::string AlphaBaseName(std::string_view name) {
    size_t mark = LastAlphaMark(name);
    std::string base(name);
    // One character goes, at the last mark: "a_.b_.png" becomes "a_.b.png".
    if (mark != std::string::npos) base.erase(mark, 1);
    return base;
}

TPictureRequest ResolvePictureRequest(std::string_view name) {
    std::string file(name);
    if (IsAlphaName(name) && !engine::IsNamedFilePresent(file.c_str())) return {AlphaBaseName(name), true};
    return {file, false};
}

}  // namespace graphics
