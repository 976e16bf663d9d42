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
