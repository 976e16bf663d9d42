/*
 * Walks, searches, folds and compares CP932 text one character at a time, and converts it to and
 * from UTF-8 through iconv. The searches and folds step by CharLength from the start of the text,
 * since a byte in the middle does not show whether it is a character or the second half of one.
 * Folding and comparing share AppendFoldedChar, so they agree on which letters are equal. The four
 * conversions are thin covers over Convert, which uses one shared, locked iconv descriptor per
 * direction and either puts "?" for bad input or fails.
 */
#include "platform/sjis.h"

#include <cerrno>
#include <iconv.h>
#include <mutex>

namespace platform {

namespace {

// Unsigned, because a plain char may be negative for bytes from 0x80 and would fail the range
// tests.
uint8_t Byte(std::string_view s, size_t i) { return static_cast<uint8_t>(s[i]); }

// Independent of the C locale, so bytes from 0x80 are never changed.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// Appends the folded form of the character at text[pos] and returns its length.
size_t AppendFoldedChar(std::string& out, std::string_view text, size_t pos, Fold fold) {
    // Folding goes by character because a trail byte can look like a letter: in 83 41 the 41 is
    // not an A and must stay.
    size_t len = CharLength(text, pos);
    if (len == 1) {
        out.push_back(LowerAscii(text[pos]));
        return 1;
    }
    uint8_t lead = Byte(text, pos), trail = Byte(text, pos + 1);
    // Full-width Ａ-Ｚ (82 60-82 79) fold onto ａ-ｚ (82 81-82 9A).
    if (fold == Fold::AsciiAndWide && lead == 0x82 && trail >= 0x60 && trail <= 0x79) trail += 0x21;
    out.push_back(static_cast<char>(lead));
    out.push_back(static_cast<char>(trail));
    return 2;
}

// One converter per direction; iconv descriptors are not thread-safe.
struct Converter {
    std::mutex lock;
    // The value iconv_open returns on failure, which Convert tests for.
    iconv_t cd = reinterpret_cast<iconv_t>(-1);
    Converter(const char* to, const char* from) { cd = iconv_open(to, from); }
};

Converter& ToUtf8() { static Converter c("UTF-8", "CP932"); return c; }
Converter& FromUtf8() { static Converter c("CP932", "UTF-8"); return c; }

// Converts text; bad input is replaced by "?" (skipping one byte of it, or
// one whole character for unconvertible UTF-8) unless strict, where it fails.
std::optional<std::string> Convert(Converter& conv, std::string_view text, bool strict, bool fromUtf8) {
    // Held for the whole conversion, as the descriptor carries state from one iconv call to the
    // next.
    std::lock_guard<std::mutex> guard(conv.lock);
    if (conv.cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    // Clears any state left by an earlier conversion that stopped midway.
    iconv(conv.cd, nullptr, nullptr, nullptr, nullptr);
    std::string out;
    out.reserve(text.size() * 3 / 2 + 4);
    size_t pos = 0;
    char buffer[1024];
    while (pos < text.size()) {
        char* in = const_cast<char*>(text.data() + pos);
        size_t inLeft = text.size() - pos;
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        size_t r = iconv(conv.cd, &in, &inLeft, &outPtr, &outLeft);
        // What was converted before an error is kept, and pos moves to the first byte not yet
        // consumed.
        out.append(buffer, static_cast<size_t>(outPtr - buffer));
        pos = static_cast<size_t>(in - text.data());
        if (r != static_cast<size_t>(-1)) continue;
        // The buffer is merely full; the next turn goes on with it emptied.
        if (errno == E2BIG) continue;
        if (strict) return std::nullopt;
        out.push_back('?');
        size_t skip = 1;
        if (fromUtf8) {
            // The first byte tells the length: 0xE3 skips 3 bytes for a single "?". A stray
            // continuation byte skips 1, and a sequence cut off by the end is clipped.
            uint8_t b = Byte(text, pos);
            // Skip the whole UTF-8 sequence that did not convert.
            skip = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
            if (pos + skip > text.size()) skip = text.size() - pos;
        } else if (IsLeadByte(Byte(text, pos)) && pos + 1 < text.size()) {
            // Both bytes go together; otherwise the trail byte would be read as a character of its
            // own, 5C as a backslash for instance.
            skip = 2;
        }
        pos += skip;
        iconv(conv.cd, nullptr, nullptr, nullptr, nullptr);
    }
    return out;
}

}  // namespace

// Walks from 0 even when from is larger, as from might point into the middle of a character.
size_t FindChar(std::string_view text, char c, size_t from) {
    for (size_t i = 0; i < text.size();) {
        size_t len = CharLength(text, i);
        if (i >= from && len == 1 && text[i] == c) return i;
        i += len;
    }
    return std::string_view::npos;
}

// Runs forward to the end and keeps the latest match, since character starts cannot be told going
// backwards.
size_t FindLastChar(std::string_view text, char c) {
    size_t found = std::string_view::npos;
    for (size_t i = 0; i < text.size();) {
        size_t len = CharLength(text, i);
        if (len == 1 && text[i] == c) found = i;
        i += len;
    }
    return found;
}

size_t FindText(std::string_view text, std::string_view needle, size_t from) {
    if (needle.empty()) return from <= text.size() ? from : std::string_view::npos;
    // Every match at a character start is a match of the bytes: the walk
    // over the characters only asks whether it lands on the next one.
    size_t hit = text.find(needle, from);
    // i walks the character starts while hit is the next byte match. For "A" in 83 41 41 the first
    // hit is 1, inside a character; i steps from 0 to 2, the search resumes there and 2 is
    // returned.
    for (size_t i = 0; hit != std::string_view::npos && i + needle.size() <= text.size();) {
        if (i == hit) return i;
        if (i > hit) {
            // That one began inside a character.
            hit = text.find(needle, i);
            continue;
        }
        i += CharLength(text, i);
    }
    return std::string_view::npos;
}

std::string FoldLower(std::string_view text, Fold fold) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) i += AppendFoldedChar(out, text, i, fold);
    return out;
}

