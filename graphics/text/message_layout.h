// Laying a message chunk out in the window: the line-break rules for
// Japanese text (characters that may not begin or end a line), the hanging
// indent inside speech brackets, and the measuring of one line piece.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace graphics {

// The two sets, read once from GYOUTOUKINSOKU and GYOUMATUKINSOKU.
struct TKinsokuSets {
    std::string head;  // may not begin a line
    std::string end;   // may not end a line
};
const TKinsokuSets& KinsokuSets();
// Tests: the next use reads the keys again.
void ForgetKinsokuSets();

// 1 when the character starting at text[pos] is in the set; membership is
// by whole characters, so a trail byte never matches a one-byte member.
int InCharSet(std::string_view set, std::string_view text, size_t pos);
int IsLineHeadForbidden(std::string_view text, size_t pos);
int IsLineEndForbidden(std::string_view text, size_t pos);

struct TLayoutParams {
    int64_t room = 0;          // pixels left on the line
    int kinsoku_type = 0;      // KINSOKU_TYPE
    int style_width = 0;       // the style's half width, for the margins
    int space_indent = 1;      // SPACEINDENT
    int indent_offset = 0;     // INDENTOFFSET
    int bracket_tracking = 0;  // （ 『 ） 』 act as 「 」
    int at_line_start = 0;     // a line that fits nothing still keeps one character
    int (*width)(void* ctx, std::string_view ch) = nullptr;
    void* ctx = nullptr;
};
struct TLayoutLine {
    std::string line;     // the characters laid out, as in the chunk
    size_t consumed = 0;  // bytes of the chunk they came from
    int64_t total = 0;
    bool indent_set = false;
    int32_t indent = 0;  // the new indent when indent_set
};
// One line piece from the front of the chunk.
TLayoutLine LayoutLine(std::string_view chunk, const TLayoutParams& p);

// The drawn form of a line: "|" -> " ", "‰" -> "　" (whole characters).
std::string DrawnLineText(std::string_view line);
// Removes the first occurrence of needle (at a character boundary) and
// returns whether there was one.
bool RemoveFirst(std::string& text, std::string_view needle);

}  // namespace graphics
