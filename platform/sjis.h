// Shift-JIS (code page 932) text: the one place that converts script text to
// and from UTF-8, and the character-walking helpers that every byte test
// uses so that a trail byte is never mistaken for "\\", "|" or a letter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// A lead byte starts a two-byte character: 0x81-0x9F or 0xE0-0xFC.
constexpr bool IsLeadByte(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// Length in bytes of the character that starts at text[pos] (1 or 2; a lead
// byte at the very end counts as 1).
inline size_t CharLength(std::string_view text, size_t pos) {
    if (pos + 1 < text.size() && IsLeadByte(static_cast<uint8_t>(text[pos]))) return 2;
    return 1;
}

// Finds the first single-byte character c, walking whole characters; npos when
// absent.
size_t FindChar(std::string_view text, char c, size_t from = 0);
// Finds the last single-byte character c, walking whole characters.
size_t FindLastChar(std::string_view text, char c);
// Finds needle in text at character boundaries only.
size_t FindText(std::string_view text, std::string_view needle, size_t from = 0);

enum class Fold {
    AsciiOnly,       // names, comparisons and the string commands
    AsciiAndWide,    // the name registry: also full-width Ａ-Ｚ / ａ-ｚ (82 60-82 79 / 82 81-82 9A)
};

// Case folding to lower case, character by character.
std::string FoldLower(std::string_view text, Fold fold = Fold::AsciiOnly);
// Case folding to upper case, ASCII letters only, character by character.
std::string FoldUpper(std::string_view text);
// Case-blind comparison with the same folding; <0, 0, >0 like strcmp.
int CompareNoCase(std::string_view a, std::string_view b, Fold fold = Fold::AsciiOnly);
inline bool EqualNoCase(std::string_view a, std::string_view b, Fold fold = Fold::AsciiOnly) {
    return CompareNoCase(a, b, fold) == 0;
}

// CP932 -> UTF-8 for display: bytes that do not convert become "?".
std::string Cp932ToUtf8(std::string_view text);
// CP932 -> UTF-8 for file names: nullopt when any byte does not convert.
std::optional<std::string> Cp932ToUtf8Strict(std::string_view text);
// UTF-8 -> CP932; characters CP932 lacks become "?" (or nullopt with Strict).
std::string Utf8ToCp932(std::string_view text);
std::optional<std::string> Utf8ToCp932Strict(std::string_view text);

}  // namespace platform
