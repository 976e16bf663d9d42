// Shift-JIS text as scripts and file names bring it: the conversions to and
// from UTF-8 agree with each other, case folding keeps every two-byte
// character and the length, and the searches stop at character starts only.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sjis.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

// The byte offsets where characters start, walking as every caller does.
std::vector<bool> CharStarts(std::string_view text) {
    std::vector<bool> starts(text.size() + 1, false);
    for (size_t i = 0; i < text.size(); i += platform::CharLength(text, i)) starts[i] = true;
    starts[text.size()] = true;
    return starts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const char c = static_cast<char>(data[0] & 0x7f);
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::vector<bool> starts = CharStarts(text);

    if (auto utf8 = platform::Cp932ToUtf8Strict(text)) {
        Check(platform::Cp932ToUtf8(text) == *utf8);
        auto back = platform::Utf8ToCp932Strict(*utf8);
        Check(back.has_value());
        Check(platform::Cp932ToUtf8Strict(*back) == utf8);
    }
    platform::Utf8ToCp932(text);  // the same bytes taken as UTF-8

    // Folding changes ASCII letters (and, for the name registry, the
    // full-width ones after lead byte 0x82) and nothing else.
    const std::string lower = platform::FoldLower(text);
    const std::string wide = platform::FoldLower(text, platform::Fold::AsciiAndWide);
    const std::string upper = platform::FoldUpper(text);
    Check(lower.size() == text.size() && wide.size() == text.size() && upper.size() == text.size());
    Check(platform::CompareNoCase(text, lower) == 0 && platform::CompareNoCase(upper, lower) == 0);
    Check(platform::CompareNoCase(text, wide, platform::Fold::AsciiAndWide) == 0);
    for (size_t i = 0; i < text.size(); i += platform::CharLength(text, i)) {
        const uint8_t b = static_cast<uint8_t>(text[i]);
        if (platform::CharLength(text, i) == 2) {
            Check(lower.compare(i, 2, text, i, 2) == 0 && upper.compare(i, 2, text, i, 2) == 0);
            if (b != 0x82) Check(wide.compare(i, 2, text, i, 2) == 0);
        } else {
            const bool letter = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
            Check(letter || (lower[i] == text[i] && upper[i] == text[i] && wide[i] == text[i]));
        }
    }

    const size_t first = platform::FindChar(text, c);
    if (first != std::string_view::npos) Check(first < text.size() && starts[first] && text[first] == c);
    const size_t last = platform::FindLastChar(text, c);
    Check((first == std::string_view::npos) == (last == std::string_view::npos));
    if (last != std::string_view::npos) Check(last >= first && starts[last] && text[last] == c);
    const std::string_view needle = text.substr(0, text.size() < 3 ? text.size() : 3);
    const std::string_view part = needle.substr(needle.size() / 2);
    const size_t found = platform::FindText(text, part, 1);
    if (found != std::string_view::npos) Check(found >= 1 && starts[found] && text.substr(found, part.size()) == part);
    return 0;
}