std::string FoldUpper(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        size_t len = CharLength(text, i);
        // Two-byte characters are copied as they are, full-width letters included.
        if (len == 1) out.push_back(UpperAscii(text[i]));
        else out.append(text.substr(i, 2));
        i += len;
    }
    return out;
}

// Folds one character from each side per turn, so it stops at the first difference without folding
// the whole texts.
int CompareNoCase(std::string_view a, std::string_view b, Fold fold) {
    size_t i = 0, j = 0;
    std::string ca, cb;
    while (i < a.size() && j < b.size()) {
        ca.clear();
        cb.clear();
        i += AppendFoldedChar(ca, a, i, fold);
        j += AppendFoldedChar(cb, b, j, fold);
        int c = ca.compare(cb);
        if (c != 0) {
            // Compare as unsigned bytes, as strcmp does.
            size_t k = 0;
            while (k < ca.size() && k < cb.size() && ca[k] == cb[k]) ++k;
            // 0 stands for a missing byte: a lone lead byte at the end of a sorts before a full
            // character with the same lead.
            int x = k < ca.size() ? static_cast<uint8_t>(ca[k]) : 0;
            int y = k < cb.size() ? static_cast<uint8_t>(cb[k]) : 0;
            return x - y;
        }
    }
    // Equal so far, so the text with characters left is the greater.
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

// Without strict, Convert fails only when iconv could not open the converter; the result is then
// empty.
std::string Cp932ToUtf8(std::string_view text) { return Convert(ToUtf8(), text, false, false).value_or(std::string()); }
std::optional<std::string> Cp932ToUtf8Strict(std::string_view text) { return Convert(ToUtf8(), text, true, false); }
std::string Utf8ToCp932(std::string_view text) { return Convert(FromUtf8(), text, false, true).value_or(std::string()); }
std::optional<std::string> Utf8ToCp932Strict(std::string_view text) { return Convert(FromUtf8(), text, true, true); }

}  // namespace platform
