// The save root in front of written paths, and the start-up rules that
// choose it.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/debug/save_path.h"
#include "platform/pathmap.h"
#include "tests/support/test_support.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

class SavePath : public ::testing::Test {
protected:
    void TearDown() override { SetSaveRoot(""); }
    testsupport::TempDir dir;
};

TEST_F(SavePath, RootGoesInFrontWithABackslash) {
    const struct {
        const char* root;
        const char* path;
        const char* expect;
    } rows[] = {
        {"", "savedata\\x.sav", "savedata\\x.sav"},
        {"D:\\cache", "savedata\\x.sav", "D:\\cache\\savedata\\x.sav"},
        {"/home/u/game", "debugout.log", "/home/u/game\\debugout.log"},
    };
    for (const auto& r : rows) {
        SetSaveRoot(r.root);
        EXPECT_EQ(MakeSavePath(r.path), r.expect) << r.root;
    }
    // Each result is its own string: a later call does not change it.
    SetSaveRoot("R");
    const std::string a = MakeSavePath("a");
    const std::string b = MakeSavePath("b");
    EXPECT_EQ(a, "R\\a");
    EXPECT_EQ(b, "R\\b");
    // No length limit that cuts a path short.
    const std::string deep(400, 'd');
    EXPECT_EQ(MakeSavePath(deep), "R\\" + deep);
}

TEST_F(SavePath, CreateFolderPathMakesEveryLevelAndFindsExistingOnesWithoutCase) {
    fs::create_directories(dir / "Games");
    const std::string root = dir.path.string();
    EXPECT_EQ(CreateFolderPath(root + "\\games\\\x83\x5c\x83\x74\x83\x67\\save"), 0);  // ソフト
    platform::ForgetFolderCache();
    EXPECT_TRUE(fs::is_directory(dir / "Games" / "\xe3\x82\xbd\xe3\x83\x95\xe3\x83\x88" / "save"));
    EXPECT_FALSE(fs::exists(dir / "games"));
    EXPECT_EQ(CreateFolderPath(root + "\\Games"), 0);  // already there
    testsupport::WriteFileText(dir / "file", "x");
    EXPECT_EQ(CreateFolderPath(root + "\\file\\below"), 1);  // a file is in the way
    EXPECT_EQ(CreateFolderPath(""), 1);
}

TEST_F(SavePath, ChooseSaveRoot) {
    const std::string base = dir.path.string();
    fs::create_directories(dir / "cwd");
    fs::create_directories(dir / "docs");
    const struct {
        const char* name;
        std::string fast_read;
        bool to_documents;
        std::string root;
        const char* created;  // a folder that must exist afterwards
    } rows[] = {
        {"current folder", "", false, base + "\\cwd", "cwd"},
        {"fast-read folder", base + "\\hd", false, base + "\\hd", "hd/savedata"},
        {"fast-read folder with separator", base + "\\hd2\\", false, base + "\\hd2\\", "hd2/savedata"},
        {"documents", "", true, base + "\\docs\\Maker\\Title", "docs/Maker/Title"},
    };
    for (const auto& r : rows) {
        platform::ForgetFolderCache();
        EXPECT_EQ(ChooseSaveRoot(r.fast_read, base + "\\cwd", r.to_documents, base + "\\docs", "Maker", "Title"),
                  r.root)
            << r.name;
        EXPECT_EQ(GetSaveRoot(), r.root) << r.name;
        EXPECT_TRUE(fs::is_directory(dir / r.created)) << r.name;
    }
}

}  // namespace
