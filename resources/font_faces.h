// The faces games name, and the installed families that draw them. A name is
// matched without regard to ASCII case; names not listed fall back to the
// Mincho pair when they hold "明朝" or "Mincho", else to the Gothic pair.
#pragma once

namespace resources {

enum class FacePair { Gothic, Mincho };

struct FaceAlias {
    const char* name;    // UTF-8
    const char* family;  // the installed family that stands in for it
};

constexpr const char* kGothicFamily = "IPAGothic";
constexpr const char* kProportionalGothicFamily = "IPAPGothic";
constexpr const char* kMinchoFamily = "IPAMincho";
constexpr const char* kProportionalMinchoFamily = "IPAPMincho";

constexpr FaceAlias kFaceAliases[] = {
    {"ＭＳ ゴシック", kGothicFamily},
    {"MS Gothic", kGothicFamily},
    {"ＭＳ Ｐゴシック", kProportionalGothicFamily},
    {"MS PGothic", kProportionalGothicFamily},
    {"ＭＳ ＵＩ ゴシック", kProportionalGothicFamily},
    {"MS UI Gothic", kProportionalGothicFamily},
    {"メイリオ", kProportionalGothicFamily},
    {"Meiryo", kProportionalGothicFamily},
    {"游ゴシック", kProportionalGothicFamily},
    {"Yu Gothic", kProportionalGothicFamily},
    {"ＭＳ 明朝", kMinchoFamily},
    {"MS Mincho", kMinchoFamily},
    {"ＭＳ Ｐ明朝", kProportionalMinchoFamily},
    {"MS PMincho", kProportionalMinchoFamily},
    {"游明朝", kProportionalMinchoFamily},
    {"Yu Mincho", kProportionalMinchoFamily},
};

// Words that put an unlisted name with the Mincho pair (UTF-8).
constexpr const char* kMinchoWords[] = {"明朝", "Mincho"};

}  // namespace resources
