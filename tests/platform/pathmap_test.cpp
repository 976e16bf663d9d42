// The case-blind CP932 path resolver against real folders.
#include "platform/pathmap.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;

// CP932 bytes of the Japanese names used below.
constexpr const char kHyouCp932[] = "\x95\x5C";  // 表: its trail byte is "\\"
constexpr const char kSoCp932[] = "\x83\x5C";    // ソ: its trail byte is "\\" too

// Every test gets a fresh temporary folder with the same small tree. The two files in Twin differ
// only in case, so the fixture needs a file system that tells case apart.
class PathMap : public ::testing::Test {
protected:
    TempDir dir;
    void SetUp() override {
        // The resolver remembers folder listings for the whole process, so what earlier tests left
        // there is dropped before the tree is built.
        platform::ForgetFolderCache();
        testsupport::WriteFileText(dir / "Data/BG01.png", "x");
        testsupport::WriteFileText(dir / "表/ソース.txt", "x");
        testsupport::WriteFileText(dir / "Twin/A.png", "upper");
        testsupport::WriteFileText(dir / "Twin/a.png", "lower");
        fs::create_directories(dir / "Empty");
    }
    std::string Base() const { return dir.path.string(); }
};

// Queries are CP932 with either separator, while the answers are UTF-8 with the spelling found on
// disk. An exact spelling is preferred to a folded one. "Twin\a.png" therefore gives a.png, but
// "twin\A.PNG" matches neither twin exactly and takes A.png, the first in byte order.
TEST_F(PathMap, ResolvesWithoutCaseAndInCp932) {
    struct Row {
        const char* label;
        std::string query;
        std::optional<std::string> expected;  // relative to the base
    };
    const std::string hyou = kHyouCp932;
    // The trail bytes of these characters are the ASCII codes of a backslash, "[" and "X".
    // Splitting or folding byte by byte would break the name, so the resolver has to go by whole
    // characters.
    const std::string source = std::string(kSoCp932) + "\x81[\x83X.txt";  // ソース.txt
    const Row rows[] = {
        {"exact", "Data\\BG01.png", "Data/BG01.png"},
        {"folded", "data\\bg01.PNG", "Data/BG01.png"},
        {"slash separator", "DATA/bg01.png", "Data/BG01.png"},
        {"doubled separator", "data\\\\bg01.png", "Data/BG01.png"},
        {"dot component", ".\\data\\.\\bg01.png", "Data/BG01.png"},
        {"dotdot passes through", "data\\..\\Data\\BG01.png", "Data/../Data/BG01.png"},
        {"shift-jis names on disk in utf-8", hyou + "\\" + source, "表/ソース.txt"},
        {"trail byte 0x5C is not a separator", hyou, "表"},
        {"exact case wins among twins", "Twin\\a.png", "Twin/a.png"},
        {"first in byte order among twins", "twin\\A.PNG", "Twin/A.png"},
        {"folder alone", "empty", "Empty"},
        {"missing file", "data\\bg02.png", std::nullopt},
        {"missing folder", "nodata\\bg01.png", std::nullopt},
        {"lone lead byte does not convert", "data\\\x81", std::nullopt},
        {"drive letter", "C:\\data\\bg01.png", std::nullopt},
        {"full-width letters are not folded", "\x82\x60.png", std::nullopt},
    };
    for (const Row& row : rows) {
        auto got = platform::ResolvePath(row.query, Base());
        if (row.expected) {
            // An ASSERT, because the next line dereferences the result.
            ASSERT_TRUE(got.has_value()) << row.label;
            EXPECT_EQ(*got, Base() + "/" + *row.expected) << row.label;
        } else {
            EXPECT_FALSE(got.has_value()) << row.label << ": " << got.value_or("");
        }
    }
}

// Only the leading slash is replaced by a backslash; the rest of the base keeps its slashes, so
// the query mixes both. The base passed in does not exist and must be ignored for an absolute
// path. The files are compared by identity, not by spelling.
TEST_F(PathMap, AbsolutePathsStartAtRoot) {
    auto got = platform::ResolvePath("\\" + Base().substr(1) + "\\DATA\\bg01.png", "/nonexistent");
    ASSERT_TRUE(got.has_value());
    EXPECT_TRUE(fs::equivalent(*got, dir / "Data/BG01.png"));
}

TEST_F(PathMap, PlainNames) {
    struct Row {
        std::string name;
        bool plain;
    };
    // A plain name is one path component: not empty, not a dot name, and without separators or a
    // NUL. The NUL case passes its length of 3, since the string would otherwise end after the
    // "a".
    const Row rows[] = {
        {"bg01.png", true},          {std::string(kHyouCp932) + ".png", true},  // trail 0x5C is not a folder part
        {"a..b.png", true},          {"", false},
        {".", false},                {"..", false},
        {"sub\\data.png", false},    {"sub/data.png", false},
        {"..\\x", false},            {std::string("a\0b", 3), false},
    };
    for (const Row& row : rows) EXPECT_EQ(platform::IsPlainFileName(row.name), row.plain) << row.name;
    EXPECT_EQ(platform::ResolvePlainName(Base() + "/Data", "BG01.PNG"), Base() + "/Data/BG01.png");
    // ResolvePath would find this file from the same base; here it is refused because the name
    // contains a folder.
    EXPECT_FALSE(platform::ResolvePlainName(Base(), "data\\bg01.png"));
}

TEST_F(PathMap, SeesFilesCreatedAfterALookup) {
    // The listing of Data is cached by the first case-blind lookup; a file
    // created right after must still be found under another case.
    ASSERT_TRUE(platform::ResolvePath("data\\bg01.png", Base()));
    testsupport::WriteFileText(dir / "Data/New.PNG", "x");
    EXPECT_EQ(platform::ResolvePath("data\\new.png", Base()), Base() + "/Data/New.PNG");
    fs::remove(dir / "Data/New.PNG");
    // A name that the folder listing may still hold must not be returned once the file is gone.
    EXPECT_FALSE(platform::ResolvePath("data\\new.png", Base()));
}

// The folders must exist already, but the last component need not. A new name keeps the spelling
// asked for, while one that matches an existing file takes that file's spelling, so that writing
// replaces it and does not create a twin differing in case.
TEST_F(PathMap, MapsNamesForCreation) {
    EXPECT_EQ(platform::MapPathForCreate("DATA\\save01.dat", Base()), Base() + "/Data/save01.dat");
    EXPECT_EQ(platform::MapPathForCreate("data\\bg01.PNG", Base()), Base() + "/Data/BG01.png");
    EXPECT_FALSE(platform::MapPathForCreate("nodata\\save01.dat", Base()));
}

}  // namespace
