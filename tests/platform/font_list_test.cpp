// The font chooser's family list against fc-list itself, over a fontconfig
// configuration of our own that holds only the two IPA packages and DejaVu.
#include "platform/font_list.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "platform/gdi_text.h"
#include "platform/sjis.h"
#include "tests/support/missing_tool.h"
#include "tests/support/run_program.h"
#include "tests/support/test_support.h"

namespace {

// Checks the program's list of Japanese font families against what fc-list prints for the same
// fontconfig setup. A temporary configuration file names only these folders; fc-list gets it
// through its child environment, while this process sets FONTCONFIG_FILE and has to reload its
// fonts before listing them. The second test counts how often the list is really built.
const char* const kFontDirs[] = {
    "/usr/share/fonts/opentype/ipafont-gothic",
    "/usr/share/fonts/opentype/ipafont-mincho",
    "/usr/share/fonts/truetype/dejavu",
};

struct FixtureConfig {
    testsupport::TempDir dir;
    std::string file;
    FixtureConfig() {
        std::string text = "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n";
        for (const char* d : kFontDirs) text += std::string("  <dir>") + d + "</dir>\n";
        // A cache folder of its own keeps the run from reading or filling the user's font cache.
        text += "  <cachedir>" + (dir.path / "cache").string() + "</cachedir>\n</fontconfig>\n";
        file = (dir.path / "fonts.conf").string();
        testsupport::WriteFileText(file, text);
    }
};

// fc-list's answer: each family under its Japanese name (else its first),
// with whether fc-list printed a fixed spacing for it.
std::map<std::string, bool> FcListFamilies(const std::string& config) {
    // The doubled backslash hands fc-list a backslash and an n, which its format turns into a line
    // break.
    auto r = testsupport::RunProgram(
        {"fc-list", "--format", "%{family}|%{familylang}|%{spacing}\\n", ":lang=ja:scalable=true"},
        {{"FONTCONFIG_FILE", config}}, ".", 60000, false);
    EXPECT_EQ(r.exit_code, 0) << r.output;
    std::map<std::string, bool> out;
    std::istringstream lines(r.output);
    std::string line;
    auto split = [](const std::string& s, char c) {
        std::vector<std::string> parts;
        std::string part;
        std::istringstream in(s);
        while (std::getline(in, part, c)) parts.push_back(part);
        // getline drops an empty last field. A font without a spacing value prints a line ending
        // in the separator, and without this it would have two fields and be skipped below.
        if (!s.empty() && s.back() == c) parts.push_back("");
        return parts;
    };
    while (std::getline(lines, line)) {
        auto fields = split(line, '|');
        if (fields.size() < 3) continue;
        auto families = split(fields[0], ',');
        auto langs = split(fields[1], ',');
        std::string name = families.empty() ? "" : families[0];
        // Families and languages run in parallel, so index i of one belongs to index i of the
        // other.
        for (size_t i = 0; i < families.size() && i < langs.size(); ++i)
            if (langs[i] == "ja") name = families[i];
        // FC_MONO 100, FC_DUAL 90, FC_CHARCELL 110.
        bool fixed = fields[2] == "100" || fields[2] == "90" || fields[2] == "110";
        // A family can have several faces, one per line; one fixed face is enough to mark it
        // fixed.
        out[name] = out[name] || fixed;
    }
    return out;
}

TEST(FontList, MatchesFcListOverTheFixtureFonts) {
    for (const char* d : kFontDirs)
        if (!std::filesystem::exists(d)) SORVEK_SKIP_MISSING() << "missing font folder " << d;
    if (!testsupport::HaveProgram("fc-list")) SORVEK_SKIP_MISSING() << "fc-list not installed";
    FixtureConfig fixture;
    auto expected = FcListFamilies(fixture.file);
    // Two empty lists would compare equal and prove nothing.
    ASSERT_FALSE(expected.empty());

    setenv("FONTCONFIG_FILE", fixture.file.c_str(), 1);
    platform::UseOnlyFontFiles({});  // starts the configuration again from the file
    auto families = platform::ListJapaneseFontFamilies();
    unsetenv("FONTCONFIG_FILE");

    std::map<std::string, bool> got;
    for (const auto& f : families) {
        // Counted in CP932 bytes: 31 at most, so that the name and its terminator fit the 32 bytes
        // of a LOGFONT face name.
        EXPECT_LT(f.name.size(), 32u) << platform::Cp932ToUtf8(f.name);
        got[platform::Cp932ToUtf8(f.name)] = f.fixed;
    }
    EXPECT_EQ(got, expected);
    // The DejaVu folder is in the configuration but its fonts do not cover Japanese, so this tests
    // the language filter.
    for (const auto& [name, fixed] : got) EXPECT_EQ(name.find("DejaVu"), std::string::npos) << name;

    struct Row {
        const char* name;
        bool fixed;
    };
    // Fixed answers, in case both lists were wrong in the same way.
    const Row rows[] = {
        {"IPAゴシック", true},
        {"IPA Pゴシック", false},
        {"IPA明朝", true},
        {"IPA P明朝", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto it = got.find(row.name);
        ASSERT_NE(it, got.end());
        EXPECT_EQ(it->second, row.fixed);
    }
    platform::UseOnlyFontFiles({});
}

TEST(FontList, IsBuiltOncePerFontSet) {
    // The count rises by one only if no list exists yet for the current font set, as after a
    // reload or in a fresh process.
    int before = platform::FontFamilyListBuilds();
    auto first = platform::ListJapaneseFontFamilies();
    auto second = platform::ListJapaneseFontFamilies();
    EXPECT_EQ(platform::FontFamilyListBuilds(), before + 1);
    EXPECT_EQ(first.size(), second.size());
    // A changed font set is listed again.
    platform::UseOnlyFontFiles({});
    platform::ListJapaneseFontFamilies();
    EXPECT_EQ(platform::FontFamilyListBuilds(), before + 2);
}

}  // namespace
