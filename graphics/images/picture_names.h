// Picture file names: the name part and extension, and alpha names ("face_"
// or "face_.png" for the transparency of "face.png"). Names are CP932; every
// test walks whole characters.
#pragma once

#include <string>
#include <string_view>

namespace graphics {

// The name without folder and extension ("bg\\title.png" -> "title").
std::string PictureNamePart(std::string_view file);
// The extension with its dot (".png"), or "" when there is none.
std::string PictureExtension(std::string_view file);

// A name is an alpha name when, with "." appended, it contains "_.".
bool IsAlphaName(std::string_view name);
// The alpha name's base: the name without its final "_" ("face_.png" ->
// "face.png", "face_" -> "face").
std::string AlphaBaseName(std::string_view name);

// What a BMP or PNG query is about: the file to decode, and whether the
// answer is that file's alpha page. An alpha name whose own file exists is an
// ordinary picture.
struct TPictureRequest {
    std::string file;
    bool alpha = false;
};
TPictureRequest ResolvePictureRequest(std::string_view name);

}  // namespace graphics
