// The definition file: the line rules, the lookups, and reading through the
// archive layer.
#include "engine/config/deffile.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>

#include "engine/config/decimal.h"
#include "tests/engine/files/files_fixture.h"

namespace {

using filestest::Bytes;

// Stops at the first entry whose key matches byte for byte, so of two CLIENT_WIDTH entries the
// earlier one answers. A missing key gives nullopt, which the rows can tell apart from an empty
// value.
std::optional<std::string> Lookup(const std::vector<engine::TDefEntry>& entries, const std::string& key) {
    for (const auto& e : entries)
        if (e.key == key) return e.value;
    return std::nullopt;
}

TEST(DefFile, LineRules) {
    struct Row {
        const char* label;
        std::string text;
        std::string key;
        std::optional<std::string> value;
    };
    // The two distance rows mark the edge of the value search: after 99 spaces V sits at offset
    // 100 of the line and is found, after 100 spaces it sits at 101 and the key has no value. The
    // nul row passes a length of 4, because a string built from the literal alone would end at K.
    // In the row with \x83\x7C the second byte has the code of a bar but belongs to a double-byte
    // character, so only the bar after it turns into a blank.
    const Row rows[] = {
        {"plain", "TITLEBAR MyGame\n", "TITLEBAR", "MyGame"},
        {"bar is a blank", "TITLEBAR My|Game\n", "TITLEBAR", "My Game"},
        {"a blank ends the word", "TITLEBAR My Game\n", "TITLEBAR", "My"},
        {"tab separates", "K\t\t42\r\n", "K", "42"},
        {"trail byte 0x7C stays", "K \x83\x7C|a\n", "K", "\x83\x7C a"},
        {"first occurrence wins", "CLIENT_WIDTH 800\nCLIENT_WIDTH 1024\n", "CLIENT_WIDTH", "800"},
        {"keys compare with case", "client_width 800\n", "CLIENT_WIDTH", std::nullopt},
        {"leading blank is a comment", " K V\n", "K", std::nullopt},
        {"leading tab is a comment", "\tK V\n", "K", std::nullopt},
        {"slash is a comment", "/K V\n", "/K", std::nullopt},
        {"double slash is a comment", "//K V\n", "//K", std::nullopt},
        {"control byte is a comment", "\x01K V\n", "\x01K", std::nullopt},
        {"key without value", "K\nL 1\n", "K", std::nullopt},
        {"EOF ends the reading", "A 1\n[EOF]\nB 2\n", "B", std::nullopt},
        {"EOF prefix ends the reading", "[EOF]junk\nB 2\n", "B", std::nullopt},
        {"before EOF", "A 1\n[EOF]\nB 2\n", "A", "1"},
        {"no EOF, no final newline", "A 1", "A", "1"},
        {"value 98 blanks after the key's end", "K" + std::string(99, ' ') + "V\n", "K", "V"},
        {"value too far", "K" + std::string(100, ' ') + "V\n", "K", std::nullopt},
        {"nul bytes separate", std::string("K\0V\n", 4), "K", "V"},
        {"high bytes are not blanks", "\x95\x5C \x92\x86\n", "\x95\x5C", "\x92\x86"},
    };
    for (const Row& row : rows) EXPECT_EQ(Lookup(engine::ParseDefText(row.text), row.key), row.value) << row.label;
}

TEST(DefFile, LongLinesAndLongFiles) {
    // A line longer than 511 bytes is read as several lines.
    std::string text = "KEY " + std::string(510, 'x') + " VALUE\n";
    auto entries = engine::ParseDefText(text);
    // The first piece takes 511 bytes, which are the 4 of "KEY " and 507 x's. The other 3 x's open
    // the second piece and are therefore read as its key.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].key, "KEY");
    EXPECT_EQ(entries[0].value, std::string(507, 'x'));
    EXPECT_EQ(entries[1].key, "xxx");
    EXPECT_EQ(entries[1].value, "VALUE");

    // Only the first 400 lines are read (comments count).
    std::string many = "# comment\n";
    for (int i = 1; i < 450; ++i) many += "K" + std::to_string(i) + " " + std::to_string(i) + "\n";
    auto long_file = engine::ParseDefText(many);
    EXPECT_EQ(Lookup(long_file, "K399"), "399");
    EXPECT_EQ(Lookup(long_file, "K400"), std::nullopt);
}

TEST(DefFile, DecimalConversion) {
    struct Row {
        const char* text;
        int value;
    };
    // Conversion stops at the first character that is no digit, and no digits at all give 0.
    // Numbers out of range are held at the nearest limit, so 2147483648 gives INT_MAX and does not
    // wrap to a negative value.
    const Row rows[] = {
        {"12", 12},          {"12ab", 12},         {"ab", 0},
        {"-5", -5},          {"+7", 7},            {"", 0},
        {"2147483647", INT_MAX}, {"2147483648", INT_MAX}, {"99999999999999999999", INT_MAX},
        {"-2147483648", INT_MIN}, {"-99999999999", INT_MIN}, {"-", 0},
    };
    for (const Row& row : rows) EXPECT_EQ(engine::ParseDecimal(row.text), row.value) << row.text;
}

// The definition list outlives a single test, and a read keeps a list that is already there.
// Freeing it on both sides stops one test's entries from answering the next test's lookups.
class DefFileRead : public filestest::FilesTest {
protected:
    void SetUp() override {
        FilesTest::SetUp();
        engine::FreeDefFile();
    }
    void TearDown() override {
        engine::FreeDefFile();
        FilesTest::TearDown();
    }
};

TEST_F(DefFileRead, ReadsThroughAnArchiveInTextMode) {
    WriteArchive("update", 3, {{"sorvek.env", Bytes("CLIENT_WIDTH 800\r\nTITLEBAR My|Game\r\nNAME ABCDEF\r\n")}});
    ASSERT_EQ(engine::MountArchive("update", 0), 2);
    EXPECT_EQ(engine::ReadDefFile("sorvek.env"), 0);
    EXPECT_EQ(engine::GetDefInt("CLIENT_WIDTH", 640), 800);
    EXPECT_EQ(engine::GetDefInt("CLIENT_HEIGHT", 480), 480);
    char buffer[32];
    EXPECT_STREQ(engine::GetDefString("TITLEBAR", buffer, sizeof buffer, "x"), "My Game") << "no CR left in the value";
    char small[4];
    // The 4 bytes hold three characters and the terminating nul, so ABCDEF comes back as ABC. A
    // default is cut in the same way.
    EXPECT_STREQ(engine::GetDefString("NAME", small, sizeof small, "x"), "ABC");
    EXPECT_STREQ(engine::GetDefString("MISSING", small, sizeof small, "default"), "def");
    // Read once: a second call keeps what the first found.
    WriteLoose("other.env", "CLIENT_WIDTH 1024\n");
    engine::ReadDefFile("other.env");
    EXPECT_EQ(engine::GetDefInt("CLIENT_WIDTH", 640), 800);
}

TEST_F(DefFileRead, LooseFileAndEmptyList) {
    WriteLoose("sorvek.env", "A 1\n");
    // The file was written as sorvek.env, so this read also shows that loose file names are
    // matched without case.
    engine::ReadDefFile("SORVEK.ENV");
    EXPECT_EQ(engine::GetDefInt("A", 0), 1);
    engine::FreeDefFile();
    EXPECT_TRUE(engine::DefinitionList().empty());
    EXPECT_EQ(engine::GetDefInt("A", 5), 5);
}

}  // namespace
