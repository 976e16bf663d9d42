#include "platform/sjis.h"

#include <gtest/gtest.h>
#include <iconv.h>
#include <cerrno>

namespace {

// iconv's own verdict: a byte is a lead byte when, given alone, CP932 says the
// sequence is incomplete.
bool IconvSaysLead(uint8_t b) {
    iconv_t cd = iconv_open("UTF-8", "CP932");
    char in[1] = {static_cast<char>(b)};
    char out[8];
    char* inp = in;
    char* outp = out;
    size_t inLeft = 1, outLeft = sizeof out;
    size_t r = iconv(cd, &inp, &inLeft, &outp, &outLeft);
    bool incomplete = (r == static_cast<size_t>(-1) && errno == EINVAL);
    iconv_close(cd);
    return incomplete;
}

TEST(Sjis, LeadByteMatchesIconvOverAllBytes) {
    for (int b = 0; b < 256; ++b) {
        // glibc's CP932 leaves 0x80, 0xA0 and 0xFD-0xFF as single bytes too.
        EXPECT_EQ(platform::IsLeadByte(static_cast<uint8_t>(b)), IconvSaysLead(static_cast<uint8_t>(b))) << "byte " << b;
    }
}

TEST(Sjis, FoldingWalksWholeCharacters) {
    struct Row { const char* name; std::string in; std::string lower; };
    const Row rows[] = {
        {"ascii", "AbC_9", "abc_9"},
        {"ヂ keeps its trail byte", "\x83\x61", "\x83\x61"},
        {"ア is not folded", "\x83\x41", "\x83\x41"},
        {"mixed", "X\x83\x41Y\x95\x5C", "x\x83\x41y\x95\x5C"},
        {"full-width letters stay", "\x82\x60", "\x82\x60"},
    };
    for (const auto& row : rows) EXPECT_EQ(platform::FoldLower(row.in), row.lower) << row.name;
    EXPECT_EQ(platform::FoldLower("\x82\x60", platform::Fold::AsciiAndWide), "\x82\x81");
    EXPECT_NE(platform::CompareNoCase("\x83\x61", "\x83\x41"), 0);
    EXPECT_EQ(platform::CompareNoCase("Start.KVO", "start.kvo"), 0);
    EXPECT_LT(platform::CompareNoCase("a", "b"), 0);
    EXPECT_GT(platform::CompareNoCase("ab", "a"), 0);
}

TEST(Sjis, SearchesSkipTrailBytes) {
    std::string hyo = "\x95\x5C";  // 表: trail byte is "\\"
    EXPECT_EQ(platform::FindChar(hyo, '\\'), std::string_view::npos);
    EXPECT_EQ(platform::FindChar(hyo + "\\a", '\\'), 2u);
    EXPECT_EQ(platform::FindLastChar("a\\" + hyo, '\\'), 1u);
    std::string po = "\x83\x7C";  // ポ: trail byte is "|"
    EXPECT_EQ(platform::FindChar(po, '|'), std::string_view::npos);
    EXPECT_EQ(platform::FindText("\x83\x41\x41", "A"), 2u);
}

// Matches start at a character: byte matches inside a character, or across
// two, are passed over; checked against the plain walk over every
// character start.
TEST(Sjis, FindTextMatchesOnlyWholeCharacters) {
    constexpr size_t npos = std::string_view::npos;
    struct Row {
        std::string text, needle;
        size_t from, want;
    } rows[] = {
        {"\x83\x7C|", "|", 0, 2},                 // ポ's trail byte, then a real one
        {"\x83\x7C\x83\x7C", "|", 0, npos},
        {"\x82\xA0\x82\xA2", "\xA0\x82", 0, npos},  // across two characters
        {"\x81\x75\x81\x75", "\x81\x75", 1, 2},   // from inside the first
        {"\x81\x75\x81\x75", "\x81\x75", 3, npos},
        {"ab", "", 2, 2},
        {"ab", "", 3, npos},
        {"a\x83", "\x83", 0, 1},                   // a lead byte at the end
        {"\x82\x81\x75\x81\x75", "\x81\x75", 0, 3},  // "ａu" holds the bytes of 「
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::PrintToString(r.text) + " " + testing::PrintToString(r.needle));
        EXPECT_EQ(platform::FindText(r.text, r.needle, r.from), r.want);
    }
    auto walk = [](std::string_view text, std::string_view needle, size_t from) {
        for (size_t i = 0; i + needle.size() <= text.size(); i += platform::CharLength(text, i))
            if (i >= from && text.substr(i, needle.size()) == needle) return i;
        return npos;
    };
    const std::string pieces[] = {"|", "A", "\x83\x7C", "\x81\x75", "\x82\x41", "\x7C\x83"};
    int compared = 0;
    for (uint32_t seed = 1; seed < 400; ++seed) {
        std::string text;
        for (uint32_t x = seed; x; x /= 6) text += pieces[x % 6];
        for (const std::string& needle : {std::string("|"), std::string("\x7C\x83"), std::string("\x81\x75"),
                                          std::string("A\x83"), std::string("\x41\x81\x75")})
            for (size_t from : {size_t{0}, size_t{1}, size_t{3}}) {
                ASSERT_EQ(platform::FindText(text, needle, from), walk(text, needle, from))
                    << testing::PrintToString(text) << " " << testing::PrintToString(needle) << " " << from;
                ++compared;
            }
    }
    EXPECT_GT(compared, 5000);
}

TEST(Sjis, ConversionRoundTripsAndMarksBadBytes) {
    std::string title = "\x82\x72\x82\x6E\x82\x71\x82\x75\x82\x64\x82\x6A";  // ＳＯＲＶＥＫ
    std::string utf8 = platform::Cp932ToUtf8(title);
    EXPECT_EQ(utf8, "\xEF\xBC\xB3\xEF\xBC\xAF\xEF\xBC\xB2\xEF\xBC\xB6\xEF\xBC\xA5\xEF\xBC\xAB");
    EXPECT_EQ(platform::Utf8ToCp932(utf8), title);
    // ～ is 81 60 in CP932 and U+FF5E (not U+301C as in plain Shift-JIS).
    EXPECT_EQ(platform::Cp932ToUtf8("\x81\x60"), "\xEF\xBD\x9E");
    EXPECT_EQ(platform::Cp932ToUtf8("a\xFD" "b"), "a?b");
    EXPECT_FALSE(platform::Cp932ToUtf8Strict("a\xFD").has_value());
    EXPECT_EQ(platform::Utf8ToCp932("\xF0\x9F\x98\x80x"), "?x");
}

}  // namespace
